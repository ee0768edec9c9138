#include <libsecret/secret.h>

#include <string>

#include "internal/platform/keychain/keychain.h"

namespace nuvra::platform::keychain {
namespace {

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

Error TakeError(GError* err) {
  std::string msg = err && err->message ? err->message : "secret service failure";
  if (err) g_error_free(err);
  return Error(msg);
}

class SecretService : public Keychain {
 public:
  Result<std::string> Get(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* err = nullptr;
    gchar* value = secret_password_lookup_sync(Schema(), nullptr, &err, "service", s.c_str(), "account",
                                               a.c_str(), nullptr);
    if (err) return Fail(TakeError(err));
    if (!value) return Fail(NotFound());
    std::string out(value);
    secret_password_free(value);
    return out;
  }

  Status Set(std::string_view service, std::string_view account, std::string_view secret) override {
    std::string s(service), a(account), v(secret);
    std::string label = s + " " + a;
    GError* err = nullptr;
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr,
                                             &err, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (err) return Fail(TakeError(err));
    if (!ok) return Fail(Error("secret service refused the item"));
    return Ok();
  }

  Status Delete(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* err = nullptr;
    gboolean removed =
        secret_password_clear_sync(Schema(), nullptr, &err, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (err) return Fail(TakeError(err));
    if (!removed) return Fail(NotFound());
    return Ok();
  }
};

}  // namespace

std::shared_ptr<Keychain> NewSecretService() { return std::make_shared<SecretService>(); }

}  // namespace nuvra::platform::keychain
