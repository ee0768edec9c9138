/*
 * Tests link unwrapping and page parsing on literal markup, then whole searches against a loopback
 * HTTP server. Block writes the result markup for both halves. In the fixture a test picks `mode`,
 * calls Search and then reads what the handler stored about the last request; the handler runs on
 * the server's side while Search waits, and `requests` shows how many attempts were made.
 */
#include "internal/websearch/duckduckgo.h"

#include <gtest/gtest.h>

#include <atomic>

#include "internal/testing/loopback_server.h"

namespace nuvra::websearch {
namespace {

using namespace std::chrono_literals;

// An empty snippet leaves the snippet element out altogether, which is how the tests reach the
// parser's path for a missing one. The arguments go in unescaped, so titles may carry tags.
std::string Block(std::string_view cls, std::string_view href, std::string_view title, std::string_view snippet) {
  std::string s = "<div class=\"" + std::string(cls) + "\"><h2><a class=\"result__a\" href=\"" + std::string(href) +
                  "\">" + std::string(title) + "</a></h2>";
  if (!snippet.empty()) s += "<a class=\"result__snippet\" href=\"#\">" + std::string(snippet) + "</a>";
  return s + "</div>";
}

TEST(DuckDuckGoParseTest, ReadsBlocksSkippingAdsAndRepeats) {
  std::string page = "<html><body><div id=links>" +
                     Block("result results_links", "https://a.example/one", "First <b>bold</b>  title",
                           "Snippet\n  <b>one</b>") +
                     Block("result result--ad", "https://ads.example/", "Ad", "buy") +
                     Block("result", "https://a.example/one", "Repeat", "") +
                     Block("result", "https://b.example/two", "", "") +
                     Block("result result--sponsored", "https://sp.example/", "Sponsored", "") + "</div></body></html>";
  // Of the five blocks two are ads and one repeats an address, which leaves two.
  auto results = ParseDuckDuckGoResults(page, 20);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].title, "First bold title");
  EXPECT_EQ(results[0].url, "https://a.example/one");
  EXPECT_EQ(results[0].content, "Snippet one");
  EXPECT_EQ(results[0].source, "duckduckgo");
  EXPECT_EQ(results[0].score, 0);
  EXPECT_EQ(results[1].title, "https://b.example/two");  // no link text: the address
  EXPECT_EQ(results[1].content, "");
  EXPECT_EQ(ParseDuckDuckGoResults(page, 1).size(), 1u);
}

TEST(DuckDuckGoParseTest, UnwrapsLinks) {
  struct Case {
    const char* link;
    const char* want;
  } cases[] = {
      {"//duckduckgo.com/l/?uddg=https%3A%2F%2Fsite.example%2Fpage%3Fa%3D1%26b%3D2&rut=abc",
       "https://site.example/page?a=1&b=2"},
      // Encoded twice by the service: decoded twice.
      {"//duckduckgo.com/l/?uddg=https%253A%252F%252Fsite.example%252Fx", "https://site.example/x"},
      // The second decoding fails: the once-decoded value stands.
      {"//duckduckgo.com/l/?uddg=https%3A%2F%2Fsite.example%2F100%25", "https://site.example/100%"},
      {"https://direct.example/a", "https://direct.example/a"},
      {"http://plain.example/a", "http://plain.example/a"},
      {"site.example/path", "https://site.example/path"},
      {"https:site.example/path", "https://site.example/path"},
      {"//other.example/x", "//other.example/x"},
      {"//duckduckgo.com/l/?rut=abc", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UnwrapDuckDuckGoRedirect(c.link), c.want) << c.link;

  // Three drops for three reasons: a redirect without a target gives an empty address, a decoded
  // "mailto:" target is no page, and "/y.js" lies on the service's own domain without being a
  // redirect.
  std::string page = Block("result", "//duckduckgo.com/l/?rut=abc", "No target", "") +
                     Block("result", "//duckduckgo.com/l/?uddg=mailto%3Aa%40b.example", "Mail", "") +
                     Block("result", "https://duckduckgo.com/y.js?ad=1", "Internal", "");
  EXPECT_TRUE(ParseDuckDuckGoResults(page, 5).empty());
}

class DuckDuckGoSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv.server().Get("/html/", [this](const httplib::Request& req, httplib::Response& res) {
      // The local copy numbers this request, so "flaky" answers without results for n = 1 and with
      // a full page from n = 2.
      int n = ++requests;
      lastQuery = req.get_param_value("q");
      lastRegion = req.get_param_value("kl");
      lastTarget = req.target;
      lastUserAgent = req.get_header_value("User-Agent");
      lastReferer = req.get_header_value("Referer");
      lastDNT = req.get_header_value("DNT");
      if (mode == "ok" || (mode == "flaky" && n > 1)) {
        std::string page;
        // Thirty blocks exceed the maximum of 20, so the counts the tests see come from the limit.
        for (int i = 0; i < 30; ++i)
          page += Block("result", "https://r" + std::to_string(i) + ".example/", "R" + std::to_string(i), "s");
        res.set_content(page, "text/html");
      } else if (mode == "forbidden") {
        res.status = 403;
        res.set_content("  " + std::string(500, 'x'), "text/html");
      } else if (mode == "challenge") {
        // A readable result next to the challenge form shows that the challenge is detected before
        // parsing.
        res.set_content("<form id=challenge-form></form>" + Block("result", "https://a.example/", "A", ""),
                        "text/html");
      } else {
        res.set_content("<html><body>nothing</body></html>", "text/html");
      }
    });
    srv.Start();
  }
  DuckDuckGoSearcher Searcher(std::chrono::milliseconds pause = 1ms) {
    return DuckDuckGoSearcher(platform::http::Client({.timeout = 5s}), "mx-es", srv.Url(), pause);
  }
  nuvra::testing::LoopbackServer srv;
  std::string mode = "ok";
  // Atomic because the cancel test polls it from another thread while the handler counts.
  std::atomic<int> requests{0};
  std::string lastQuery, lastRegion, lastTarget, lastUserAgent, lastReferer, lastDNT;
};

