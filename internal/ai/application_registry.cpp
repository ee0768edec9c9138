// The application's provider registry: the six providers, the keychain store
// and the managed runtime, as provider::NewRegistry wires them.
#include "internal/ai/engine.h"
#include "internal/ai/provider/setup.h"

namespace nuvra::ai {

std::shared_ptr<port::Engine> newApplicationRegistry() { return provider::NewRegistry(); }

}  // namespace nuvra::ai
