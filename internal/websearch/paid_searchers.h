// The two keyed backends: the Tavily search API (ranked results plus a short
// generated summary) and the Firecrawl search API (results with the Markdown
// text of each page). Neither holds a key: each calls its key function at
// every search and fails with "web search backend unavailable" without one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/platform/http/client.h"
#include "internal/websearch/searcher.h"

namespace nuvra::websearch {

inline constexpr std::string_view kTavilyEndpoint = "https://api.tavily.com";
inline constexpr std::string_view kFirecrawlEndpoint = "https://api.firecrawl.dev";

// The one error of a keyed backend without a key.
Error BackendUnavailable();

class TavilySearcher : public Searcher {
 public:
  // `endpoint`: scheme and host of the API ("/search" is added).
  TavilySearcher(KeyFunc keyFunc, platform::http::Client client, std::string endpoint);
  std::string Name() const override { return "tavily"; }
  // At most 10 results (0 or less asks for 5), a summary item "Resumen" in
  // front when the service sends an answer.
  nuvra::Result<std::vector<Result>> Search(const Context& ctx, std::string_view query, int limit) const override;

 private:
  KeyFunc keyFunc_;
  platform::http::Client client_;
  std::string endpoint_;
};

class FirecrawlSearcher : public Searcher {
 public:
  // `endpoint`: scheme and host of the API ("/v1/search" is added).
  FirecrawlSearcher(KeyFunc keyFunc, platform::http::Client client, std::string endpoint);
  std::string Name() const override { return "firecrawl"; }
  nuvra::Result<std::vector<Result>> Search(const Context& ctx, std::string_view query, int limit) const override;

 private:
  KeyFunc keyFunc_;
  platform::http::Client client_;
  std::string endpoint_;
};

// Clients with total time-outs of 12 (Tavily) and 20 (Firecrawl) seconds.
std::shared_ptr<TavilySearcher> NewTavilySearcher(KeyFunc keyFunc,
                                                  std::string endpoint = std::string(kTavilyEndpoint));
std::shared_ptr<FirecrawlSearcher> NewFirecrawlSearcher(KeyFunc keyFunc,
                                                        std::string endpoint = std::string(kFirecrawlEndpoint));

}  // namespace nuvra::websearch
