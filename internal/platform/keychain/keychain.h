// Keychain: secrets kept by the operating system, addressed by service and
// account. Implementations are safe for concurrent callers.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "nuvra-shared/base/error.h"

namespace nuvra::platform::keychain {

// Tag of the error for a missing item; test with err.Is(kNotFoundTag).
inline constexpr std::string_view kNotFoundTag = "keychain.not-found";
// "secret not found in keyring"
Error NotFound();

class Keychain {
 public:
  virtual ~Keychain() = default;
  // The secret, or NotFound().
  virtual Result<std::string> Get(std::string_view service, std::string_view account) = 0;
  // Creates the item or replaces its secret.
  virtual Status Set(std::string_view service, std::string_view account, std::string_view secret) = 0;
  // Removes the item, or NotFound().
  virtual Status Delete(std::string_view service, std::string_view account) = 0;
};

// The desktop's Secret Service (GNOME Keyring, KWallet) over D-Bus.
std::shared_ptr<Keychain> NewSecretService();

// An in-memory keychain for tests; `failWith` makes every call fail.
class MemoryKeychain : public Keychain {
 public:
  Result<std::string> Get(std::string_view service, std::string_view account) override;
  Status Set(std::string_view service, std::string_view account, std::string_view secret) override;
  Status Delete(std::string_view service, std::string_view account) override;
  void FailWith(std::optional<Error> err);

 private:
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  std::optional<Error> fail_;
};

}  // namespace nuvra::platform::keychain
