/*
 * Runs both searchers against a loopback HTTP server and checks the exact request sent as well as
 * the results or error returned. The fixture's single handler answers both API paths: a test sets
 * status and reply, runs a search, then reads what the handler recorded. Each recorded value holds
 * the latest request only, so it has to be checked before the next search. One redirect test
 * stands outside the fixture with two servers of its own.
 */
#include "internal/websearch/paid_searchers.h"

#include <gtest/gtest.h>

#include <atomic>

#include "internal/testing/loopback_server.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::websearch {
namespace {

using namespace std::chrono_literals;

class PaidSearchersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Captures this, so status and reply are read when a request arrives and a test can change
    // them between searches.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      lastBody = req.body;
      lastAuth = req.get_header_value("Authorization");
      lastContentType = req.get_header_value("Content-Type");
      res.status = status;
      res.set_content(reply, status == 200 ? "application/json" : "text/html");
    };
    srv.server().Post("/search", handler);
    srv.server().Post("/v1/search", handler);
    srv.Start();
  }
  TavilySearcher Tavily(std::string key = "tv-key") {
    // The key is captured by value because the searcher outlives this function's parameter.
    return TavilySearcher([key] { return key; }, platform::http::Client({.timeout = 5s}), srv.Url());
  }
  // The blanks around the default key are deliberate: the header check below expects "Bearer
  // fc-key" without them.
  FirecrawlSearcher Firecrawl(std::string key = " fc-key ") {
    return FirecrawlSearcher([key] { return key; }, platform::http::Client({.timeout = 5s}), srv.Url());
  }
  nuvra::testing::LoopbackServer srv;
  std::atomic<int> requests{0};
  int status = 200;
  std::string reply = "{}";
  std::string lastBody, lastAuth, lastContentType;
};

TEST_F(PaidSearchersTest, WithoutAKeyOrQueryNothingIsSent) {
  // Key and query are both blank here, which pins the order of the checks: the missing key is
  // reported first.
  auto st = Tavily("   ").Search(Context::Background(), "", 5);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "web search backend unavailable");
  EXPECT_TRUE(st.error().Is("websearch.unavailable"));
  // A null key function must act like an empty key and not be called.
  EXPECT_EQ(FirecrawlSearcher(nullptr, platform::http::Client(), srv.Url())
                .Search(Context::Background(), "q", 5)
                .error()
                .Message(),
            "web search backend unavailable");
  EXPECT_EQ(Firecrawl().Search(Context::Background(), "  ", 5).error().Message(), "empty query");
  // All three searches have to fail before any request goes out.
  EXPECT_EQ(requests, 0);
}

TEST_F(PaidSearchersTest, TavilyRequestAndAnswer) {
  // Padded values exercise the trimming, and "extra" shows that an unknown field does not break
  // decoding.
  reply = R"({"answer":"  Resumen del tema ","results":[
    {"title":" Uno ","url":" https://uno.example/ ","content":" texto uno ","score":0.8},
    {"title":"Dos","url":"https://dos.example/","content":"texto dos","score":0.5}],"extra":1})";
  auto r = Tavily().Search(Context::Background(), " consulta ", 0);
  ASSERT_TRUE(r) << r.error().Message();
  // Comparing the whole body pins field order and names, the untrimmed query, and the default of 5
  // for a limit of 0.
  EXPECT_EQ(lastBody,
            R"({"api_key":"tv-key","query":" consulta ","max_results":5,"search_depth":"advanced",)"
            R"("include_answer":true,"include_raw_content":false})");
  // Tavily's key belongs in the body, so no Authorization header is expected.
  EXPECT_EQ(lastAuth, "");
  EXPECT_EQ(lastContentType, "application/json");
  // One summary item plus the two results.
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].title, "Resumen");
  EXPECT_EQ((*r)[0].url, "");
  EXPECT_EQ((*r)[0].content, "Resumen del tema");
  EXPECT_EQ((*r)[0].score, 1);
  EXPECT_EQ((*r)[0].source, "tavily-answer");
  EXPECT_EQ((*r)[1].title, "Uno");
  EXPECT_EQ((*r)[1].url, "https://uno.example/");
  EXPECT_EQ((*r)[1].content, "texto uno");
  EXPECT_DOUBLE_EQ((*r)[1].score, 0.8);
  EXPECT_EQ((*r)[1].source, "tavily");

  // A blank answer must not produce a summary item, so one result gives a list of one. The limit
  // of 25 is sent as 10.
  reply = R"({"answer":"   ","results":[{"title":"A","url":"https://a.example/","content":"x","score":0.1}]})";
  auto only = Tavily().Search(Context::Background(), "q", 25);
  ASSERT_TRUE(only);
  EXPECT_EQ(only->size(), 1u);
  EXPECT_NE(lastBody.find("\"max_results\":10"), std::string::npos);
}

