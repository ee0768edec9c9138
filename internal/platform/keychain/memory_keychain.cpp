/*
 * Keeps secrets in a map under one mutex, which also guards the simulated failure that each
 * operation checks before it touches the map.
 */
#include "internal/platform/keychain/keychain.h"

namespace nuvra::platform::keychain {

Result<std::string> MemoryKeychain::Get(std::string_view service, std::string_view account) {
  std::lock_guard lk(mu_);
  if (fail_) return Fail(*fail_);
  // The pair keeps both names apart, so ("a", "bc") and ("ab", "c") are different items.
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return Fail(NotFound());
  return it->second;
}

Status MemoryKeychain::Set(std::string_view service, std::string_view account, std::string_view secret) {
  std::lock_guard lk(mu_);
  if (fail_) return Fail(*fail_);
  items_[{std::string(service), std::string(account)}] = std::string(secret);
  return Ok();
}

Status MemoryKeychain::Delete(std::string_view service, std::string_view account) {
  std::lock_guard lk(mu_);
  if (fail_) return Fail(*fail_);
  if (items_.erase({std::string(service), std::string(account)}) == 0) return Fail(NotFound());
  return Ok();
}

// Stored items stay as they are; passing nullopt lets calls succeed again.
void MemoryKeychain::FailWith(std::optional<Error> err) {
  std::lock_guard lk(mu_);
  fail_ = std::move(err);
}

}  // namespace nuvra::platform::keychain
