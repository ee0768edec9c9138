// Test stand-ins for the chat service: a scripted model engine that records
// every call (operation, stream id, request, sink) and a search backend with
// fixed results. Header-only, used by tests and benchmarks.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "internal/ai/port/port.h"
#include "internal/ai/prompt/parse/parse.h"
#include "internal/ai/provider/stream_manager.h"
#include "internal/websearch/searcher.h"

namespace nuvra::ai::chat::testing {

// Matched by equality against the whole reply, so it cannot be combined with other text.
inline constexpr const char* kBlock = "\x01block";  // reply: wait until cancelled

struct RecordedCall {
  std::string op;  // "Chat", "StreamChat" or "StreamChatWithID"
  std::string streamID;
  domain::ChatRequest request;
  bool hadSink = false;
};

// The three chat methods share answer, which records the call and picks the scripted reply. Fill
// replies and onCall before calls start, since both are read during calls and have no locked
// setter.
class FakeEngine : public port::Engine {
 public:
  // Replies in call order; once used up, the last one repeats. A reply that
  // starts with "ERR:" fails with the rest as its message.
  std::deque<std::string> replies;
  std::function<void(const RecordedCall&)> onCall;  // runs before replying
  // The getters read these under mu_; SetTavilyKey changes its key under the same lock, so it can
  // be used while calls are running.
  std::string firecrawlKey, tavilyKey;
  bool shutdown = false;

  // Returns a copy, so a test can look through it while further calls are recorded.
  std::vector<RecordedCall> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) override {
    return answer(ctx, {"Chat", "", request, false}, nullptr);
  }
  Result<domain::ChatResult> StreamChat(const Context& ctx, const domain::ChatRequest& request,
                                        const port::ChunkSink& sink) override {
    return answer(ctx, {"StreamChat", "", request, bool(sink)}, &sink);
  }
  Result<domain::ChatResult> StreamChatWithID(const Context& ctx, std::string_view streamID,
                                              const domain::ChatRequest& request,
                                              const port::ChunkSink& sink) override {
    // Without an id nothing is registered, so a blocked reply waits on the caller's own ctx.
    if (streamID.empty()) return answer(ctx, {"StreamChatWithID", "", request, bool(sink)}, &sink);
    auto [callCtx, release] = streams_.Register(ctx, streamID);
    // answer gets callCtx, so a kBlock reply waits on the context registered under the id rather
    // than on the caller's own.
    auto out = answer(callCtx, {"StreamChatWithID", std::string(streamID), request, bool(sink)}, &sink);
    release();
    return out;
  }
  port::StreamCanceller& Streams() override { return streams_; }

  Status DeleteProviderAPIKey(std::string_view) override { return Ok(); }
  Result<domain::LocalModelCatalog> Discover(const Context&) override {
    domain::LocalModelCatalog c;
    c.status = "ready";
    return c;
  }
  std::string FirecrawlAPIKey() override {
    std::lock_guard lock(mu_);
    return firecrawlKey;
  }
  std::string TavilyAPIKey() override {
    std::lock_guard lock(mu_);
    return tavilyKey;
  }
  void SetTavilyKey(std::string key) {
    std::lock_guard lock(mu_);
    tavilyKey = std::move(key);
  }
  bool HasProviderAPIKey(std::string_view) override { return false; }
  Status InstallModel(const Context&, std::string_view, port::InstallProgressSink) override { return Ok(); }
  Status RemoveModel(const Context&, std::string_view) override { return Ok(); }
  Status SetProviderAPIKey(std::string_view, std::string_view) override { return Ok(); }
  void Shutdown() override { shutdown = true; }
  Status Warmup(const Context&, std::string_view, std::string_view) override { return Ok(); }

 private:
  // Records the call, picks a reply, runs onCall, then blocks, fails or sends. An empty script
  // yields an empty reply, which is still parsed.
  Result<domain::ChatResult> answer(const Context& ctx, RecordedCall call, const port::ChunkSink* sink) {
    std::string reply;
    {
      // The lock ends with this block. Held any longer, a kBlock reply would keep Calls() waiting,
      // and an onCall that uses Calls() would deadlock.
      std::lock_guard lock(mu_);
      calls_.push_back(call);
      if (!replies.empty()) {
        reply = replies.front();
        if (replies.size() > 1) replies.pop_front();
      }
    }
    if (onCall) onCall(call);
    if (reply == kBlock) {
      // Returns once the context has ended, so Err holds the reason.
      ctx.Wait();
      return Fail(ctx.Err().error());
    }
    if (reply.starts_with("ERR:")) return Fail(Error(reply.substr(4)));
    // The reply goes out as a single chunk, and an error from the sink becomes the error of the
    // call. Blocked and "ERR:" replies have returned before this point.
    if (sink && *sink) {
      if (auto sent = (*sink)({call.request.provider, call.request.model, reply, false}); !sent) {
        return Fail(sent.error());
      }
    }
    // Uses the prompt parser, so a test scripts raw reply text instead of building a ChatResult by
    // hand.
    return prompt::parse::NewChatResult(call.request.provider, call.request.model, reply, SystemClock().Now());
  }

  std::mutex mu_;
  std::vector<RecordedCall> calls_;
  provider::StreamManager streams_;
};

// Returns fixed results (or an error) and records each query.
class FakeSearcher : public websearch::Searcher {
 public:
  FakeSearcher(std::string name, std::vector<websearch::Result> results, std::string error = {})
      : name_(std::move(name)), results_(std::move(results)), error_(std::move(error)) {}
  std::string Name() const override { return name_; }
  nuvra::Result<std::vector<websearch::Result>> Search(const Context&, std::string_view query, int) const override {
    // The query is recorded before the error check, so failed searches show up in Queries() too.
    // The unnamed number is ignored and results_ is returned whole.
    std::lock_guard lock(mu_);
    queries_.emplace_back(query);
    if (!error_.empty()) return Fail(Error(error_));
    return results_;
  }
  std::vector<std::string> Queries() const {
    std::lock_guard lock(mu_);
    return queries_;
  }

 private:
  std::string name_;
  std::vector<websearch::Result> results_;
  std::string error_;
  // Mutable because Search is const yet records the query.
  mutable std::mutex mu_;
  mutable std::vector<std::string> queries_;
};

}  // namespace nuvra::ai::chat::testing
