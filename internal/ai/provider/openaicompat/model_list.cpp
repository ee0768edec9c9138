/*
 * Converts JSON model lists into LocalModel values. The text overload of ParseModelList parses and
 * passes the tree to the other overload, which sends each entry found by ModelEntries through
 * ParseOpenAICompatibleModel. A tree that is itself a string goes back to the text overload, so
 * JSON wrapped in strings is unwrapped layer by layer. Text that does not parse fails the whole
 * call, while an entry without an id is just left out.
 */
#include "internal/ai/provider/openaicompat/model_list.h"

#include "internal/ai/provider/jsonmap/jsonmap.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider::openaicompat {
namespace {

using jsonmap::FirstInt64;
using jsonmap::FirstString;

}  // namespace

domain::LocalModel ParseOpenAICompatibleModel(const json::Value& m, std::string_view provider,
                                              std::string_view source) {
  domain::LocalModel out;
  std::string path = FirstString(m, {"path", "filePath"});
  out.id = FirstString(m, {"identifier", "modelKey", "key", "id", "name", "displayName"});
  // A file path can stand in for the id: "models/qwen/chat-7b.q4.gguf" gives "chat-7b.q4", losing
  // only the last extension.
  if (out.id.empty() && !path.empty()) out.id = fs::Stem(path);
  out.name = FirstString(m, {"displayName", "name"});
  if (out.name.empty()) out.name = domain::PrettyModelName(out.id);
  if (out.name.empty() && !path.empty()) out.name = domain::PrettyModelName(fs::Base(path));
  out.provider = std::string(provider);
  out.source = std::string(source);
  // Only the exact source "server" makes a model ready; one from "cli" is still marked installed
  // but stays unavailable.
  bool server = source == "server";
  out.state = server ? domain::kStateReady : domain::kStateUnavailable;
  out.installed = true;
  out.ready = server;
  out.family = FirstString(m, {"architecture", "modelArchitecture", "family"});
  out.description = FirstString(m, {"description", "summary"});
  if (out.description.empty()) out.description = std::string(text::TrimSpace(out.family));
  out.size = FirstString(m, {"size", "humanSize", "sizeHuman", "sizeLabel"});
  if (out.size.empty()) {
    // Byte counts are a second choice, read only when the size keys above gave no text.
    if (auto bytes = FirstInt64(m, {"sizeBytes", "size_bytes", "bytes"})) out.size = domain::HumanizeBytes(*bytes);
  }
  out.parameters = FirstString(m, {"parameters", "parameterSize", "parameter_count", "parameterCount"});
  out.quantization = FirstString(m, {"quantization", "quantizationLevel", "quantization_level", "quant"});
  out.contextWindow = FirstInt64(m, {"contextLength", "context_length", "contextWindow", "context_window"}).value_or(0);
  // Matching a lower-cased substring lets "Text-Embeddings" count as embedding. Such a model gets
  // no chat uses, and a missing type falls to the chat group.
  if (text::ToLower(FirstString(m, {"type", "modelType"})).find("embedding") != std::string::npos)
    out.supports = {"embedding"};
  else
    out.supports = {"chat", "rewrite", "summary", "correction"};
  return out;
}

Result<std::vector<domain::LocalModel>> ParseModelList(const json::Value& payload, std::string_view provider,
                                                       std::string_view source) {
  if (payload.is_string()) return ParseModelList(std::string_view(payload.get_ref<const std::string&>()), provider, source);
  std::vector<domain::LocalModel> out;
  for (const json::Value* entry : jsonmap::ModelEntries(payload)) {
    auto model = ParseOpenAICompatibleModel(*entry, provider, source);
    if (!model.id.empty()) out.push_back(std::move(model));
  }
  return out;
}

Result<std::vector<domain::LocalModel>> ParseModelList(std::string_view payload, std::string_view provider,
                                                       std::string_view source) {
  NUVRA_TRY(json::Value tree, json::Parse(payload));
  return ParseModelList(tree, provider, source);
}

}  // namespace nuvra::ai::provider::openaicompat
