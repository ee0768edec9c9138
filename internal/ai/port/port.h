// Model access: the provider interface every model server implements, the
// optional warm-up and stream-cancelling interfaces, the one model-access
// interface (`Engine`) the provider registry offers the rest of the
// application, the streamed-delta and install-progress records with their
// sinks, and the HTTP transport shared by providers.
// Thread rules: every operation of Engine and Provider may be called from many
// tasks at once; a ChunkSink is called from the task running its stream only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "internal/ai/domain/catalog.h"
#include "internal/ai/domain/chat.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::platform::http {
class Client;
}

namespace nuvra::ai::port {

// One streamed text delta: only the new text, never the text so far. The
// providers send every delta with done false; a stream ends when its call
// returns.
struct StreamChunk {
  std::string provider;
  std::string model;
  std::string content;
  bool done = false;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.provider);
    v("model", s.model);
    v("content", s.content);
    v("done", s.done);
  }
};

// Progress of a managed model install; forwarded unchanged to the interface.
struct InstallProgress {
  std::string modelId;
  std::string stage;
  std::string message;  // Spanish, for the user
  int64_t downloaded = 0;  // bytes
  int64_t total = 0;       // bytes, 0 when unknown
  double percent = 0;      // 0 to 100

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("modelId", s.modelId);
    v("stage", s.stage);
    v("message", s.message);
    v("downloaded", s.downloaded);
    v("total", s.total);
    v("percent", s.percent);
  }
};

// Called once per non-empty delta in arrival order; an error stops the
// stream and its call fails with that same error.
using ChunkSink = std::function<Status(const StreamChunk&)>;
// May be empty: callers check before calling it.
using InstallProgressSink = std::function<void(const InstallProgress&)>;

// What every provider needs for HTTP and logging. The clients and the log
// function are shared by all providers; each keeps its own copy of the record.
struct Transport {
  std::shared_ptr<platform::http::Client> discovery;  // model lists, health probes
  std::shared_ptr<platform::http::Client> chat;       // chat and stream calls
  std::string keepAlive;  // how long a local server keeps a model loaded ("5m")
  // Takes one formatted line; may be empty. Never given prompts, replies or keys.
  std::function<void(std::string_view)> logf;

  template <class... Args>
  void Log(fmt::format_string<Args...> f, Args&&... args) const {
    if (logf) logf(fmt::format(f, std::forward<Args>(args)...));
  }
};

// What Provider::Discover finds: the models it can serve now and its record.
struct Discovery {
  std::vector<domain::LocalModel> models;
  domain::LocalModelProvider provider;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) = 0;
  // Never fails: an unreachable provider says so in its record, with no models.
  virtual Discovery Discover(const Context& ctx) = 0;
  // "nuvra", "ollama", "lmstudio", "openai", "deepseek" or "opencode-go".
  virtual std::string ID() const = 0;
  virtual Result<domain::ChatResult> Stream(const Context& ctx, const domain::ChatRequest& request,
                                            const ChunkSink& sink) = 0;
};

// Implemented besides Provider by servers that load models ahead of use.
class Warmer {
 public:
  virtual ~Warmer() = default;
  virtual Status Warmup(const Context& ctx, std::string_view model) = 0;
};

class StreamCanceller {
 public:
  virtual ~StreamCanceller() = default;
  // The number of stream ids registered now.
  virtual int Active() = 0;
  // Cancels the call registered under the id; false when none is.
  virtual bool Cancel(std::string_view streamID) = 0;
};

// The single model-access interface, implemented by the provider registry.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) = 0;
  virtual Status DeleteProviderAPIKey(std::string_view provider) = 0;
  virtual Result<domain::LocalModelCatalog> Discover(const Context& ctx) = 0;
  virtual std::string FirecrawlAPIKey() = 0;
  virtual bool HasProviderAPIKey(std::string_view provider) = 0;
  virtual Status InstallModel(const Context& ctx, std::string_view modelID, InstallProgressSink progress) = 0;
  virtual Status RemoveModel(const Context& ctx, std::string_view modelID) = 0;
  // An empty key removes the stored one.
  virtual Status SetProviderAPIKey(std::string_view provider, std::string_view key) = 0;
  // Stops the managed local model server.
  virtual void Shutdown() = 0;
  virtual Result<domain::ChatResult> StreamChat(const Context& ctx, const domain::ChatRequest& request,
                                                const ChunkSink& sink) = 0;
  // Like StreamChat, cancellable through Streams() by its id.
  virtual Result<domain::ChatResult> StreamChatWithID(const Context& ctx, std::string_view streamID,
                                                      const domain::ChatRequest& request,
                                                      const ChunkSink& sink) = 0;
  virtual StreamCanceller& Streams() = 0;
  virtual std::string TavilyAPIKey() = 0;
  virtual Status Warmup(const Context& ctx, std::string_view provider, std::string_view model) = 0;
};

}  // namespace nuvra::ai::port
