// Keeps the backend library non-empty while its packages arrive.
namespace nuvra {}
