/*
 * Fetches DuckDuckGo's HTML page for a query and reads the result links out of it. Search bounds
 * the limit, rejects a blank query and calls searchOnce up to twice; searchOnce sends the request
 * and turns a bad status, a challenge page or an empty list into an error. ParseDuckDuckGoResults
 * walks the tree, unwrapping a block's link before it is filtered and compared with those already
 * taken. The set of seen addresses belongs to a single parse, so nothing carries over between
 * pages or attempts.
 */
#include "internal/websearch/duckduckgo.h"

#include <set>

#include "internal/platform/http/url.h"
#include "internal/websearch/html_tree.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::websearch {
namespace {

namespace http = platform::http;

constexpr std::string_view kDomain = "duckduckgo.com";
constexpr std::string_view kRedirectMarker = "duckduckgo.com/l/?";
constexpr size_t kMaxBody = 2 * 1024 * 1024;

// Invalid bytes are repaired before counting, and the cut falls between characters. The mark comes
// on top of n, so n = 200 can give 203 characters.
std::string CutRunes(std::string_view s, size_t n) {
  std::string valid = text::ToValidUTF8(s);
  if (text::RuneCount(valid) <= n) return valid;
  return std::string(text::FirstRunes(valid, n)) + "...";
}

bool IsSkippableURL(std::string_view address) {
  std::string lower = text::ToLower(address);
  std::string_view bare = lower;
  if (text::HasPrefix(bare, "https:")) bare.remove_prefix(6);
  else if (text::HasPrefix(bare, "http:")) bare.remove_prefix(5);
  if (text::HasPrefix(bare, "//")) bare.remove_prefix(2);
  if (text::HasPrefix(bare, kDomain)) return true;
  for (std::string_view p : {"javascript:", "mailto:", "#", "about:"})
    if (text::HasPrefix(lower, p)) return true;
  return false;
}

bool IsAntiBotChallenge(std::string_view body) {
  return body.find("anomaly.js") != std::string_view::npos || body.find("challenge-form") != std::string_view::npos;
}

// The order matters: the skip test runs on the unwrapped address, since a redirect link itself
// sits on duckduckgo.com and would be dropped.
std::optional<Result> parseDDGResultBlock(const GumboNode* block) {
  if (html::HasClass(block, "result--ad") || html::HasClass(block, "result--sponsored")) return std::nullopt;
  const GumboNode* link = html::FirstElementByClass(block, "result__a");
  if (!link) return std::nullopt;
  const GumboAttribute* href = html::Attribute(link, "href");
  std::string address = UnwrapDuckDuckGoRedirect(href ? href->value : "");
  if (address.empty() || IsSkippableURL(address)) return std::nullopt;
  Result r;
  r.title = html::CollapseSpace(html::TextContent(link));
  // Has to stay above the move of address into r.url.
  if (r.title.empty()) r.title = address;
  r.content = html::CollapseSpace(html::TextContent(html::FirstElementByClass(block, "result__snippet")));
  r.url = std::move(address);
  r.source = "duckduckgo";
  return r;
}

// Depth-first walk; false once the list is full.
bool walk(const GumboNode* n, size_t limit, std::vector<Result>& out, std::set<std::string>& seen) {
  if (out.size() >= limit) return false;
  // A result block is read as a whole and not searched for further blocks inside it. The first
  // block with a given address wins; insert reports a repeat and the later one is dropped.
  if (html::IsElement(n) && n->v.element.tag == GUMBO_TAG_DIV && html::HasClass(n, "result")) {
    if (auto r = parseDDGResultBlock(n); r && seen.insert(r->url).second) out.push_back(std::move(*r));
    return out.size() < limit;
  }
  if (const GumboVector* kids = html::Children(n))
    for (unsigned i = 0; i < kids->length; ++i)
      if (!walk(static_cast<const GumboNode*>(kids->data[i]), limit, out, seen)) return false;
  return true;
}

}  // namespace

