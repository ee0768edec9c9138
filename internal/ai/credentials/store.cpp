/*
 * Turns provider ids into keychain accounts and treats a missing item as a normal outcome: Get
 * gives an empty string, Delete succeeds. Other keychain failures come back wrapped with the
 * provider's name.
 */
#include "internal/ai/credentials/store.h"

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::credentials {
namespace {

// Get, Set and Delete all go through this, so " OpenAI " and "openai" reach the same item.
std::string Account(std::string_view provider) { return text::ToLower(text::TrimSpace(provider)); }

}  // namespace

Result<std::string> Store::Get(std::string_view provider) const {
  auto value = keychain_->Get(service_, Account(provider));
  if (!value) {
    if (value.error().Is(platform::keychain::kNotFoundTag)) return std::string();
    return Fail(Wrapf(std::move(value).error(), "read {} credential", provider));
  }
  return std::string(text::TrimSpace(*value));
}

Status Store::Set(std::string_view provider, std::string_view key) const {
  std::string account = Account(provider);
  std::string_view trimmed = text::TrimSpace(key);
  // Checked before the empty key, so a blank provider is an error and never turns into a delete.
  if (account.empty()) return Fail(Error("provider is required"));
  if (trimmed.empty()) return Delete(account);
  if (auto st = keychain_->Set(service_, account, trimmed); !st)
    return Fail(Wrapf(std::move(st).error(), "save {} credential", account));
  return Ok();
}

Status Store::Delete(std::string_view provider) const {
  auto st = keychain_->Delete(service_, Account(provider));
  if (!st && !st.error().Is(platform::keychain::kNotFoundTag))
    return Fail(Wrapf(std::move(st).error(), "delete {} credential", provider));
  return Ok();
}

}  // namespace nuvra::ai::credentials
