// Store keeps provider and search API keys in the system keychain under one
// service, one item per provider (account = the provider id, trimmed and
// lower-cased). It holds no state of its own; safe for concurrent callers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/platform/keychain/keychain.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::ai::credentials {

inline constexpr std::string_view kService = "com.brivenco.nuvra.ai";

class Store {
 public:
  Store(std::string service, std::shared_ptr<platform::keychain::Keychain> keychain)
      : service_(std::move(service)), keychain_(std::move(keychain)) {}

  // The stored key, trimmed; empty (no error) when there is none.
  Result<std::string> Get(std::string_view provider) const;
  // Stores the trimmed key; an empty key deletes the item.
  Status Set(std::string_view provider, std::string_view key) const;
  // Deleting a missing item succeeds.
  Status Delete(std::string_view provider) const;

 private:
  std::string service_;
  std::shared_ptr<platform::keychain::Keychain> keychain_;
};

}  // namespace nuvra::ai::credentials