TEST_F(DuckDuckGoSearchTest, SendsTheFormAndCapsTheCount) {
  auto s = Searcher();
  // The limit of 0 becomes 5. Blanks around the query are sent as "+": Search trims it just to
  // test for emptiness.
  auto r = s.Search(Context::Background(), " café & pan ", 0);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->size(), 5u);
  EXPECT_EQ(lastQuery, " café & pan ");
  EXPECT_EQ(lastRegion, "mx-es");
  EXPECT_EQ(lastTarget, "/html/?kl=mx-es&q=+caf%C3%A9+%26+pan+");
  EXPECT_NE(lastUserAgent.find("Chrome/123.0"), std::string::npos);
  EXPECT_EQ(lastReferer, "https://127.0.0.1:" + std::to_string(srv.port()) + "/");
  EXPECT_EQ(lastDNT, "1");
  EXPECT_EQ(s.Search(Context::Background(), "x", 50)->size(), 20u);
  // One request per search: a success is not repeated.
  EXPECT_EQ(requests, 2);
}

TEST_F(DuckDuckGoSearchTest, EmptyQuerySendsNothing) {
  auto r = Searcher().Search(Context::Background(), "   ", 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "empty query");
  EXPECT_EQ(requests, 0);
}

TEST_F(DuckDuckGoSearchTest, FailuresAfterTheRetry) {
  mode = "forbidden";
  auto r = Searcher().Search(Context::Background(), "q", 5);
  ASSERT_FALSE(r);
  // The body is cut to 200 characters first, two blanks and 198 x, and trimmed afterwards, so the
  // mark follows 198 x.
  EXPECT_EQ(r.error().Message(), "ddg returned 403 Forbidden: " + std::string(198, 'x') + "...");
  EXPECT_EQ(requests, 2);

  mode = "challenge";
  EXPECT_EQ(Searcher().Search(Context::Background(), "q", 5).error().Message(),
            "ddg served an anti-bot challenge instead of results");
  mode = "empty";
  EXPECT_EQ(Searcher().Search(Context::Background(), "q", 5).error().Message(), "ddg returned no parseable results");
}

TEST_F(DuckDuckGoSearchTest, RetriesOnceAfterAFailure) {
  // The first request gets the page without results, an error for Search; the second gets the full
  // page.
  mode = "flaky";
  auto r = Searcher().Search(Context::Background(), "q", 3);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->size(), 3u);
  EXPECT_EQ(requests, 2);
}

TEST_F(DuckDuckGoSearchTest, CancelDuringThePauseSendsNoSecondRequest) {
  mode = "empty";
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The 10 s pause is far longer than the canceller needs, so the cancel ends the wait long before
  // a second request would be due.
  auto s = Searcher(10s);
  // Waits for the first request to arrive, so the cancel cannot stop Search before it has sent
  // anything. The init capture gives the lambda its own copy of the structured binding.
  std::thread canceller([&, cancel = cancel] {
    while (requests == 0) std::this_thread::sleep_for(1ms);
    cancel();
  });
  auto r = s.Search(ctx, "q", 3);
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "context canceled");
  EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace nuvra::websearch
