// AIService: assistant turns (one-shot or streamed), stream cancellation,
// warm-up, the system prompt, the web-search flag and the deck studio, bound
// to the web interface. The work is the AI engine's; this service adds the
// "ai:stream:<id>:…" events: a cancelled stream's "cancelled" event comes
// before its "error" event. Every call runs under the service's lifetime,
// which ServiceShutdown ends: quitting stops model calls still in flight
// instead of waiting for them. A deck call runs under the page's call id,
// and CancelLocalAIStream of that id stops it as it stops a stream. Keeps no
// state of its own but that lifetime, the running deck calls by id and the
// locks that order cancellation; safe for concurrent calls.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "internal/ai/engine.h"
#include "internal/ai/provider/stream_manager.h"
#include "internal/bridge/app.h"
#include "internal/bridge/registry.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::bridge {

class AIService {
 public:
  // Without an engine every method answers the cancelled-context error (false
  // for the truth value); streaming also needs `events`. `clock` stamps the
  // stream start and measures durations.
  AIService(Events* events, std::shared_ptr<ai::Engine> engine, const Clock& clock = SystemClock())
      : events_(events), engine_(std::move(engine)), clock_(&clock), lifetime_(WithCancel(Context::Background())) {}
  ~AIService() { lifetime_.second(); }
  AIService(const AIService&) = delete;
  AIService& operator=(const AIService&) = delete;

  Result<std::string> RunLocalAIChat(const std::string& requestJSON);
  Result<std::string> WarmupLocalAIModel(const std::string& warmupJSON);
  Result<std::string> StreamLocalAIChat(const std::string& streamID, const std::string& requestJSON);
  // Stops the streamed turn or the deck call running under the id; an id
  // that nothing runs under yet is remembered, so a deck call that arrives
  // after its own cancellation never starts.
  Status CancelLocalAIStream(const std::string& streamID);
  Result<std::string> BuildLocalAISystemPrompt(const std::string& contextJSON);
  bool LocalAIWebSearchEnabled();
  // The deck calls; `callID` (may be empty: not stoppable but by quitting)
  // is the id CancelLocalAIStream stops the call by.
  Result<std::string> GenerateDeckOutline(const std::string& callID, const std::string& requestJSON);
  Result<std::string> GenerateDeck(const std::string& callID, const std::string& requestJSON);
  Result<std::string> EditDeck(const std::string& callID, const std::string& requestJSON);
  // Run when the application quits: every call still running, and every
  // later one, sees its context cancelled.
  void ServiceShutdown() { lifetime_.second(); }

 private:
  bool hasEngine() const { return engine_ && engine_->Chat; }
  Result<std::string> runDeckCall(const std::string& callID,
                                  const std::function<Result<std::string>(const Context&)>& run);

  Events* events_;
  std::shared_ptr<ai::Engine> engine_;
  const Clock* clock_;
  std::pair<Context, CancelFunc> lifetime_;  // the calls' context and its end
  std::mutex endingMu_;  // a stream's last event against its cancellation
  ai::provider::StreamManager deckCalls_;  // running deck calls by call id
  std::mutex deckMu_;                      // a deck call's start against its cancellation
  std::deque<std::string> cancelledEarly_;  // ids cancelled before anything ran under them
};

// RFC 3339 in local time with the fraction of the second, trailing zeros dropped.
std::string FormatRFC3339NanoLocal(TimePoint t);

// Binds the methods under "AIService"; `service` may be null.
void RegisterAIService(Registry& registry, AIService* service);

}  // namespace nuvra::bridge
