// The reply records of chat completions that both the one-shot and the
// streamed readers decode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/base/json.h"

namespace nuvra::ai::provider::openaicompat {

// When a reply holds this block, both counts are copied into the result as they are, zeros
// included.
struct UsagePayload {
  int64_t prompt_tokens = 0;
  int64_t completion_tokens = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("prompt_tokens", s.prompt_tokens);
    v("completion_tokens", s.completion_tokens);
  }
};

struct TimingsPayload {
  // The readers copy this into the result when it is above zero, so the default 0 reads as no time
  // reported.
  double predicted_ms = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("predicted_ms", s.predicted_ms);
  }
};

struct ErrorPayload {
  std::string message;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("message", s.message);
  }
};

struct ContentPayload {
  std::string content;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("content", s.content);
  }
};

// ReadSSE takes the text from `delta` and falls back to `message` when `delta` is empty, while
// Chat reads `message` alone.
struct ChoicePayload {
  ContentPayload delta;
  ContentPayload message;
  std::string finish_reason;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("delta", s.delta);
    v("message", s.message);
    v("finish_reason", s.finish_reason);
  }
};

struct ReplyPayload {
  std::vector<ChoicePayload> choices;
  // Optional, so that a missing block leaves the result's token counts untouched instead of
  // overwriting them with zeros.
  std::optional<UsagePayload> usage;
  std::optional<TimingsPayload> timings;
  // It counts as a failure when its message is not empty; an error object without a message is
  // passed over.
  std::optional<ErrorPayload> error;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("choices", s.choices);
    v("usage", s.usage);
    v("timings", s.timings);
    v("error", s.error);
  }
};

}  // namespace nuvra::ai::provider::openaicompat
