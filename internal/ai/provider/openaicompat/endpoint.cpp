/*
 * Turns a Spec into the addresses and key a request needs, and holds the built-in rows that Specs
 * start from. CloudSpec copies a row by way of BuiltinSpec, then fills in its base address and key
 * function. The URLs and the key are worked out from the current fields at each call, so a caller
 * may change a copied row before using it.
 */
#include "internal/ai/provider/openaicompat/endpoint.h"

#include "internal/platform/config/env.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider::openaicompat {
namespace {

std::string JoinURL(const Spec& s, std::string_view path, std::string_view fallback) {
  std::string base = s.NormalizedBaseURL();
  // Without a base the result is empty rather than a bare path such as "/v1/models", so a caller
  // can tell that no server is set.
  if (base.empty()) return {};
  std::string p(text::TrimSpace(path));
  if (p.empty()) p = fallback;
  if (p.front() != '/') p.insert(p.begin(), '/');
  return base + p;
}

}  // namespace

std::string Spec::NormalizedBaseURL() const {
  std::string base(text::TrimSpace(BaseURL));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string Spec::ModelsURL() const { return JoinURL(*this, ModelsPath, "/v1/models"); }
std::string Spec::ChatURL() const { return JoinURL(*this, ChatPath, "/v1/chat/completions"); }

std::string Spec::APIKey() const {
  if (APIKeyFunc) {
    std::string key(text::TrimSpace(APIKeyFunc()));
    // A blank key counts as none and falls through to the environment variable.
    if (!key.empty()) return key;
  }
  if (APIKeyEnv.empty()) return {};
  return platform::config::Env(APIKeyEnv);
}

std::string Spec::LowerName() const { return text::ToLower(ProviderName); }

const std::vector<Spec>& BuiltinSpecs() {
  // Built once, on the first call. A row without BaseURL yields empty URLs until a caller sets one
  // on its copy.
  static const std::vector<Spec> rows = {
      {.ProviderID = "lmstudio", .ProviderName = "LM Studio", .BaseURL = "http://127.0.0.1:1234",
       .APIKeyEnv = "LM_API_TOKEN", .ModelsPath = "/v1/models", .ChatPath = "/v1/chat/completions"},
      {.ProviderID = "openai", .ProviderName = "OpenAI", .APIKeyEnv = "OPENAI_API_KEY", .ModelsPath = "/v1/models",
       .ChatPath = "/v1/chat/completions"},
      {.ProviderID = "deepseek", .ProviderName = "DeepSeek", .APIKeyEnv = "DEEPSEEK_API_KEY", .ModelsPath = "/models",
       .ChatPath = "/chat/completions", .ThinkingDisabled = true},
      {.ProviderID = "opencode-go", .ProviderName = "OpenCode Go", .APIKeyEnv = "OPENCODE_GO_API_KEY",
       .ModelsPath = "/models", .ChatPath = "/chat/completions"},
      {.ProviderID = "nuvra", .ProviderName = "Nuvra Runtime", .ModelsPath = "/v1/models",
       .ChatPath = "/v1/chat/completions"},
  };
  return rows;
}

std::optional<Spec> BuiltinSpec(std::string_view providerID) {
  for (const auto& s : BuiltinSpecs())
    if (s.ProviderID == providerID) return s;
  return std::nullopt;
}

std::optional<Spec> CloudSpec(std::string_view providerID, std::function<std::string()> keyFunc) {
  auto spec = BuiltinSpec(providerID);
  if (!spec) return std::nullopt;
  if (providerID == "openai") {
    spec->BaseURL = platform::config::Env("OPENAI_BASE_URL", "https://api.openai.com");
  } else if (providerID == "deepseek") {
    spec->BaseURL = platform::config::Env("DEEPSEEK_BASE_URL", "https://api.deepseek.com");
  } else if (providerID == "opencode-go") {
    spec->BaseURL = platform::config::Env("OPENCODE_GO_BASE_URL", "https://opencode.ai/zen/go/v1");
    spec->AllowedModels = {"grok-4.5",          "glm-5.2",           "glm-5.1",   "kimi-k3",
                           "kimi-k2.7-code",    "kimi-k2.6",         "deepseek-v4-pro",
                           "deepseek-v4-flash", "mimo-v2.5",         "mimo-v2.5-pro", "hy3"};
  } else {
    // lmstudio and nuvra are built-in rows but not cloud rows, so they end here.
    return std::nullopt;
  }
  spec->APIKeyFunc = std::move(keyFunc);
  return spec;
}

}  // namespace nuvra::ai::provider::openaicompat
