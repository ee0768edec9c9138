// The model picker's catalog and the pure rules every producer of it shares:
// provider aliases, model merge keys, merging, the suggested model and the
// display helpers. No state, no input or output.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/json.h"

namespace nuvra::ai::domain {

// The state of a model or provider.
using ModelState = std::string;

inline constexpr const char* kStateReady = "ready";
inline constexpr const char* kStateNotInstalled = "notInstalled";
inline constexpr const char* kStateUnavailable = "unavailable";
inline constexpr const char* kStateError = "error";

struct LocalModel {
  std::string id;
  std::string name;
  std::string provider;  // canonical provider id
  std::string source;    // "server", "cli", "catalog+server", ...
  ModelState state;
  bool installed = false;
  bool ready = false;
  std::string description;
  std::string family;
  std::string size;
  int64_t sizeBytes = 0;
  std::string parameters;
  std::string quantization;
  int64_t contextWindow = 0;
  std::vector<std::string> supports;
  std::string artifactUrl;
  std::string sha256;
  std::string runtime;
  std::string version;
  std::string license;
  bool downloadable = false;
  std::string availability;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("name", s.name);
    v("provider", s.provider);
    v("source", s.source);
    v("state", s.state);
    v("installed", s.installed);
    v("ready", s.ready);
    v("description", s.description, json::kOmitEmpty);
    v("family", s.family, json::kOmitEmpty);
    v("size", s.size, json::kOmitEmpty);
    v("sizeBytes", s.sizeBytes, json::kOmitEmpty);
    v("parameters", s.parameters, json::kOmitEmpty);
    v("quantization", s.quantization, json::kOmitEmpty);
    v("contextWindow", s.contextWindow, json::kOmitEmpty);
    v("supports", s.supports, json::kOmitEmpty);
    v("artifactUrl", s.artifactUrl, json::kOmitEmpty);
    v("sha256", s.sha256, json::kOmitEmpty);
    v("runtime", s.runtime, json::kOmitEmpty);
    v("version", s.version, json::kOmitEmpty);
    v("license", s.license, json::kOmitEmpty);
    v("downloadable", s.downloadable);
    v("availability", s.availability, json::kOmitEmpty);
  }
};

struct LocalModelProvider {
  std::string id;    // canonical id
  std::string name;  // display name, "LM Studio"
  ModelState state;
  bool available = false;
  std::string source;
  std::string host;
  std::string error;  // for the user, when the provider is not usable
  std::string errorCode;  // what `error` is, as a failure's code (error.h)

  // The text the user is told, already in their words.
  void SetError(std::string text) { SetError(std::move(text), ErrorCode::kUserMessage); }
  void SetError(const Error& e) { SetError(e.Message(), e.Code()); }
  void SetError(std::string text, ErrorCode code) {
    error = std::move(text);
    errorCode = std::string(CodeName(code));
  }

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("name", s.name);
    v("state", s.state);
    v("available", s.available);
    v("source", s.source);
    v("host", s.host, json::kOmitEmpty);
    v("error", s.error, json::kOmitEmpty);
    v("errorCode", s.errorCode, json::kOmitEmpty);
  }
};

struct LocalModelCatalog {
  std::string status;  // "ready", "partial" or "unavailable"
  std::vector<LocalModelProvider> providers;  // registration order
  std::vector<LocalModel> models;
  std::string suggestedModelId;
  std::string suggestedModelName;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("status", s.status);
    v("providers", s.providers, json::kEmptyArray);
    v("models", s.models, json::kEmptyArray);
    v("suggestedModelId", s.suggestedModelId, json::kOmitEmpty);
    v("suggestedModelName", s.suggestedModelName, json::kOmitEmpty);
  }
};

// The canonical id ("nuvra", "ollama", "lmstudio", "openai", "deepseek",
// "opencode-go") for an id or alias; empty for anything else.
std::string NormalizeProvider(std::string_view provider);

// "provider::id::name" from the provider id and the non-blank parts, each
// trimmed, lower-cased and stripped of ".gguf" then ".bin"; empty when no
// part contributes.
std::string NormalizeProviderModelKey(std::string_view provider, std::initializer_list<std::string_view> parts);

// Whether two model ids name the same model (normalised as one key part).
bool SameModelKey(std::string_view a, std::string_view b);

// The base with the overlay's known values laid over it; flags only turn on.
LocalModel MergeLocalModel(const LocalModel& base, const LocalModel& overlay);

// A ready "instruct" model, else the first ready, installed or any model.
std::optional<LocalModel> ChooseSuggestedModel(const std::vector<LocalModel>& models);

// "lmstudio-community/Qwen2.5-7B-Instruct-GGUF" -> "Qwen2.5 7B Instruct GGUF".
std::string PrettyModelName(std::string_view id);

// "512 B", "1.5 KB", ...; empty for 0 or less.
std::string HumanizeBytes(int64_t count);

}  // namespace nuvra::ai::domain
