// The backend that needs no key: DuckDuckGo's HTML results page, asked with
// a desktop browser's headers, read for its result blocks, and tried a second
// time after a short pause when the first attempt fails.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/platform/http/client.h"
#include "internal/websearch/searcher.h"

namespace nuvra::websearch {

inline constexpr std::string_view kDuckDuckGoEndpoint = "https://html.duckduckgo.com";

class DuckDuckGoSearcher : public Searcher {
 public:
  // `endpoint`: scheme and host of the results page ("/html/" is added).
  DuckDuckGoSearcher(platform::http::Client client, std::string region, std::string endpoint,
                     std::chrono::milliseconds retryPause = std::chrono::milliseconds(550));

  std::string Name() const override { return "duckduckgo"; }
  // At most 20 results (0 or less asks for 5).
  nuvra::Result<std::vector<Result>> Search(const Context& ctx, std::string_view query, int limit) const override;

 private:
  nuvra::Result<std::vector<Result>> searchOnce(const Context& ctx, std::string_view query, int limit) const;

  platform::http::Client client_;
  std::string region_;
  std::string endpoint_;
  std::chrono::milliseconds retryPause_;
};

// Client with a 12-second time-out, region "mx-es".
std::shared_ptr<DuckDuckGoSearcher> NewDuckDuckGoSearcher(std::string endpoint = std::string(kDuckDuckGoEndpoint));

// The results of one page, at most `limit`, ads and repeated targets left out.
std::vector<Result> ParseDuckDuckGoResults(std::string_view html, int limit);
// A result link made absolute, with the service's redirect links unwrapped;
// empty when a redirect link carries no target.
std::string UnwrapDuckDuckGoRedirect(std::string_view link);

}  // namespace nuvra::websearch
