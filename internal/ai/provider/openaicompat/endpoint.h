// Spec describes one server that speaks the OpenAI chat-completions protocol:
// its ids, base address, key sources, paths and quirks. A plain value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::ai::provider::openaicompat {

struct Spec {
  std::string ProviderID;
  std::string ProviderName;  // display name; its lower-case form starts messages
  std::string BaseURL;
  std::string APIKeyEnv;  // may be empty
  std::function<std::string()> APIKeyFunc;  // may be empty; read at every call
  std::string ModelsPath;  // empty: "/v1/models"
  std::string ChatPath;    // empty: "/v1/chat/completions"
  bool ThinkingDisabled = false;
  std::vector<std::string> AllowedModels;  // empty: every model

  // BaseURL trimmed, without trailing slashes.
  std::string NormalizedBaseURL() const;
  // Empty when the base address is empty.
  std::string ModelsURL() const;
  std::string ChatURL() const;
  // The key function's result, else the variable named by APIKeyEnv; trimmed.
  std::string APIKey() const;
  // "lm studio", "openai", ...
  std::string LowerName() const;
};

// The built-in rows: lmstudio, openai, deepseek, opencode-go, nuvra.
const std::vector<Spec>& BuiltinSpecs();
std::optional<Spec> BuiltinSpec(std::string_view providerID);

// A cloud row (openai, deepseek, opencode-go) as the registry registers it:
// base address from its environment variable or the public default, the
// given key function and, for opencode-go, its allow-list.
std::optional<Spec> CloudSpec(std::string_view providerID, std::function<std::string()> keyFunc);

}  // namespace nuvra::ai::provider::openaicompat
