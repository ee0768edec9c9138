// Stopping a streamed turn through the bindings, along the whole path: chat
// service, provider registry, OpenAI-compatible provider and HTTP client,
// with loopback servers standing in for the model and the search services.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "internal/ai/engine.h"
#include "internal/ai/provider/openaicompat/provider.h"
#include "internal/ai/provider/registry.h"
#include "internal/bridge/ai_service.h"
#include "internal/platform/http/client.h"
#include "internal/testing/loopback_server.h"

namespace nuvra::bridge {
namespace {

using namespace std::chrono_literals;

// Records events from both the streaming thread and the cancelling one. Name and payload are added
// under one lock, so the same index in both lists means the same event.
class StopEvents : public Events {
 public:
  void Emit(std::string_view name, std::string dataJson) override {
    std::lock_guard lock(mu_);
    names_.emplace_back(name);
    // Dereferences the parse result unchecked, so payloads must be valid JSON.
    data_.push_back(*json::Parse(dataJson));
  }
  std::vector<std::string> Names() {
    std::lock_guard lock(mu_);
    return names_;
  }
  json::Value Data(size_t i) {
    std::lock_guard lock(mu_);
    return data_.at(i);
  }

 private:
  std::mutex mu_;
  std::vector<std::string> names_;
  std::vector<json::Value> data_;
};

// Builds a complete streamed answer in one body: a single data line whose delta holds the content,
// then the [DONE] marker that ends the stream.
std::string Sse(std::string_view content) {
  json::Value chunk = {{"choices", json::Value::array({{{"delta", {{"content", content}}}}})}};
  return "data: " + chunk.dump() + "\n\ndata: [DONE]\n\n";
}

// The first model request answers a format word, which the placeholder repair
// retries under a derived id; every later request streams until the client
// goes away. Searches hang until the test ends.
struct StopPath {
  nuvra::testing::LoopbackServer model, search;
  std::atomic<int> modelRequests{0}, searches{0};
  // Signals between the server handlers and the test: retryStreaming is set after a first chunk
  // was written, retryClosed once the write loop has ended, and released lets the hanging searches
  // answer.
  std::atomic<bool> retryStreaming{false}, retryClosed{false}, released{false};
  std::shared_ptr<ai::provider::Registry> registry;
  std::shared_ptr<ai::Engine> engine;
  // Declared before the service, which keeps a pointer to it, so it is destroyed after the
  // service.
  StopEvents events;
  std::unique_ptr<AIService> service;

  StopPath() {
    model.server().Post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
      // The increment is atomic, so exactly one request sees 1 and gets the format word, even if
      // requests overlap.
      if (++modelRequests == 1) {
        res.set_content(Sse(R"(<nuvra-action mode="insertAfterSelection">HTML</nuvra-action>)"), "text/event-stream");
        return;
      }
      res.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink& sink) {
        std::string line = R"(data: {"choices":[{"delta":{"content":"x"}}]})" "\n\n";
        while (!model.Stopping()) {
          // A client that hangs up makes the sink unwritable or the write fail. That ends the loop
          // and is how the test sees the connection close.
          if (!sink.is_writable() || !sink.write(line.data(), line.size())) break;
          retryStreaming = true;
          model.Sleep(5ms);
        }
        retryClosed = true;
        return false;
      });
    });
    auto hang = [this](const httplib::Request&, httplib::Response& res) {
      ++searches;
      while (!released && !search.Stopping()) search.Sleep(2ms);
      res.set_content("<html><body></body></html>", "text/html");
    };
    // All three search endpoints point at this one server, so each route gets the same hanging
    // handler and whichever search is tried counts and waits.
    search.server().Get("/html/", hang);
    search.server().Post("/search", hang);
    search.server().Post("/v1/search", hang);
    model.Start();
    search.Start();

    ai::port::Transport t;
    t.discovery = std::make_shared<platform::http::Client>(platform::http::ClientOptions{.timeout = 5000ms});
    // The chat timeout is three minutes, so a turn that ends promptly was ended by the cancel and
    // not by the client giving up.
    t.chat = std::make_shared<platform::http::Client>(platform::http::ClientOptions{.timeout = 180000ms});
    registry = std::make_shared<ai::provider::Registry>(t, std::nullopt, nullptr);
    auto spec = *ai::provider::openaicompat::BuiltinSpec("lmstudio");
    // Keeps the built-in provider's settings but sends its requests to the loopback model.
    spec.BaseURL = model.Url();
    registry->Register(std::make_shared<ai::provider::openaicompat::Provider>(spec, t));
    ai::BuildOptions options;
    options.firecrawlEndpoint = options.tavilyEndpoint = options.duckDuckGoEndpoint = search.Url();
    engine = ai::build(registry, options);
    service = std::make_unique<AIService>(&events, engine);
  }
  // The destructor body runs before the members are destroyed, so hanging searches are let go
  // before their server is torn down.
  ~StopPath() { released = true; }

  std::string Request(std::string_view message) {
    json::Value r = {{"provider", "lmstudio"},
                     {"model", "m"},
                     {"messages", json::Value::array({{{"role", "user"}, {"content", message}}})}};
    return r.dump();
  }
};

