/*
 * Carries calls from the web interface to the AI engine and reports streamed turns as events named
 * after the stream's id. A streamed turn sends a start event, a chunk event for each piece, then
 * done or error once the engine returns. Cancelling tries the chat streams and the running deck
 * calls; an id found in neither goes on a short list, which a deck call checks before it
 * registers. Cancelling takes endingMu_ first and deckMu_ inside it, while the stream and deck
 * paths take just one of the two, so the locks cannot deadlock.
 */
#include "internal/bridge/ai_service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

namespace nuvra::bridge {
namespace {

struct StreamStart {
  std::string startedAt;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("startedAt", s.startedAt);
  }
};

struct StreamChunkEvent {
  std::string provider, model, content;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.provider);
    v("model", s.model);
    v("content", s.content);
  }
};

struct StreamDone {
  std::string response;
  int64_t durationMs = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("response", s.response);
    v("durationMs", s.durationMs);
  }
};

// Also closes a cancelled turn: the engine's failure text, cancellation included, goes out in this
// event.
struct StreamError {
  std::string error;
  int64_t durationMs = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("error", s.error);
    v("durationMs", s.durationMs);
  }
};

// False tells the page that neither a chat stream nor a deck call was found under the id.
struct StreamCancelled {
  bool cancelled = false;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("cancelled", s.cancelled);
  }
};

}  // namespace

// Splices the fraction into the whole-second text: a time 250 ms past the second has frac
// 250000000, becomes ".250000000", is trimmed to ".25" and gives "10:00:00.25" before the offset.
std::string FormatRFC3339NanoLocal(TimePoint t) {
  std::string whole = FormatRFC3339Local(t);  // "YYYY-MM-DDTHH:MM:SS" + offset
  auto since = t.time_since_epoch();
  // Floor rounds down even before the epoch, so the fraction is not negative: -0.25 s splits into
  // -1 s and 750000000 ns.
  auto secs = std::chrono::floor<std::chrono::seconds>(since);
  auto frac = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  // Without this return a whole second would be trimmed down to a bare "." and leave a malformed
  // time.
  if (frac <= 0) return whole;
  char buf[32];
  // The padding to nine digits keeps leading zeros: 5 ms is ".005000000", not ".5".
  std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
  std::string f = buf;
  while (f.back() == '0') f.pop_back();
  // 19 is the length of "YYYY-MM-DDTHH:MM:SS", so the fraction lands between the seconds and the
  // offset.
  return whole.insert(19, f);
}

Result<std::string> AIService::RunLocalAIChat(const std::string& requestJSON) {
  if (!hasEngine()) return MissingComponent<Result<std::string>>();
  auto out = engine_->Chat->ChatJSON(lifetime_.first, requestJSON);
  if (!out) return out;
  // Re-encoded compactly with sorted keys; the content stays as it is.
  auto value = json::Parse(*out);
  // Engine output that does not parse as JSON fails the call instead of reaching the page.
  if (!value) return Fail(value.error());
  return json::Marshal(*value);
}

Result<std::string> AIService::WarmupLocalAIModel(const std::string& warmupJSON) {
  if (!hasEngine()) return MissingComponent<Result<std::string>>();
  auto out = engine_->Chat->WarmupModelJSON(lifetime_.first, warmupJSON);
  if (!out) return out;
  // The engine's own answer is dropped; the page learns just that the warm-up succeeded.
  return std::string("ok");
}

Result<std::string> AIService::StreamLocalAIChat(const std::string& streamID, const std::string& requestJSON) {
  if (!hasEngine() || !events_) return MissingComponent<Result<std::string>>();
  if (streamID.empty()) return Fail(Error("streamID is required"));
  const std::string prefix = "ai:stream:" + streamID;
  const std::string chunkEvent = prefix + ":chunk", doneEvent = prefix + ":done", errorEvent = prefix + ":error",
                    startEvent = prefix + ":start";
  TimePoint started = clock_->Now();
  EmitValue(*events_, startEvent, StreamStart{FormatRFC3339NanoLocal(started)});

  Events& events = *events_;
  // The sink holds references to locals of this method, so it must not be called after the method
  // returns. It reports success for each chunk and so does not end the stream itself.
  ai::port::ChunkSink sink = [&events, &chunkEvent](const ai::port::StreamChunk& chunk) -> Status {
    EmitValue(events, chunkEvent, StreamChunkEvent{chunk.provider, chunk.model, chunk.content});
    return Ok();
  };
  auto out = engine_->Chat->StreamChatWithIDJSON(lifetime_.first, streamID, requestJSON, sink);
  // Measured before the lock is taken, so time spent waiting for a cancellation to finish is not
  // counted. Fractions of a millisecond are cut off.
  int64_t durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now() - started).count();
  std::lock_guard lock(endingMu_);
  if (!out) {
    EmitValue(events, errorEvent, StreamError{out.error().Message(), durationMs});
    return out;
  }
  EmitValue(events, doneEvent, StreamDone{*out, durationMs});
  return out;
}