std::string UnwrapDuckDuckGoRedirect(std::string_view link) {
  std::string u;
  // Links that already carry a web scheme stay as they are, so no
  // "https://http://…" can arise.
  if (text::HasPrefix(link, "//") || text::HasPrefix(text::ToLower(link.substr(0, 8)), "https://") ||
      text::HasPrefix(text::ToLower(link.substr(0, 7)), "http://")) {
    u = link;
  } else {
    std::string_view rest = link;
    if (text::HasPrefix(rest, "https:")) rest.remove_prefix(6);
    u = "https://" + std::string(rest);
  }
  if (u.find(kRedirectMarker) == std::string::npos) return u;
  auto parsed = http::ParseURL(u);
  if (!parsed) return "";
  std::string target = http::QueryFirst(http::ParseQuery(parsed->rawQuery), "uddg");
  if (target.empty()) return "";
  // ParseQuery has decoded the value once, but it can be encoded twice: "https%253A" is "https%3A"
  // by now and "https:" after this step. If the second decoding fails, as on "100%", the first
  // value is kept.
  auto twice = http::QueryUnescape(target);
  return twice ? *twice : target;
}

std::vector<Result> ParseDuckDuckGoResults(std::string_view page, int limit) {
  std::vector<Result> out;
  // Must precede the casts below: a negative limit would turn into a huge size_t.
  if (limit <= 0) return out;
  html::Document doc(page);
  std::set<std::string> seen;
  out.reserve(static_cast<size_t>(limit));
  walk(doc.Root(), static_cast<size_t>(limit), out, seen);
  return out;
}

DuckDuckGoSearcher::DuckDuckGoSearcher(http::Client client, std::string region, std::string endpoint,
                                       std::chrono::milliseconds retryPause)
    : client_(std::move(client)), region_(std::move(region)), endpoint_(std::move(endpoint)), retryPause_(retryPause) {}

nuvra::Result<std::vector<Result>> DuckDuckGoSearcher::Search(const Context& ctx, std::string_view query,
                                                               int limit) const {
  if (limit <= 0) limit = 5;
  if (limit > 20) limit = 20;
  if (text::TrimSpace(query).empty()) return Fail(Error("empty query"));
  auto first = searchOnce(ctx, query, limit);
  if (first) return first;
  // WaitFor returns true when the context ends during the pause; its error then replaces that of
  // the first attempt. After a full pause the second attempt's outcome is returned, whatever it
  // is.
  if (ctx.WaitFor(retryPause_)) return Fail(std::move(ctx.Err()).error());
  return searchOnce(ctx, query, limit);
}

nuvra::Result<std::vector<Result>> DuckDuckGoSearcher::searchOnce(const Context& ctx, std::string_view query,
                                                                   int limit) const {
  http::QueryValues form{{"kl", {region_}}, {"q", {std::string(query)}}};
  std::string address = endpoint_ + "/html/?" + http::EncodeQuery(form);
  auto base = http::ParseURL(endpoint_);
  if (!base) return Fail(Error::Wrap("ddg request", std::move(base).error()));
  http::Headers headers = {
      {"User-Agent",
       "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/123.0 "
       "Safari/537.36"},
      {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"},
      {"Accept-Language", "es-MX,es;q=0.9,en;q=0.8"},
      {"Referer", "https://" + base->host + "/"},
      {"Sec-Fetch-Mode", "navigate"},
      {"Sec-Fetch-Site", "same-origin"},
      {"Sec-Fetch-Dest", "document"},
      {"DNT", "1"},
  };
  auto resp = client_.Get(ctx, address, std::move(headers));
  if (!resp) return Fail(Error::Wrap("ddg http", std::move(resp).error()));
  // Read before the status is checked because the error message quotes the start of the body.
  auto body = http::ReadAtMost((*resp)->Body(), kMaxBody);
  if (!body) return Fail(Error::Wrap("ddg read", std::move(body).error()));
  if ((*resp)->statusCode != 200)
    return Fail(Errorf("ddg returned {}: {}", (*resp)->status, text::TrimSpace(CutRunes(*body, 200))));
  // Checked ahead of parsing, as a challenge page may hold result blocks too.
  if (IsAntiBotChallenge(*body)) return Fail(Error("ddg served an anti-bot challenge instead of results"));
  auto results = ParseDuckDuckGoResults(*body, limit);
  // An empty list counts as a failure, which makes Search try again; a query without hits
  // therefore also ends in this error.
  if (results.empty()) return Fail(Error("ddg returned no parseable results"));
  return results;
}

std::shared_ptr<DuckDuckGoSearcher> NewDuckDuckGoSearcher(std::string endpoint) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(12);
  return std::make_shared<DuckDuckGoSearcher>(http::Client(std::move(options)), "mx-es", std::move(endpoint));
}

}  // namespace nuvra::websearch