TEST_F(PaidSearchersTest, FirecrawlRequestAndEntries) {
  // The three entries cover page text present, blank page text that falls back to the description,
  // and fields missing altogether.
  reply = R"({"success":true,"data":[
    {"url":"https://a.example/","title":" A ","description":"desc a","markdown":"  # Texto A "},
    {"url":"https://b.example/","title":"B","description":" desc b ","markdown":"   "},
    {"title":"Sin direccion","description":"d"}]})";
  auto r = Firecrawl().Search(Context::Background(), "consulta", 25);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(lastBody, R"({"query":"consulta","limit":10,"scrapeOptions":{"formats":["markdown"]}})");
  EXPECT_EQ(lastAuth, "Bearer fc-key");
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].title, "A");
  EXPECT_EQ((*r)[0].content, "# Texto A");
  EXPECT_EQ((*r)[1].content, "desc b");
  EXPECT_EQ((*r)[2].url, "");
  EXPECT_EQ((*r)[2].source, "firecrawl");
  // Entries have no score in the reply, so the value stays 0.
  EXPECT_EQ((*r)[2].score, 0);

  // The status is still 200 in the cases that follow, so these errors come from the body alone.
  reply = R"({"success":false,"error":"quota exceeded"})";
  EXPECT_EQ(Firecrawl().Search(Context::Background(), "q", 3).error().Message(), "firecrawl error: quota exceeded");
  reply = R"({"success":false})";
  EXPECT_EQ(Firecrawl().Search(Context::Background(), "q", 3).error().Message(),
            "firecrawl request was not successful");
  // Finding nothing is a success with an empty list, not an error.
  reply = R"({"success":true,"data":[]})";
  auto empty = Firecrawl().Search(Context::Background(), "q", 3);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  reply = "not json";
  // rfind from position 0 is a prefix test; the rest of the message is the parser's wording and is
  // left open.
  EXPECT_EQ(Firecrawl().Search(Context::Background(), "q", 3).error().Message().rfind("firecrawl decode: ", 0), 0u);
}

TEST_F(PaidSearchersTest, ErrorBodiesAreCutAt1024Bytes) {
  status = 401;
  reply = "  <html>" + std::string(2000, 'y') + "</html>";
  auto t = Tavily().Search(Context::Background(), "q", 3);
  ASSERT_FALSE(t);
  // Two blanks and "<html>" take 8 of the 1024 bytes, which leaves 1016 of the 2000 letters; the
  // blanks are then trimmed away.
  EXPECT_EQ(t.error().Message(), "tavily returned 401 Unauthorized: <html>" + std::string(1016, 'y'));
  auto f = Firecrawl().Search(Context::Background(), "q", 3);
  EXPECT_EQ(f.error().Message(), "firecrawl returned 401 Unauthorized: <html>" + std::string(1016, 'y'));
}

}  // namespace
}  // namespace nuvra::websearch

namespace nuvra::websearch {
namespace {

// The request body carries the key, so a redirect to another host must not resend it.
TEST(PaidSearcherRedirects, KeyNeverFollowsARedirectToAnotherHost) {
  nuvra::testing::LoopbackServer other;
  std::atomic<int> reached{0};
  // Every POST that arrives here is counted, and the final check wants the count to stay at zero.
  other.server().Post("/search", [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("{}", "application/json");
  });
  other.Start();
  nuvra::testing::LoopbackServer origin;
  origin.server().Post("/search", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", other.Url("/search"));
  });
  origin.Start();
  for (auto searcher : std::vector<std::shared_ptr<Searcher>>{NewTavilySearcher([] { return "k"; }, origin.Url("/search")),
                                                              NewFirecrawlSearcher([] { return "k"; }, origin.Url("/search"))}) {
    auto r = searcher->Search(Context::Background(), "q", 3);
    EXPECT_FALSE(r.has_value());
  }
  EXPECT_EQ(reached, 0);
}

}  // namespace
}  // namespace nuvra::websearch
