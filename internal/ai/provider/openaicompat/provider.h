// Provider talks to one OpenAI-compatible server described by a Spec: model
// lists, one-shot chats and streamed chats. It keeps no state between calls
// (the key is read anew each time), so any number of calls may run at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/domain/chat.h"
#include "internal/ai/port/port.h"
#include "internal/ai/provider/openaicompat/endpoint.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::provider::openaicompat {

// One part of a message with images.
struct ContentPart {
  struct ImageURL {
    std::string url;
    std::string detail;
    template <class S, class V>
    static void JsonFields(S& s, V& v) {
      v("url", s.url);
      v("detail", s.detail);
    }
  };
  std::string type;  // "text" or "image_url"
  std::string text;
  std::optional<ImageURL> image_url;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("type", s.type);
    v("text", s.text, json::kOmitEmpty);
    v("image_url", s.image_url, json::kOmitEmpty);
  }
};

// {"role", "content"} with the content as text, or as parts when `parts` is
// not empty.
struct Message {
  std::string role;
  std::string content;
  std::vector<ContentPart> parts;
  bool operator==(const Message& o) const;
};
void JsonEncode(json::Writer& w, const Message& m);

// The request's system text and messages as the server expects them.
std::vector<Message> NormalizeMessages(const domain::ChatRequest& request);

// The request's output-token cap, lowered for the managed runtime's models.
int64_t CappedOutputTokens(int64_t requested, std::string_view model, bool managed);

// The request body; `stream` adds the streaming options.
Result<std::string> ChatBody(const Spec& spec, const domain::ChatRequest& request, bool stream);

// "1.25s", "850ms", "1m2.5s": durations as log lines print them.
std::string FormatDuration(std::chrono::nanoseconds d);

class Provider : public port::Provider {
 public:
  Provider(Spec spec, port::Transport transport) : spec_(std::move(spec)), transport_(std::move(transport)) {}

  Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) override;
  port::Discovery Discover(const Context& ctx) override;
  std::string ID() const override { return spec_.ProviderID; }
  Result<domain::ChatResult> Stream(const Context& ctx, const domain::ChatRequest& request,
                                    const port::ChunkSink& sink) override;

  const Spec& spec() const { return spec_; }

 private:
  Result<std::vector<domain::LocalModel>> FetchModels(const Context& ctx, const std::string& key);

  Spec spec_;
  port::Transport transport_;
};

}  // namespace nuvra::ai::provider::openaicompat