// Start, (chunks,) cancelled with true, then the error of the cancelled turn.
void ExpectCancelledTurn(StopEvents& events, const std::string& id) {
  auto names = events.Names();
  std::vector<std::string> ends;
  for (size_t i = 0; i < names.size(); ++i) {
    // How many chunks arrive depends on timing, so they are left out of the order check.
    if (names[i].ends_with(":chunk")) continue;
    ends.push_back(names[i]);
    if (names[i].ends_with(":cancelled")) {
      EXPECT_EQ(events.Data(i), json::Value::parse(R"({"cancelled":true})"));
    }
    if (names[i].ends_with(":error")) {
      EXPECT_EQ(events.Data(i)["error"], "context canceled");
    }
  }
  const std::string prefix = "ai:stream:" + id;
  // Compares the whole list, so a done event, a second error or an error ahead of the cancelled
  // event fails the test.
  EXPECT_EQ(ends, (std::vector<std::string>{prefix + ":start", prefix + ":cancelled", prefix + ":error"}));
}

TEST(StopMeansStop, CancelDuringARepairCallClosesItsConnection) {
  StopPath p;
  Result<std::string> turn = Fail(Error("unset"));
  // The thread writes turn and the test reads it only after the join, so it needs no lock.
  std::thread running([&] { turn = p.service->StreamLocalAIChat("t1", p.Request("escribe algo")); });
  while (!p.retryStreaming) std::this_thread::yield();  // the retry under "t1-content-retry" is streaming
  // The cancel names the turn's own id while the request in flight runs under a derived one, so it
  // has to reach that one as well.
  EXPECT_TRUE(p.service->CancelLocalAIStream("t1"));
  running.join();
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().IsCanceled());
  while (!p.retryClosed) std::this_thread::yield();
  // The two requests are the first answer and its retry.
  EXPECT_EQ(p.modelRequests, 2);  // no editorial or table repair after the stop
  ExpectCancelledTurn(p.events, "t1");
  // No stream may stay registered, under the turn's id or the derived one.
  EXPECT_EQ(p.registry->Streams().Active(), 0);
}

TEST(StopMeansStop, CancelWhileResearchingEndsTheTurnBeforeAnyModelCall) {
  StopPath p;
  Result<std::string> turn = Fail(Error("unset"));
  // This message sends the turn to the search services first; the wait below makes sure a search
  // is hanging when the cancel comes.
  std::thread running([&] { turn = p.service->StreamLocalAIChat("t2", p.Request("investiga el origen del cacao")); });
  while (p.searches == 0) std::this_thread::yield();
  auto cancelled = p.service->CancelLocalAIStream("t2");
  EXPECT_TRUE(cancelled) << cancelled.error().Message();
  running.join();
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().IsCanceled());
  // The stop has to end the turn itself, not just the search: going on without results would show
  // up here as a model request.
  EXPECT_EQ(p.modelRequests, 0);
  ExpectCancelledTurn(p.events, "t2");
  // Over: a second cancel finds nothing.
  EXPECT_EQ(p.service->CancelLocalAIStream("t2").error().Message(), "stream not found: t2");
}

}  // namespace
}  // namespace nuvra::bridge
