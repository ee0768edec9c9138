// Provider connects to a local Ollama server: its model list, chats and
// streamed chats (newline-delimited JSON) and model warm-ups. It keeps no
// state between calls, so any number of calls may run at once.
#pragma once

#include <string>
#include <string_view>

#include "internal/ai/domain/chat.h"
#include "internal/ai/port/port.h"
#include "internal/platform/http/reader.h"
#include "nuvra-shared/base/clock.h"

namespace nuvra::ai::provider::ollama {

// The server's addresses; tests point them at a stand-in.
struct Endpoints {
  std::string models = "http://localhost:11434/api/tags";
  std::string chat = "http://127.0.0.1:11434/api/chat";
  std::string warmup = "http://127.0.0.1:11434/api/generate";
};

// The chat body: NormalizeMessages' list, "options" only when the request
// sets any of them, "keep_alive" only when not empty.
Result<std::string> ChatBody(const domain::ChatRequest& request, bool stream, std::string_view keepAlive);

// Reads a streamed reply line by line up to its "done" line; every content
// delta goes to the sink (which may be empty) as it arrives.
Result<domain::ChatResult> ReadOllamaNDJSON(platform::http::Reader& body, std::string_view model,
                                            const port::ChunkSink& sink, const Clock& clock = SystemClock());

class Provider : public port::Provider, public port::Warmer {
 public:
  explicit Provider(port::Transport transport, Endpoints endpoints = {})
      : transport_(std::move(transport)), endpoints_(std::move(endpoints)) {}

  Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) override;
  port::Discovery Discover(const Context& ctx) override;
  std::string ID() const override { return "ollama"; }
  Result<domain::ChatResult> Stream(const Context& ctx, const domain::ChatRequest& request,
                                    const port::ChunkSink& sink) override;
  Status Warmup(const Context& ctx, std::string_view model) override;

 private:
  Result<std::vector<domain::LocalModel>> FetchModels(const Context& ctx);

  port::Transport transport_;
  Endpoints endpoints_;
};

}  // namespace nuvra::ai::provider::ollama
