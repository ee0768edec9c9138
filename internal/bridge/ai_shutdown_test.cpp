// Quitting the application ends AI calls still in flight: a cloud model that
// never answers must not hold the process for minutes. The page stops one
// deck call by its id the same way.
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/ai/provider/setup.h"
#include "internal/ai/runtime/test_util.h"
#include "internal/bridge/ai_service.h"
#include "internal/bridge/model_service.h"
#include "internal/testing/loopback_server.h"

namespace nuvra::bridge {
namespace {

using namespace std::chrono_literals;
using ai::runtime::testutil::FreePort;

class SilentEvents : public Events {
 public:
  void Emit(std::string_view, std::string) override {}
};

// An OpenAI-compatible server that takes every chat and never answers it.
class SilentModelServer {
 public:
  SilentModelServer() {
    server_.server().Post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        ++received_;
      }
      arrived_.notify_all();
      while (!server_.Stopping()) server_.Sleep(50ms);
      res.status = 503;
    });
    server_.Start();
  }
  std::string Url() const { return server_.Url(); }
  void WaitForRequests(int n) {
    std::unique_lock lock(mu_);
    arrived_.wait(lock, [&] { return received_ >= n; });
  }
  int Received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  testing::LoopbackServer server_;
  std::mutex mu_;
  std::condition_variable arrived_;
  int received_ = 0;
};

// The application's own provider registry and AI engine, with OpenAI at the
// loopback server and every other service at a closed port.
struct Application {
  SilentModelServer model;
  ai::runtime::testutil::TempDir dir;
  std::shared_ptr<ai::Engine> engine;
  SilentEvents events;
  std::unique_ptr<AIService> ai;
  std::unique_ptr<ModelService> models;
  Registry registry;

  Application() {
    ::setenv("OPENAI_BASE_URL", model.Url().c_str(), 1);
    ::setenv("OPENAI_API_KEY", "sk-test", 1);
    std::string closed = fmt::format("http://127.0.0.1:{}", FreePort());
    ai::provider::RegistrySetup setup;
    setup.keychain = std::make_shared<platform::keychain::MemoryKeychain>();
    setup.runtime = std::make_shared<ai::runtime::Manager>(ai::runtime::ManagerOptions{
        .root = dir.path(), .port = FreePort(), .platformBaseURL = closed, .healthTimeout = 3s,
        .healthInterval = 10ms});
    setup.ollama = {.models = closed + "/api/tags", .chat = closed + "/api/chat", .warmup = closed + "/api/generate"};
    setup.lmstudio = {.discoveryModels = closed + "/v1/models", .warmupModels = closed + "/v1/models",
                      .chat = closed + "/v1/chat/completions", .streamBase = closed};
    ai::BuildOptions options;
    options.firecrawlEndpoint = options.tavilyEndpoint = options.duckDuckGoEndpoint = closed;
    engine = ai::build(std::shared_ptr<ai::port::Engine>(ai::provider::NewRegistry(setup)), options);
    ai = std::make_unique<AIService>(&events, engine);
    models = std::make_unique<ModelService>(&events, engine);
    RegisterAIService(registry, ai.get());
    RegisterModelService(registry, models.get());
  }
  ~Application() {
    ::unsetenv("OPENAI_BASE_URL");
    ::unsetenv("OPENAI_API_KEY");
  }
  Reply Call(std::string_view method, std::string argument) {
    return registry.Invoke(MethodID("AIService", method), json::Value::array({std::move(argument)}));
  }
  Reply Deck(std::string_view method, std::string id, std::string request) {
    return registry.Invoke(MethodID("AIService", method), json::Value::array({std::move(id), std::move(request)}));
  }
  Reply Cancel(std::string id) {
    return registry.Invoke(MethodID("AIService", "CancelLocalAIStream"), json::Value::array({std::move(id)}));
  }
  Reply Stream(std::string id, std::string request) {
    return registry.Invoke(MethodID("AIService", "StreamLocalAIChat"),
                           json::Value::array({std::move(id), std::move(request)}));
  }
};

const std::string kBrief =
    R"("brief":{"topic":"Energía solar en escuelas","audience":"Dirección","goal":"Aprobar el piloto","slideCount":3})";
