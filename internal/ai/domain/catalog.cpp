/*
 * Reduces the varied spellings of provider and model names to stable keys, and merges, ranks and
 * formats catalog entries. NormalizeProviderModelKey and SameModelKey both rest on
 * NormalizeKeyPart, so they agree on which spellings of a model are equal. Only NormalizeProvider
 * resolves aliases: the model key takes the provider text as given, apart from case and outer
 * spaces, so aliases have to be resolved first where they should share a key.
 */
#include "internal/ai/domain/catalog.h"

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::domain {

namespace {

struct Alias {
  std::string_view text;
  std::string_view canonical;
};

// The text column must be lower case, because the lookup lower-cases its input first. Canonical
// ids are listed too, so that they map to themselves.
constexpr Alias kAliases[] = {
    {"nuvra", "nuvra"},
    {"nuvra-runtime", "nuvra"},
    {"llamacpp", "nuvra"},
    {"llama.cpp", "nuvra"},
    {"ollama", "ollama"},
    {"ollama-server", "ollama"},
    {"lmstudio", "lmstudio"},
    {"lm-studio", "lmstudio"},
    {"lmstudio-cli", "lmstudio"},
    {"lmstudio-server", "lmstudio"},
    {"lm-studio-server", "lmstudio"},
    {"openai", "openai"},
    {"openai-compatible", "openai"},
    {"deepseek", "deepseek"},
    {"deepseek-compatible", "deepseek"},
    {"opencode-go", "opencode-go"},
    {"opencodego", "opencode-go"},
    {"open-code-go", "opencode-go"},
};

std::string NormalizeKeyPart(std::string_view part) {
  std::string s = text::ToLower(text::TrimSpace(part));
  // Each suffix is removed at most once and in this order: "qwen.bin.gguf" becomes "qwen", but
  // "a.gguf.bin" only loses ".bin".
  if (text::HasSuffix(s, ".gguf")) s.resize(s.size() - 5);
  if (text::HasSuffix(s, ".bin")) s.resize(s.size() - 4);
  return s;
}

}  // namespace

std::string NormalizeProvider(std::string_view provider) {
  std::string key = text::ToLower(text::TrimSpace(provider));
  for (const auto& a : kAliases) {
    if (a.text == key) return std::string(a.canonical);
  }
  return {};
}

std::string NormalizeProviderModelKey(std::string_view provider, std::initializer_list<std::string_view> parts) {
  std::string key = text::ToLower(text::TrimSpace(provider));
  if (key.empty()) key = "unknown";
  bool any = false;
  for (std::string_view part : parts) {
    if (text::IsBlank(part)) continue;
    key += "::";
    key += NormalizeKeyPart(part);
    any = true;
  }
  // A bare provider is not returned as a key, since all nameless models of that provider would
  // then share it.
  return any ? key : std::string();
}

bool SameModelKey(std::string_view a, std::string_view b) { return NormalizeKeyPart(a) == NormalizeKeyPart(b); }

LocalModel MergeLocalModel(const LocalModel& base, const LocalModel& overlay) {
  // State is not copied from the overlay, and sizes in bytes, download details, runtime, version,
  // license and availability stay those of the base.
  LocalModel out = base;
  auto take = [](std::string& dst, const std::string& src) {
    if (!src.empty()) dst = src;
  };
  take(out.id, overlay.id);
  take(out.name, overlay.name);
  take(out.provider, overlay.provider);
  take(out.source, overlay.source);
  take(out.description, overlay.description);
  take(out.family, overlay.family);
  take(out.size, overlay.size);
  take(out.parameters, overlay.parameters);
  take(out.quantization, overlay.quantization);
  if (overlay.contextWindow > 0) out.contextWindow = overlay.contextWindow;
  // Replaces the whole list; the two are not joined.
  if (!overlay.supports.empty()) out.supports = overlay.supports;
  if (overlay.ready) {
    out.ready = true;
    out.state = kStateReady;
  }
  if (overlay.installed) out.installed = true;
  return out;
}

std::optional<LocalModel> ChooseSuggestedModel(const std::vector<LocalModel>& models) {
  if (models.empty()) return std::nullopt;
  // One pass per rank lets a later ready model beat an earlier installed one; within a pass, list
  // order decides.
  for (const auto& m : models) {
    if (m.ready && text::ToLower(m.name).find("instruct") != std::string::npos) return m;
  }
  for (const auto& m : models) {
    if (m.ready) return m;
  }
  for (const auto& m : models) {
    if (m.installed) return m;
  }
  return models.front();
}

std::string PrettyModelName(std::string_view id) {
  std::string_view s = text::TrimSpace(id);
  if (s.empty()) return {};
  if (text::HasPrefix(s, "lmstudio-community/")) s.remove_prefix(std::string_view("lmstudio-community/").size());
  if (text::HasPrefix(s, "ggml/")) s.remove_prefix(std::string_view("ggml/").size());
  std::string spaced(s);
  for (char& c : spaced) {
    if (c == '_' || c == '-') c = ' ';
  }
  // Splitting and joining again turns runs of separators into one space: "llama_3__8b" becomes
  // "llama 3 8b".
  std::vector<std::string_view> words = text::Fields(spaced);
  return text::Join(words, " ");
}

std::string HumanizeBytes(int64_t count) {
  if (count <= 0) return {};
  if (count < 1024) return fmt::format("{} B", count);
  static constexpr char kUnits[] = {'K', 'M', 'G', 'T', 'P', 'E'};
  int64_t divisor = 1024;
  size_t unit = 0;
  // The divisor stays 1024 to the power of unit + 1. 5368709120 moves on twice and prints "5.0
  // GB"; 1048575 / 1024 is 1023 in whole numbers, so it stays at K and rounds to "1024.0 KB".
  while (count / divisor >= 1024 && unit + 1 < sizeof kUnits) {
    divisor *= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}B", static_cast<double>(count) / static_cast<double>(divisor), kUnits[unit]);
}

}  // namespace nuvra::ai::domain
