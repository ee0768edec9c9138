/*
 * Asks the backends of the chosen order one at a time and stops at the first non-empty list.
 * Failures are logged in shortened form, and the latest is kept to be returned whole if no backend
 * delivers. An empty list is passed over without a log line.
 */
#include "internal/websearch/searcher.h"

#include "nuvra-shared/base/log.h"

namespace nuvra::websearch {
namespace {

// What a failure line may say: the error's own lead (backend, step and
// status), never the query, a page or a reply body that the rest may carry.
std::string LogSafeText(const Error& err) {
  std::string_view msg = err.Message();
  // Without ": " find gives npos and the whole message is kept; "ddg returned 403 Forbidden: the
  // page" becomes "ddg returned 403 Forbidden".
  std::string lead(msg.substr(0, msg.find(": ")));
  if (lead == msg) return lead;
  // The cut may have dropped the cause, so a time-out or cancellation is named again.
  if (err.IsDeadlineExceeded()) return lead + ": context deadline exceeded";
  if (err.IsCanceled()) return lead + ": context canceled";
  return lead;
}

}  // namespace

MultiSearcher::MultiSearcher(std::vector<std::shared_ptr<const Searcher>> qualityFirst,
                             std::vector<std::shared_ptr<const Searcher>> freeFirst, std::chrono::milliseconds timeout)
    : qualityFirst_(std::move(qualityFirst)), freeFirst_(std::move(freeFirst)), timeout_(timeout) {}

nuvra::Result<SearchOutcome> MultiSearcher::Search(const Context& ctx, std::string_view query, int limit,
                                                   bool freeFirst) const {
  static const log::Logger logger("websearch");
  const auto& order = freeFirst ? freeFirst_ : qualityFirst_;
  if (order.empty()) return Fail(Error("no web search backends configured"));
  std::optional<Error> last;
  for (const auto& backend : order) {
    // A new deadline per turn, so a slow backend does not use up the next one's time.
    auto [callCtx, cancel] = WithTimeout(ctx, timeout_);
    auto results = backend->Search(callCtx, query, limit);
    cancel();
    if (!results) {
      logger.Printf("backend {} failed: {}", backend->Name(), LogSafeText(results.error()));
      // Moved only after the log line has read it.
      last = std::move(results).error();
      continue;
    }
    if (!results->empty()) return SearchOutcome{std::move(*results), backend->Name()};
  }
  // An earlier failure outranks later empty lists.
  if (last) return Fail(std::move(*last));
  return Fail(Error("no results"));
}

std::shared_ptr<const MultiSearcher> NewMultiSearcher(std::shared_ptr<const Searcher> firecrawl,
                                                      std::shared_ptr<const Searcher> tavily,
                                                      std::shared_ptr<const Searcher> duckDuckGo) {
  return std::make_shared<const MultiSearcher>(std::vector{firecrawl, tavily, duckDuckGo},
                                               std::vector{duckDuckGo, firecrawl, tavily});
}

}  // namespace nuvra::websearch
