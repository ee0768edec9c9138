// Web search: the backend interface (Searcher), one search or evidence item
// (Result) and the ordered fallback over the backends (MultiSearcher). One
// MultiSearcher serves the whole process; it and the backends only hold
// settings, key functions and HTTP clients, never change after construction
// and serve concurrent searches without locks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::websearch {

// One search result or evidence item; a plain value, never serialised.
struct Result {
  std::string title;
  std::string url;       // empty for Tavily's summary item
  std::string imageUrl;  // filled only by FetchEvidence
  std::string content;
  double score = 0;
  std::string source;  // "duckduckgo", "tavily", "tavily-answer", "firecrawl"; evidence adds "-page"/"-snippet"
};

class Searcher {
 public:
  virtual ~Searcher() = default;
  // The fixed lower-case name: "duckduckgo", "tavily", "firecrawl".
  virtual std::string Name() const = 0;
  // `limit` 0 or less asks for the backend's default.
  virtual nuvra::Result<std::vector<Result>> Search(const Context& ctx, std::string_view query, int limit) const = 0;
};

// Returns the current API key, empty when none is set; called at every search.
using KeyFunc = std::function<std::string()>;

struct SearchOutcome {
  std::vector<Result> results;
  std::string backend;  // the Name of the backend that answered
};

class MultiSearcher {
 public:
  MultiSearcher(std::vector<std::shared_ptr<const Searcher>> qualityFirst,
                std::vector<std::shared_ptr<const Searcher>> freeFirst,
                std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // Tries the backends of one order one after another, each under its own
  // deadline, and returns the first non-empty list with the backend's name.
  // Fails with the last backend error as that backend gave it, "no results"
  // when every backend answered empty, or "no web search backends
  // configured".
  nuvra::Result<SearchOutcome> Search(const Context& ctx, std::string_view query, int limit, bool freeFirst) const;
  // A copy of the quality-first order.
  std::vector<std::shared_ptr<const Searcher>> Backends() const { return qualityFirst_; }

 private:
  std::vector<std::shared_ptr<const Searcher>> qualityFirst_;
  std::vector<std::shared_ptr<const Searcher>> freeFirst_;
  std::chrono::milliseconds timeout_;
};

// The process's searcher: quality first Firecrawl, Tavily, DuckDuckGo; free
// first DuckDuckGo, Firecrawl, Tavily; 15 seconds per backend call.
std::shared_ptr<const MultiSearcher> NewMultiSearcher(std::shared_ptr<const Searcher> firecrawl,
                                                      std::shared_ptr<const Searcher> tavily,
                                                      std::shared_ptr<const Searcher> duckDuckGo);

}  // namespace nuvra::websearch
