/*
 * Runs MultiSearcher mostly over fake backends to pin the order of calls, the choice of error and
 * what reaches the log. Each fake answers from fixed values and records how it was called, while
 * LogCapture gathers the log lines. LogCapture has to exist before the search it observes, because
 * it works by replacing the log sink. One test takes the real Firecrawl and Tavily backends
 * without a usable key.
 */
#include "internal/websearch/searcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "internal/websearch/paid_searchers.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::websearch {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A backend with a fixed answer; "wait" blocks until its context ends.
class FakeSearcher : public Searcher {
 public:
  FakeSearcher(std::string name, std::vector<Result> results, std::optional<Error> err = {}, bool wait = false)
      : name_(std::move(name)), results_(std::move(results)), err_(std::move(err)), wait_(wait) {}
  std::string Name() const override { return name_; }
  nuvra::Result<std::vector<Result>> Search(const Context& ctx, std::string_view query, int limit) const override {
    // Counted before any return, so calls includes failed and cancelled searches.
    ++calls;
    lastQuery = std::string(query);
    lastLimit = limit;
    if (wait_) {
      // After Wait the context has ended, so Err holds the reason to pass on, deadline or
      // cancellation.
      ctx.Wait();
      return Fail(std::move(ctx.Err()).error());
    }
    // Checked before the fixed answer, so a fake with results still fails under an ended context.
    if (auto st = ctx.Err(); !st) return Fail(std::move(st).error());
    // The error wins over results given with it, and is copied so that a second search fails the
    // same way.
    if (err_) return Fail(*err_);
    return results_;
  }
  mutable std::atomic<int> calls{0};
  mutable std::string lastQuery;
  mutable int lastLimit = 0;

 private:
  std::string name_;
  std::vector<Result> results_;
  std::optional<Error> err_;
  bool wait_;
};

