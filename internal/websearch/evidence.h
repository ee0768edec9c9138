// Evidence from public pages: FetchEvidence ranks search results by the
// authority of their sites, fetches the best few pages through the
// public-only client, reduces each page to readable text and notes its
// preview image. FormatForPrompt writes evidence items as the block the
// assistant's system prompt carries. No shared state; calls may run
// concurrently, fetches within one call run one after another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/http/client.h"
#include "internal/platform/http/url.h"
#include "internal/websearch/public_url.h"
#include "internal/websearch/searcher.h"

namespace nuvra::websearch {

// At most `pageLimit` items (1 to 3; any other value means 3) in priority
// order. Never fails: a page that cannot be used falls back to its snippet
// (80 characters or more) or is left out.
std::vector<Result> FetchEvidence(const Context& ctx, const std::vector<Result>& results, int pageLimit,
                                  const PublicNetwork& network = {});

// The evidence block for a prompt; empty for an empty list.
std::string FormatForPrompt(const std::vector<Result>& evidence, std::string_view query);

// The steps of FetchEvidence, open for tests and for callers that rank or
// read pages themselves.
namespace evidence {

// 3 for official and academic sites, 1 for other ".org" hosts, else 0.
int SourceAuthority(std::string_view address);
// A stable copy: higher authority first, then higher score.
std::vector<Result> PrioritizeResults(const std::vector<Result>& results);

struct PageData {
  std::string text;
  std::string imageUrl;
};
// Fetches one page (text/html, text/plain or XHTML, at most 1 MiB).
nuvra::Result<PageData> FetchReadablePageData(const Context& ctx, const platform::http::Client& client,
                                              std::string_view address);
// The page's readable text as one line of words, at most 18,000 characters.
nuvra::Result<std::string> ExtractReadableText(std::string_view html);
// The og:image/twitter:image address resolved against the page address, or
// empty.
std::string ExtractPageImage(std::string_view html, const platform::http::URL& page);

}  // namespace evidence
}  // namespace nuvra::websearch
