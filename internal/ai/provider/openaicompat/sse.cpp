/*
 * Reads the event stream line by line, decodes each "data:" line as a reply record, passes its
 * text to the sink and also collects it. When the body ends, the collected text, with the last
 * usage and timings seen, becomes the result.
 */
#include "internal/ai/provider/openaicompat/sse.h"

#include "internal/ai/prompt/parse/parse.h"
#include "internal/ai/provider/openaicompat/payload.h"
#include "nuvra-shared/base/number.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider::openaicompat {

Result<domain::ChatResult> ReadSSE(platform::http::Reader& body, std::string_view provider, std::string_view model,
                                   const port::ChunkSink& sink, const Clock& clock) {
  TimePoint start = clock.Now();
  std::string content;
  int64_t deltas = 0;
  std::optional<UsagePayload> usage;
  std::optional<TimingsPayload> timings;
  platform::http::LineReader lines(body);
  for (;;) {
    auto line = lines.Next();
    if (!line) return Fail(Wrapf(std::move(line).error(), "{} stream read", provider));
    if (!*line) break;
    std::string_view l = **line;
    if (!text::HasPrefix(l, "data:")) continue;
    std::string_view payload = text::TrimSpace(l.substr(5));
    // "[DONE]" is skipped like an empty line; the loop ends when the reader has no more lines.
    if (payload.empty() || payload == "[DONE]") continue;
    ReplyPayload record;
    // A record that does not decode is passed over, so one malformed line does not end the stream.
    if (!json::UnmarshalInto(payload, record)) continue;
    if (record.error && !record.error->message.empty())
      return Fail(Errorf("{} stream error: {}", provider, record.error->message));
    for (auto& choice : record.choices) {
      // Text found in `message` is used when the delta is empty.
      std::string& delta = choice.delta.content.empty() ? choice.message.content : choice.delta.content;
      if (delta.empty()) continue;
      // Must precede the chunk below, which moves the text out of `delta`.
      content += delta;
      if (sink) {
        port::StreamChunk chunk{.provider = std::string(provider), .model = std::string(model),
                                .content = std::move(delta), .done = false};
        NUVRA_CHECK(sink(chunk));
      }
      ++deltas;
    }
    if (record.usage) usage = record.usage;
    if (record.timings) timings = record.timings;
  }
  std::string_view trimmed = text::TrimSpace(content);
  // A reply of whitespace alone fails here, even though the sink has already received its chunks.
  if (trimmed.empty()) return Failf("{} stream returned empty content after {} chunks", provider, deltas);
  auto result = prompt::parse::NewChatResult(provider, model, trimmed, start, clock);
  if (usage) {
    result.inputTokens = usage->prompt_tokens;
    result.outputTokens = usage->completion_tokens;
  }
  if (timings && timings->predicted_ms > 0) result.generationMs = number::SaturatingInt64(timings->predicted_ms);
  return result;
}

}  // namespace nuvra::ai::provider::openaicompat
