// The request of one assistant turn: every field of a model request at the
// top level of the JSON object plus the editor context under "buildSystem".
// Plain values; each turn decodes its own.
#pragma once

#include <optional>
#include <string>

#include "internal/ai/domain/chat.h"
#include "internal/ai/prompt/system_prompt.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::chat {

struct ChatRequestEnvelope {
  domain::ChatRequest request;
  std::optional<prompt::DocumentContext> buildSystem;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.request.provider);
    v("model", s.request.model);
    v("messages", s.request.messages);
    v("system", s.request.system, json::kOmitEmpty);
    v("temperature", s.request.temperature, json::kOmitEmpty);
    v("topP", s.request.topP, json::kOmitEmpty);
    v("maxTokens", s.request.maxTokens, json::kOmitEmpty);
    v("buildSystem", s.buildSystem, json::kOmitEmpty);
  }
};

// The content of the last message whose role is exactly "user"; empty when
// there is none.
std::string lastUserMessage(const ChatRequestEnvelope& envelope);

// A request for a small local model: the editor asked for compact prompts or
// the provider is the managed runtime.
bool isLocalRequest(const ChatRequestEnvelope& envelope);

// The skill id of the editor context, empty without one.
std::string contextSkillID(const ChatRequestEnvelope& envelope);

}  // namespace nuvra::ai::chat
