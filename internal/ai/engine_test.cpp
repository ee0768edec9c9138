/*
 * Tests the assembled engine without reaching outside services. A loopback server plays the search
 * services and counts the requests to each, which shows the backends that were really asked. A
 * fake model engine supplies the keys and records model calls. The first test follows the backend
 * choice as keys change; the second checks that parts are shared and how an empty engine behaves.
 */
#include "internal/ai/engine.h"

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/chat/fakes_for_test.h"
#include "internal/testing/loopback_server.h"

namespace nuvra::ai {
namespace {

// Stand-ins for the three search services on one loopback server.
struct SearchServices {
  nuvra::testing::LoopbackServer server;
  // Atomic because the server's handlers count while the test body reads.
  std::atomic<int> firecrawl{0}, tavily{0}, duckDuckGo{0};
  std::string tavilyKeySeen;

  SearchServices() {
    // The handlers are registered before the server starts, so no request can arrive ahead of its
    // route.
    server.server().Post("/v1/search", [this](const httplib::Request&, httplib::Response& res) {
      ++firecrawl;
      res.set_content(R"({"success":true,"data":[{"title":"F","url":"https://f.example/","markdown":"fc"}]})",
                      "application/json");
    });
    server.server().Post("/search", [this](const httplib::Request& req, httplib::Response& res) {
      ++tavily;
      // Records whether the stored key arrived in the request body; a request without it leaves
      // "other".
      tavilyKeySeen = req.body.find("tv-key") != std::string::npos ? "tv-key" : "other";
      res.set_content(R"({"results":[{"title":"T","url":"https://t.example/","content":"tv","score":0.5}]})",
                      "application/json");
    });
    server.server().Get("/html/", [this](const httplib::Request&, httplib::Response& res) {
      ++duckDuckGo;
      res.set_content("<html><body><div class=\"result results_links\"><h2><a class=\"result__a\" "
                      "href=\"https://d.example/\">D</a></h2><a class=\"result__snippet\">dd</a></div></body></html>",
                      "text/html");
    });
    server.Start();
  }
  BuildOptions Options() {
    BuildOptions o;
    // One base address serves all three backends because their routes differ by path.
    o.firecrawlEndpoint = server.Url();
    o.tavilyEndpoint = server.Url();
    o.duckDuckGoEndpoint = server.Url();
    return o;
  }
};

std::vector<std::string> Names(const std::vector<std::shared_ptr<const websearch::Searcher>>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s->Name());
  return out;
}

TEST(AIEngine, BackendOrdersAndKeysReadAtEverySearch) {
  SearchServices services;
  auto model = std::make_shared<chat::testing::FakeEngine>();
  auto engine = build(model, services.Options());
  ASSERT_TRUE(engine->Chat);
  EXPECT_TRUE(engine->Chat->WebSearchEnabled());
  // This is the quality-first order; the searches below show which of these backends answers.
  EXPECT_EQ(Names(engine->Web()->Backends()), (std::vector<std::string>{"firecrawl", "tavily", "duckduckgo"}));

  // No keys: both orders fall through to DuckDuckGo.
  auto quality = engine->Web()->Search(Context::Background(), "consulta", 4, false);
  ASSERT_TRUE(quality) << quality.error().Message();
  EXPECT_EQ(quality->backend, "duckduckgo");
  // A sum of zero shows that the services without a key were not contacted at all, not merely that
  // their answers lost.
  EXPECT_EQ(services.firecrawl + services.tavily, 0);

  // A key stored after build counts at the next search.
  model->SetTavilyKey("tv-key");
  quality = engine->Web()->Search(Context::Background(), "consulta", 4, false);
  ASSERT_TRUE(quality);
  // Firecrawl comes first in the order but still has no key, so the search moves on to Tavily.
  EXPECT_EQ(quality->backend, "tavily");
  EXPECT_EQ(services.tavilyKeySeen, "tv-key");

  // Free first still asks DuckDuckGo before the keyed services.
  int before = services.duckDuckGo;
  auto free = engine->Web()->Search(Context::Background(), "consulta", 4, true);
  ASSERT_TRUE(free);
  EXPECT_EQ(free->backend, "duckduckgo");
  EXPECT_EQ(services.duckDuckGo, before + 1);
}

TEST(AIEngine, StudioSharesTheModelEngineAndSearcher) {
  auto model = std::make_shared<chat::testing::FakeEngine>();
  // The default options name the real search addresses, but the test makes no search: the one deck
  // request is refused first.
  auto engine = build(model);
  ASSERT_TRUE(engine->Deck);
  EXPECT_EQ(engine->Deck->engine.get(), model.get());
  EXPECT_EQ(engine->Deck->web.get(), engine->Web().get());
  // The deck operations reach the studio: its model gate answers first.
  auto outline = engine->GenerateDeckOutlineJSON(Context::Background(), R"({"provider":"ollama","model":"m"})");
  ASSERT_FALSE(outline);
  EXPECT_TRUE(outline.error().Message().starts_with("el estudio de presentaciones requiere"));
  // The refusal must come before the model is asked anything.
  EXPECT_TRUE(model->Calls().empty());
  engine->Shutdown();
  EXPECT_TRUE(model->shutdown);

  Engine bare;  // no model engine, no studio
  EXPECT_TRUE(bare.EditDeckJSON(Context::Background(), "{}").error().IsCanceled());
  // Must simply return, as there is no model engine to stop.
  bare.Shutdown();
}

}  // namespace
}  // namespace nuvra::ai
