/*
 * Stores secrets through libsecret, whose functions are looked up at run time. Each operation
 * first asks Secret() for the function table and gives up if loading failed. It then copies its
 * arguments into null-terminated strings, makes one blocking call and turns a GError or an empty
 * result into an Error. SecretService has no fields; the schema and the function table are shared
 * statics.
 */
#include <dlfcn.h>
#include <libsecret/secret.h>

#include <string>

#include "internal/platform/keychain/keychain.h"

namespace nuvra::platform::keychain {
namespace {

// Lookups match the schema name as well as the two attributes, so changing either would leave
// items already stored unfound. The entry with a null name ends the list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "com.brivenco.nuvra.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// libsecret, loaded with the first use of the keychain rather than at every
// start of the program: it brings GLib, GIO and libgcrypt with it.
struct SecretLibrary {
  // decltype takes each signature from the header without linking to the function, so calls
  // through these pointers are still type-checked.
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_clear_sync) clear = nullptr;
  decltype(&secret_password_free) free = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  // Empty means that all the pointers are set; otherwise none of them may be called.
  std::string failure;
};

// The static is filled once, even with concurrent first callers, and a failure is kept until the
// program ends. The handle is not closed, because the pointers need the library to stay loaded.
const SecretLibrary& Secret() {
  static const SecretLibrary library = [] {
    SecretLibrary l;
    void* h = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      l.failure = std::string("secret service unavailable: ") + (why ? why : "cannot load libsecret");
      return l;
    }
    l.lookup = reinterpret_cast<decltype(l.lookup)>(::dlsym(h, "secret_password_lookup_sync"));
    l.store = reinterpret_cast<decltype(l.store)>(::dlsym(h, "secret_password_store_sync"));
    l.clear = reinterpret_cast<decltype(l.clear)>(::dlsym(h, "secret_password_clear_sync"));
    l.free = reinterpret_cast<decltype(l.free)>(::dlsym(h, "secret_password_free"));
    // This one belongs to GLib; dlsym finds it because it also searches the libraries that
    // libsecret depends on.
    l.errorFree = reinterpret_cast<decltype(l.errorFree)>(::dlsym(h, "g_error_free"));
    if (!l.lookup || !l.store || !l.clear || !l.free || !l.errorFree)
      l.failure = "secret service unavailable: libsecret lacks a function";
    return l;
  }();
  return library;
}

// Takes ownership of err and copies the message before freeing it.
Error TakeError(GError* err) {
  std::string msg = err && err->message ? err->message : "secret service failure";
  if (err) Secret().errorFree(err);
  return Error(msg);
}

class SecretService : public Keychain {
 public:
  Result<std::string> Get(std::string_view service, std::string_view account) override {
    const SecretLibrary& lib = Secret();
    if (!lib.failure.empty()) return Fail(Error(lib.failure));
    std::string s(service), a(account);
    GError* err = nullptr;
    // The name and value pairs must fit the schema and end with nullptr, which is how the variadic
    // call finds its end.
    gchar* value = lib.lookup(Schema(), nullptr, &err, "service", s.c_str(), "account", a.c_str(), nullptr);
    // The error is tested first, because a null value comes with a failure as well as with a
    // missing item.
    if (err) return Fail(TakeError(err));
    if (!value) return Fail(NotFound());
    std::string out(value);
    lib.free(value);
    return out;
  }

  Status Set(std::string_view service, std::string_view account, std::string_view secret) override {
    const SecretLibrary& lib = Secret();
    if (!lib.failure.empty()) return Fail(Error(lib.failure));
    std::string s(service), a(account), v(secret);
    // The label is for people browsing the keyring; items are found by their attributes.
    std::string label = s + " " + a;
    GError* err = nullptr;
    gboolean ok = lib.store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr, &err, "service",
                            s.c_str(), "account", a.c_str(), nullptr);
    if (err) return Fail(TakeError(err));
    if (!ok) return Fail(Error("secret service refused the item"));
    return Ok();
  }

  Status Delete(std::string_view service, std::string_view account) override {
    const SecretLibrary& lib = Secret();
    if (!lib.failure.empty()) return Fail(Error(lib.failure));
    std::string s(service), a(account);
    GError* err = nullptr;
    gboolean removed = lib.clear(Schema(), nullptr, &err, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (err) return Fail(TakeError(err));
    if (!removed) return Fail(NotFound());
    return Ok();
  }
};

}  // namespace

std::shared_ptr<Keychain> NewSecretService() { return std::make_shared<SecretService>(); }

}  // namespace nuvra::platform::keychain