// Collects log lines for as long as it lives, then puts the earlier sink back. The sink holds a
// pointer to this object, so it is replaced in the destructor body, before the mutex and the lines
// are destroyed.
class LogCapture {
 public:
  LogCapture() {
    previous_ = log::SetSink([this](std::string_view line) {
      std::lock_guard lk(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { log::SetSink(previous_); }
  std::vector<std::string> Lines() {
    std::lock_guard lk(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
  log::Sink previous_;
};

std::vector<Result> One(std::string title) { return {Result{.title = std::move(title), .url = "https://a.example/"}}; }

TEST(MultiSearcherTest, WithoutKeysQualityFirstFallsBackToDuckDuckGo) {
  // A blank key and a missing key function both make their backend fail, so the third one answers.
  auto firecrawl = NewFirecrawlSearcher([] { return std::string("  "); });
  auto tavily = NewTavilySearcher(nullptr);
  auto ddg = std::make_shared<FakeSearcher>("duckduckgo", One("free"));
  auto multi = NewMultiSearcher(firecrawl, tavily, ddg);
  LogCapture logs;
  auto out = multi->Search(Context::Background(), "secret query words", 4, false);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->backend, "duckduckgo");
  EXPECT_EQ(out->results[0].title, "free");
  EXPECT_EQ(ddg->lastQuery, "secret query words");
  EXPECT_EQ(ddg->lastLimit, 4);
  auto lines = logs.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The line break right after the message shows that nothing, such as the query, follows it.
  EXPECT_THAT(lines[0], HasSubstr("[websearch] backend firecrawl failed: web search backend unavailable\n"));
  EXPECT_THAT(lines[1], HasSubstr("[websearch] backend tavily failed: web search backend unavailable\n"));
}

TEST(MultiSearcherTest, OrdersAndLastErrorRules) {
  auto firecrawl = std::make_shared<FakeSearcher>("firecrawl", One("fc"), Error("firecrawl returned 500 Internal Server Error: body text"));
  auto tavily = std::make_shared<FakeSearcher>("tavily", std::vector<Result>{});
  auto ddg = std::make_shared<FakeSearcher>("duckduckgo", One("dd"), Error("ddg returned 403 Forbidden: the page"));
  auto multi = NewMultiSearcher(firecrawl, tavily, ddg);
  LogCapture logs;
  auto out = multi->Search(Context::Background(), "q", 5, false);
  ASSERT_FALSE(out);
  // Tavily's empty list lies between two failures; the later failure is the one returned.
  EXPECT_EQ(out.error().Message(), "ddg returned 403 Forbidden: the page");
  // Bodies stay out of the log; the backend and the status stay in.
  auto lines = logs.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("backend firecrawl failed: firecrawl returned 500 Internal Server Error\n"));
  EXPECT_THAT(lines[1], HasSubstr("backend duckduckgo failed: ddg returned 403 Forbidden\n"));

  // Free first asks DuckDuckGo first, then Firecrawl; Tavily's empty list is not an error.
  auto free = multi->Search(Context::Background(), "q", 5, true);
  ASSERT_FALSE(free);
  // Tavily answers last with an empty list, which leaves Firecrawl's error in place.
  EXPECT_EQ(free.error().Message(), "firecrawl returned 500 Internal Server Error: body text");

  ASSERT_EQ(multi->Backends().size(), 3u);
  EXPECT_EQ(multi->Backends()[0]->Name(), "firecrawl");
}

TEST(MultiSearcherTest, FirstNonEmptyListWinsUnmerged) {
  auto a = std::make_shared<FakeSearcher>("a", std::vector<Result>{});
  auto b = std::make_shared<FakeSearcher>("b", std::vector<Result>{Result{.title = "2"}, Result{.title = "1"}});
  auto c = std::make_shared<FakeSearcher>("c", One("never"));
  MultiSearcher multi({a, b, c}, {c}, 1s);
  auto out = multi.Search(Context::Background(), "q", 0, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->backend, "b");
  ASSERT_EQ(out->results.size(), 2u);
  // The order b gave is kept, neither sorted nor merged with another list.
  EXPECT_EQ(out->results[0].title, "2");
  EXPECT_EQ(c->calls, 0);
}

TEST(MultiSearcherTest, AllEmptyGivesNoResultsWithoutLogging) {
  auto a = std::make_shared<FakeSearcher>("a", std::vector<Result>{});
  auto b = std::make_shared<FakeSearcher>("b", std::vector<Result>{});
  MultiSearcher multi({a, b}, {b, a});
  LogCapture logs;
  auto out = multi.Search(Context::Background(), "q", 3, false);
  ASSERT_FALSE(out);
  // No failure was recorded, so the text is the searcher's own.
  EXPECT_EQ(out.error().Message(), "no results");
  EXPECT_TRUE(logs.Lines().empty());
}

// An empty order fails before the loop, whichever one the flag selects.
TEST(MultiSearcherTest, EmptyOrdersFailAtOnce) {
  MultiSearcher multi({}, {});
  EXPECT_EQ(multi.Search(Context::Background(), "q", 3, false).error().Message(), "no web search backends configured");
  EXPECT_EQ(multi.Search(Context::Background(), "q", 3, true).error().Message(), "no web search backends configured");
  EXPECT_TRUE(multi.Backends().empty());
}

TEST(MultiSearcherTest, EachBackendIsCutOffByItsOwnDeadline) {
  // This one uses up its full second; if both shared one deadline, fast would then find its
  // context ended and fail too.
  auto slow = std::make_shared<FakeSearcher>("slow", std::vector<Result>{}, std::nullopt, true);
  auto fast = std::make_shared<FakeSearcher>("fast", One("ok"));
  // The fast one checks its own deadline, which a loaded machine must not run out before it does.
  MultiSearcher multi({slow, fast}, {}, 1000ms);
  LogCapture logs;
  auto out = multi.Search(Context::Background(), "q", 3, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->backend, "fast");
  EXPECT_THAT(logs.Lines(), ElementsAre(HasSubstr("backend slow failed: context deadline exceeded")));
}

// The search loop does not look at the caller's context itself: each backend gets a context
// derived from the cancelled one, is called once and reports the cancellation. That gives two
// calls, two log lines and b's error as the result.
TEST(MultiSearcherTest, CancelledCallerStillTriesEachBackend) {
  auto a = std::make_shared<FakeSearcher>("a", One("x"));
  auto b = std::make_shared<FakeSearcher>("b", One("y"));
  MultiSearcher multi({a, b}, {});
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  LogCapture logs;
  auto out = multi.Search(ctx, "q", 3, false);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().IsCanceled());
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(logs.Lines().size(), 2u);
}

}  // namespace
}  // namespace nuvra::websearch
