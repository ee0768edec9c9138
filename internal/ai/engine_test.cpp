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
  std::atomic<int> firecrawl{0}, tavily{0}, duckDuckGo{0};
  std::string tavilyKeySeen;

  SearchServices() {
    server.server().Post("/v1/search", [this](const httplib::Request&, httplib::Response& res) {
      ++firecrawl;
      res.set_content(R"({"success":true,"data":[{"title":"F","url":"https://f.example/","markdown":"fc"}]})",
                      "application/json");
    });
    server.server().Post("/search", [this](const httplib::Request& req, httplib::Response& res) {
      ++tavily;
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
  EXPECT_EQ(Names(engine->Web()->Backends()), (std::vector<std::string>{"firecrawl", "tavily", "duckduckgo"}));

  // No keys: both orders fall through to DuckDuckGo.
  auto quality = engine->Web()->Search(Context::Background(), "consulta", 4, false);
  ASSERT_TRUE(quality) << quality.error().Message();
  EXPECT_EQ(quality->backend, "duckduckgo");
  EXPECT_EQ(services.firecrawl + services.tavily, 0);

  // A key stored after build counts at the next search.
  model->SetTavilyKey("tv-key");
  quality = engine->Web()->Search(Context::Background(), "consulta", 4, false);
  ASSERT_TRUE(quality);
  EXPECT_EQ(quality->backend, "tavily");
  EXPECT_EQ(services.tavilyKeySeen, "tv-key");

  // Free first still asks DuckDuckGo before the keyed services.
  int before = services.duckDuckGo;
  auto free = engine->Web()->Search(Context::Background(), "consulta", 4, true);
  ASSERT_TRUE(free);
  EXPECT_EQ(free->backend, "duckduckgo");
  EXPECT_EQ(services.duckDuckGo, before + 1);
}

TEST(AIEngine, EmptyStudioSlotAndShutdown) {
  auto model = std::make_shared<chat::testing::FakeEngine>();
  auto engine = build(model);
  EXPECT_FALSE(engine->Deck);
  EXPECT_EQ(engine->GenerateDeckOutlineJSON(Context::Background(), "{}").error().Message(), "context canceled");
  EXPECT_TRUE(engine->GenerateDeckJSON(Context::Background(), "{}").error().IsCanceled());
  EXPECT_TRUE(engine->EditDeckJSON(Context::Background(), "{}").error().IsCanceled());
  engine->Shutdown();
  EXPECT_TRUE(model->shutdown);

  // The studio factory receives the same model engine and searcher.
  struct Studio : DeckStudio {
    Result<std::string> GenerateOutlineJSON(const Context&, std::string_view) const override { return "outline"; }
    Result<std::string> GenerateJSON(const Context&, std::string_view) const override { return "deck"; }
    Result<std::string> EditJSON(const Context&, std::string_view) const override { return "edit"; }
  };
  BuildOptions options;
  const websearch::MultiSearcher* seen = nullptr;
  options.deck = [&](std::shared_ptr<port::Engine> e, std::shared_ptr<const websearch::MultiSearcher> web) {
    EXPECT_EQ(e.get(), model.get());
    seen = web.get();
    return std::make_shared<Studio>();
  };
  auto withStudio = build(model, options);
  EXPECT_EQ(seen, withStudio->Web().get());
  EXPECT_EQ(*withStudio->GenerateDeckJSON(Context::Background(), "{}"), "deck");

  Engine bare;
  bare.Shutdown();  // no model engine: nothing happens
}

}  // namespace
}  // namespace nuvra::ai