Status AIService::CancelLocalAIStream(const std::string& streamID) {
  // Checks the engine alone, not its chat part, because deck calls can be cancelled without one.
  if (!engine_) return MissingComponent<Status>();
  if (streamID.empty()) return Fail(Error("streamID is required"));
  // A cancelled stream waits for this lock to send its last event, so the page
  // hears "cancelled" first and ends the turn as cancelled, not as failed.
  std::lock_guard lock(endingMu_);
  bool cancelled = engine_->Chat && engine_->Chat->CancelStream(streamID);
  {
    std::lock_guard deckLock(deckMu_);
    // Cancel stands on the left so that it runs even when a chat stream was already stopped; the
    // other order would skip it.
    cancelled = deckCalls_.Cancel(streamID) || cancelled;
    if (!cancelled) {
      // The call may still be on its way: the page's calls do not keep order.
      constexpr size_t kRemembered = 64;
      cancelledEarly_.push_back(streamID);
      // Bounds the list: the 65th remembered id pushes out the oldest.
      if (cancelledEarly_.size() > kRemembered) cancelledEarly_.pop_front();
    }
  }
  // Sent with endingMu_ still held, which is what keeps the stream's error event behind it. It
  // goes out before the not-found failure too, with cancelled set to false.
  if (events_) EmitValue(*events_, "ai:stream:" + streamID + ":cancelled", StreamCancelled{cancelled});
  if (!cancelled) return Fail(Errorf("stream not found: {}", streamID));
  return Ok();
}

Result<std::string> AIService::BuildLocalAISystemPrompt(const std::string& contextJSON) {
  if (!hasEngine()) return MissingComponent<Result<std::string>>();
  return engine_->Chat->BuildSystemPrompt(contextJSON);
}

bool AIService::LocalAIWebSearchEnabled() { return hasEngine() && engine_->Chat->WebSearchEnabled(); }

// Runs a deck call under a context that its id can cancel, and gives the id back afterwards. An
// empty id skips registration and uses the service's lifetime directly.
Result<std::string> AIService::runDeckCall(const std::string& callID,
                                           const std::function<Result<std::string>(const Context&)>& run) {
  if (!engine_) return MissingComponent<Result<std::string>>();
  if (callID.empty()) return run(lifetime_.first);
  // Looking up the early cancellation and registering happen under one lock, so a cancel either
  // finds the call registered or has already left its id here. The lock ends with this lambda;
  // held during the run, it would block the cancel until the call was over.
  auto registered = [&]() -> Result<std::pair<Context, std::function<void()>>> {
    std::lock_guard lock(deckMu_);
    auto early = std::find(cancelledEarly_.begin(), cancelledEarly_.end(), callID);
    if (early != cancelledEarly_.end()) {
      // An early cancellation is used up by the call it stops, so a later call with the same id
      // can run.
      cancelledEarly_.erase(early);
      return Fail(Error::Canceled());
    }
    return deckCalls_.Register(lifetime_.first, callID);
  }();
  if (!registered) return Fail(std::move(registered).error());
  auto out = run(registered->first);
  // Releases the id only after the run, since until then a cancel has to find it.
  registered->second();
  return out;
}

Result<std::string> AIService::GenerateDeckOutline(const std::string& callID, const std::string& requestJSON) {
  // The lambda may capture by reference because runDeckCall runs it before returning, and it may
  // use engine_ because runDeckCall has checked it.
  return runDeckCall(callID, [&](const Context& ctx) { return engine_->GenerateDeckOutlineJSON(ctx, requestJSON); });
}

Result<std::string> AIService::GenerateDeck(const std::string& callID, const std::string& requestJSON) {
  return runDeckCall(callID, [&](const Context& ctx) { return engine_->GenerateDeckJSON(ctx, requestJSON); });
}

Result<std::string> AIService::EditDeck(const std::string& callID, const std::string& requestJSON) {
  return runDeckCall(callID, [&](const Context& ctx) { return engine_->EditDeckJSON(ctx, requestJSON); });
}

void RegisterAIService(Registry& registry, AIService* service) {
  registry.Service("AIService", service)
      .Method("RunLocalAIChat", &AIService::RunLocalAIChat)
      .Method("WarmupLocalAIModel", &AIService::WarmupLocalAIModel)
      .Method("StreamLocalAIChat", &AIService::StreamLocalAIChat)
      .Method("CancelLocalAIStream", &AIService::CancelLocalAIStream)
      .Method("BuildLocalAISystemPrompt", &AIService::BuildLocalAISystemPrompt)
      .Method("LocalAIWebSearchEnabled", &AIService::LocalAIWebSearchEnabled)
      .Method("GenerateDeckOutline", &AIService::GenerateDeckOutline)
      .Method("GenerateDeck", &AIService::GenerateDeck)
      .Method("EditDeck", &AIService::EditDeck);
  // The hook keeps the plain pointer, so the service must still exist when the shutdown hooks run.
  if (service) registry.OnShutdown([service] { service->ServiceShutdown(); });
}

}  // namespace nuvra::bridge