const std::string kOutlineRequest = R"({"provider":"openai","model":"gpt-5",)" + kBrief + "}";
const std::string kDeckRequest = R"({"provider":"openai","model":"gpt-5",)" + kBrief +
                                 R"(,"outline":{"title":"Energía solar","slides":[)"
                                 R"({"id":"s1","title":"El costo solar cae un tercio","intent":"Demostrar con datos que el costo ya no frena la decisión.","role":"evidence","visualIntent":"tabla"},)"
                                 R"({"id":"s2","title":"La red absorbe el pico","intent":"Mostrar que la red escolar absorbe la producción de mediodía.","role":"evidence","visualIntent":"gráfica"},)"
                                 R"({"id":"s3","title":"El piloto se paga solo","intent":"Probar que el ahorro cubre la inversión en seis años.","role":"evidence","visualIntent":"cifra"}]}})";
const std::string kChatRequest =
    R"({"provider":"openai","model":"gpt-5","messages":[{"role":"user","content":"Resume la idea en una línea"}]})";

TEST(AIShutdown, EndsEveryCallInFlightAsCancelled) {
  Application app;
  Reply outline, deck, stream;
  std::thread a([&] { outline = app.Deck("GenerateDeckOutline", "o-quit", kOutlineRequest); });
  std::thread b([&] { deck = app.Deck("GenerateDeck", "", kDeckRequest); });
  std::thread c([&] { stream = app.Stream("s-quit", kChatRequest); });
  // All three are waiting on the model when the application quits.
  app.model.WaitForRequests(3);
  app.registry.RunShutdownHooks();
  a.join();
  b.join();
  c.join();
  // The provider wraps the cancellation in its own context.
  for (const Reply* r : {&outline, &deck, &stream}) {
    ASSERT_TRUE(r->Failed());
    EXPECT_TRUE(r->error->ends_with("context canceled")) << *r->error;
  }
  // Nothing retried after the quit: one model call each.
  EXPECT_EQ(app.model.Received(), 3);
}

TEST(AIShutdown, CallsAfterTheQuitNeverReachTheModel) {
  Application app;
  app.registry.RunShutdownHooks();
  struct Case {
    std::string method, request;
  };
  for (const Case& c : {Case{"GenerateDeckOutline", kOutlineRequest}, Case{"GenerateDeck", kDeckRequest},
                        Case{"RunLocalAIChat", kChatRequest}}) {
    auto reply = c.method == "RunLocalAIChat" ? app.Call(c.method, c.request) : app.Deck(c.method, "d", c.request);
    ASSERT_TRUE(reply.Failed()) << c.method;
    EXPECT_TRUE(reply.error->ends_with("context canceled")) << c.method << ": " << *reply.error;
  }
  EXPECT_EQ(app.model.Received(), 0);
}

TEST(DeckCallCancel, StopsOnlyTheCallOfThatId) {
  Application app;
  Reply deck, outline;
  std::thread a([&] { deck = app.Deck("GenerateDeck", "deck-1", kDeckRequest); });
  std::thread b([&] { outline = app.Deck("GenerateDeckOutline", "deck-2", kOutlineRequest); });
  app.model.WaitForRequests(2);
  EXPECT_FALSE(app.Cancel("deck-1").Failed());
  a.join();
  ASSERT_TRUE(deck.Failed());
  EXPECT_TRUE(deck.error->ends_with("context canceled")) << *deck.error;
  // The deck asked for nothing after its first slide call was stopped, and
  // the outline under the other id was still running to be stopped now.
  EXPECT_EQ(app.model.Received(), 2);
  EXPECT_FALSE(app.Cancel("deck-2").Failed());
  b.join();
  ASSERT_TRUE(outline.Failed());
  EXPECT_TRUE(outline.error->ends_with("context canceled")) << *outline.error;
  EXPECT_EQ(app.model.Received(), 2);
  // A finished call's id is no longer running.
  EXPECT_TRUE(app.Cancel("deck-1").Failed());
}

TEST(DeckCallCancel, ACallThatArrivesAfterItsCancellationNeverStarts) {
  Application app;
  for (std::string method : {"GenerateDeckOutline", "GenerateDeck", "EditDeck"}) {
    EXPECT_TRUE(app.Cancel("late-" + method).Failed());  // nothing runs under it yet
    auto reply = app.Deck(method, "late-" + method, method == "GenerateDeck" ? kDeckRequest : kOutlineRequest);
    ASSERT_TRUE(reply.Failed()) << method;
    EXPECT_EQ(*reply.error, "context canceled") << method;
  }
  EXPECT_EQ(app.model.Received(), 0);
  // The early cancellation is spent: the id's next call goes on (and meets
  // the model gate, which refuses an empty request without asking).
  auto again = app.Deck("GenerateDeckOutline", "late-GenerateDeckOutline", "{}");
  ASSERT_TRUE(again.Failed());
  EXPECT_NE(*again.error, "context canceled");
}

}  // namespace
}  // namespace nuvra::bridge
