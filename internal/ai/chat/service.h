// The chat service runs one assistant turn from the page's request JSON:
// skill routing, the system prompt from the editor context, web evidence
// when the request needs it, the model call (streamed or not), the repair
// passes, evidence enforcement and document composition, returning the
// final chat result as JSON. It also forwards warm-up, stream cancellation
// and the model and key operations to the model engine.
// Thread rules: holds no state between calls besides the running streamed
// turns by stream id (under a lock of their own); concurrent turns share the
// engine and the searcher, both safe for concurrent use.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/ai/chat/envelope.h"
#include "internal/ai/chat/image_resolver.h"
#include "internal/ai/port/port.h"
#include "internal/ai/provider/stream_manager.h"
#include "internal/websearch/public_url.h"
#include "internal/websearch/searcher.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::ai::chat {

// Outside reach injected for tests; production leaves the defaults.
struct ServiceOptions {
  websearch::PublicNetwork network;     // evidence pages and images
  const Clock* clock = &SystemClock();  // dates the prompt, the query and the document
};

class Service {
 public:
  // Either may be absent: without an engine every model operation fails with
  // "context canceled"; without a searcher turns go without research.
  Service(std::shared_ptr<port::Engine> registry, std::shared_ptr<const websearch::MultiSearcher> web,
          ServiceOptions options = {});

  // One non-streamed turn.
  Result<std::string> ChatJSON(const Context& ctx, std::string_view requestJSON) const;
  // One streamed turn whose main model call is cancellable under `streamID`.
  Result<std::string> StreamChatWithIDJSON(const Context& ctx, std::string_view streamID,
                                           std::string_view requestJSON, const port::ChunkSink& sink) const;

  // {"provider","model"} → "ok".
  Result<std::string> WarmupModelJSON(const Context& ctx, std::string_view warmupJSON) const;
  // Stops the whole streamed turn running under the id: its research, its
  // main model call, the repair calls under derived ids and its composition.
  // True when a turn or a model call was registered under the id.
  bool CancelStream(std::string_view streamID) const;
  // The full system prompt for a DocumentContext JSON, with no skill routing.
  Result<std::string> BuildSystemPrompt(std::string_view contextJSON) const;
  bool WebSearchEnabled() const;
  Result<std::string> ListLocalModelsJSON(const Context& ctx) const;
  bool HasProviderAPIKey(std::string_view provider) const;
  Status SetProviderAPIKey(std::string_view provider, std::string_view key) const;
  Status DeleteProviderAPIKey(std::string_view provider) const;
  Status InstallModel(const Context& ctx, std::string_view modelID, port::InstallProgressSink progress) const;
  Status RemoveModel(const Context& ctx, std::string_view modelID) const;
  void Shutdown() const;

 private:
  enum class TurnKind { kOneShot, kStreamed };
  Result<std::string> runTurn(const Context& ctx, TurnKind kind, std::string_view streamID,
                              std::string_view requestJSON, const port::ChunkSink* sink) const;

  std::shared_ptr<port::Engine> registry_;
  std::shared_ptr<const websearch::MultiSearcher> web_;
  ServiceOptions options_;
  SearcherImageResolver images_;
  // Streamed turns with an id, from decoding to the encoded result.
  mutable provider::StreamManager turns_;
};

// Rewrites the context's skill id for the request (local skills, focus
// models, inference from the last user message for cloud requests).
void routeAutomaticSkill(ChatRequestEnvelope& envelope);
// The built prompt replaces `system` when the request carries a context.
void resolveSystemPrompt(ChatRequestEnvelope& envelope, const Clock& clock = SystemClock());
prompt::SystemPromptInput systemPromptInputFrom(const prompt::DocumentContext& context);

}  // namespace nuvra::ai::chat
