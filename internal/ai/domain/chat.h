// One model call: the request, its messages and the result. Plain values;
// safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/ai/domain/action.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::domain {

struct ChatMessage {
  std::string role;  // "system", "user", "assistant" or "tool"
  std::string content;
  // data:image/... URLs attached by in-process callers; never serialised.
  std::vector<std::string> imageDataURLs;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("role", s.role);
    v("content", s.content);
  }
};

struct ChatRequest {
  std::string provider;  // id or alias; empty: the provider serving `model`
  std::string model;
  std::vector<ChatMessage> messages;  // oldest first
  std::string system;
  double temperature = 0;  // 0: not set
  double topP = 0;         // 0: not set
  int64_t maxTokens = 0;   // 0: not set

  // No messages and a blank system text: nothing to send.
  bool IsEmpty() const;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.provider);
    v("model", s.model);
    v("messages", s.messages);
    v("system", s.system, json::kOmitEmpty);
    v("temperature", s.temperature, json::kOmitEmpty);
    v("topP", s.topP, json::kOmitEmpty);
    v("maxTokens", s.maxTokens, json::kOmitEmpty);
  }
};

struct ChatResult {
  std::string provider;
  std::string model;
  std::string content;  // the full reply text
  std::optional<DocumentAction> action;
  bool parsed = false;  // true exactly when `action` is present
  int64_t durationMs = 0;
  int64_t inputTokens = 0;
  int64_t outputTokens = 0;
  int64_t generationMs = 0;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.provider);
    v("model", s.model);
    v("content", s.content);
    v("action", s.action, json::kOmitEmpty);
    v("parsed", s.parsed);
    v("durationMs", s.durationMs, json::kOmitEmpty);
    v("inputTokens", s.inputTokens, json::kOmitEmpty);
    v("outputTokens", s.outputTokens, json::kOmitEmpty);
    v("generationMs", s.generationMs, json::kOmitEmpty);
  }
};

}  // namespace nuvra::ai::domain
