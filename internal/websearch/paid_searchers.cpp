/*
 * Sends a query to one of two keyed search services and turns the JSON reply into a list of
 * Result. Both Search methods follow the same path: startSearch settles key, query and count, a
 * request struct is marshalled and posted, a status other than 200 becomes an error with the start
 * of the body, and the reply is decoded and trimmed. The JsonFields templates tie each struct to
 * its JSON names. The factory functions at the end build the clients with a time-out and the
 * redirect rule; a searcher constructed directly uses whatever client it is given.
 */
#include "internal/websearch/paid_searchers.h"

#include "internal/platform/http/url.h"

#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::websearch {
namespace {

namespace http = platform::http;

// Search fills this with designated initializers, which must follow the order of declaration, so
// moving a member means moving its initializer too.
struct tavilyRequest {
  std::string APIKey, Query;
  int64_t MaxResults = 0;
  std::string SearchDepth;
  bool IncludeAnswer = false, IncludeRawContent = false;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    // Tavily takes the key inside the body, not in a header, so the marshalled text is itself a
    // secret. The order of these calls is the order of the keys in the body.
    v("api_key", s.APIKey);
    v("query", s.Query);
    v("max_results", s.MaxResults);
    // Left out when empty; Search sets "advanced", so it is sent.
    v("search_depth", s.SearchDepth, json::kOmitEmpty);
    v("include_answer", s.IncludeAnswer);
    v("include_raw_content", s.IncludeRawContent);
  }
};

struct tavilyResult {
  std::string title, url, content;
  double score = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("title", s.title);
    v("url", s.url);
    v("content", s.content);
    v("score", s.score);
  }
};

struct tavilyResponse {
  std::vector<tavilyResult> Results;
  std::string Answer;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("results", s.Results);
    v("answer", s.Answer);
  }
};

struct firecrawlScrapeOptions {
  std::vector<std::string> Formats;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("formats", s.Formats);
  }
};

struct firecrawlRequest {
  // Has no key member: Firecrawl gets the key in the Authorization header.
  std::string Query;
  int64_t Limit = 0;
  firecrawlScrapeOptions ScrapeOptions;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("query", s.Query);
    v("limit", s.Limit);
    v("scrapeOptions", s.ScrapeOptions);
  }
};

struct firecrawlEntry {
  std::string url, title, description, markdown;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("url", s.url);
    v("title", s.title);
    v("description", s.description);
    v("markdown", s.markdown);
  }
};

struct firecrawlResponse {
  // Starts as false, so a reply without "success" is treated as a failure.
  bool Success = false;
  std::vector<firecrawlEntry> Data;
  std::string Error;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("success", s.Success);
    v("data", s.Data);
    v("error", s.Error);
  }
};

// The common start of both searches: the key, the query check and the count.
nuvra::Result<std::string> startSearch(const KeyFunc& keyFunc, std::string_view query, int& limit) {
  // A null key function counts as no key, and so does a key of blanks only.
  std::string key = keyFunc ? std::string(text::TrimSpace(keyFunc())) : std::string();
  // The key is checked before the query, so a search lacking both reports the backend as
  // unavailable.
  if (key.empty()) return Fail(BackendUnavailable());
  if (text::TrimSpace(query).empty()) return Fail(Error("empty query"));
  // limit is a reference, so the caller's own variable is adjusted before it goes into the
  // request: 0 becomes 5, 25 becomes 10, and 3 stays.
  if (limit <= 0) limit = 5;
  if (limit > 10) limit = 10;
  return key;
}

nuvra::Result<std::string> readErrorBody(http::Response& resp) {
  // The cut comes before the trimming, so leading blanks use up part of the 1024 bytes. If the
  // read fails, Search returns that error and the status is not reported.
  NUVRA_TRY(std::string body, http::ReadAtMost(resp.Body(), 1024));
  return std::string(text::TrimSpace(body));
}

std::string trimmed(std::string_view s) { return std::string(text::TrimSpace(s)); }

}  // namespace

// Callers can recognise this error by the code "websearch.unavailable" instead of comparing the
// message.
Error BackendUnavailable() { return Error("web search backend unavailable", Error::Kind::kPlain, "websearch.unavailable"); }

TavilySearcher::TavilySearcher(KeyFunc keyFunc, http::Client client, std::string endpoint)
    : keyFunc_(std::move(keyFunc)), client_(std::move(client)), endpoint_(std::move(endpoint)) {}

nuvra::Result<std::vector<Result>> TavilySearcher::Search(const Context& ctx, std::string_view query, int limit) const {
  NUVRA_TRY(std::string key, startSearch(keyFunc_, query, limit));
  tavilyRequest req{.APIKey = key,
                    .Query = std::string(query),
                    .MaxResults = limit,
                    .SearchDepth = "advanced",
                    .IncludeAnswer = true,
                    .IncludeRawContent = false};
  NUVRA_TRY(std::string body, json::Marshal(req));
  auto resp = client_.Post(ctx, endpoint_ + "/search", std::move(body),
                           {{"Content-Type", "application/json"}, {"Accept", "application/json"}});
  if (!resp) return Fail(Error::Wrap("tavily http", std::move(resp).error()));
  if ((*resp)->statusCode != 200) {
    NUVRA_TRY(std::string text, readErrorBody(**resp));
    return Fail(Errorf("tavily returned {}: {}", (*resp)->status, text));
  }
  // A failed read and malformed JSON both carry the "tavily decode" prefix; "tavily http" means
  // that no response was obtained.
  auto raw = http::ReadAll((*resp)->Body());
  if (!raw) return Fail(Error::Wrap("tavily decode", std::move(raw).error()));
  auto decoded = json::Unmarshal<tavilyResponse>(*raw);
  if (!decoded) return Fail(Error::Wrap("tavily decode", std::move(decoded).error()));
  std::vector<Result> out;
  // One extra place for the summary item, which is pushed first so that it stays in front of the
  // ranked results.
  out.reserve(decoded->Results.size() + 1);
  // A blank answer adds no item. The summary has no URL, so readers of the list must cope with an
  // empty one.
  if (std::string answer = trimmed(decoded->Answer); !answer.empty())
    out.push_back(Result{.title = "Resumen", .content = std::move(answer), .score = 1, .source = "tavily-answer"});
  for (auto& r : decoded->Results)
    out.push_back(Result{.title = trimmed(r.title),
                         .url = trimmed(r.url),
                         .content = trimmed(r.content),
                         .score = r.score,
                         .source = "tavily"});
  return out;
}

FirecrawlSearcher::FirecrawlSearcher(KeyFunc keyFunc, http::Client client, std::string endpoint)
    : keyFunc_(std::move(keyFunc)), client_(std::move(client)), endpoint_(std::move(endpoint)) {}

nuvra::Result<std::vector<Result>> FirecrawlSearcher::Search(const Context& ctx, std::string_view query,
                                                             int limit) const {
  NUVRA_TRY(std::string key, startSearch(keyFunc_, query, limit));
  firecrawlRequest req{.Query = std::string(query), .Limit = limit, .ScrapeOptions = {.Formats = {"markdown"}}};
  NUVRA_TRY(std::string body, json::Marshal(req));
  auto resp = client_.Post(ctx, endpoint_ + "/v1/search", std::move(body),
                           {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + key}});
  if (!resp) return Fail(Error::Wrap("firecrawl http", std::move(resp).error()));
  if ((*resp)->statusCode != 200) {
    NUVRA_TRY(std::string text, readErrorBody(**resp));
    return Fail(Errorf("firecrawl returned {}: {}", (*resp)->status, text));
  }
  auto raw = http::ReadAll((*resp)->Body());
  if (!raw) return Fail(Error::Wrap("firecrawl decode", std::move(raw).error()));
  auto decoded = json::Unmarshal<firecrawlResponse>(*raw);
  if (!decoded) return Fail(Error::Wrap("firecrawl decode", std::move(decoded).error()));
  // A reply with status 200 can still report failure in its body. The service's own message is
  // passed on when there is one, otherwise a fixed text.
  if (!decoded->Success) {
    if (!decoded->Error.empty()) return Fail(Errorf("firecrawl error: {}", decoded->Error));
    return Fail(Error("firecrawl request was not successful"));
  }
  std::vector<Result> out;
  out.reserve(decoded->Data.size());
  for (auto& d : decoded->Data) {
    // Page text is preferred. Testing it after trimming lets markdown of "   " fall back to the
    // description.
    std::string content = trimmed(d.markdown);
    if (content.empty()) content = trimmed(d.description);
    // No score is set, because firecrawlEntry has none; the entries keep the order of the reply.
    out.push_back(Result{.title = trimmed(d.title), .url = trimmed(d.url), .content = std::move(content),
                         .source = "firecrawl"});
  }
  return out;
}

// The request body carries the API key: never resend it to another host.
http::RedirectPolicy SameHostOnly() {
  return [](const http::Request& next, const std::vector<http::Request>& via) -> Status {
    auto to = http::ParseURL(next.url);
    // via.front() is the first request, so each hop is compared with where the search began, not
    // with the hop before it.
    auto from = via.empty() ? to : http::ParseURL(via.front().url);
    // A URL that does not parse is refused like a change of scheme or host. A redirect response
    // that comes back to Search is not a 200 and so ends as an error.
    if (!to || !from || to->scheme != from->scheme || to->host != from->host) return Fail(http::UseLastResponse());
    if (via.size() >= 10) return Fail(Error("stopped after 10 redirects"));
    return Ok();
  };
}

std::shared_ptr<TavilySearcher> NewTavilySearcher(KeyFunc keyFunc, std::string endpoint) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(12);
  options.redirect = SameHostOnly();
  return std::make_shared<TavilySearcher>(std::move(keyFunc), http::Client(std::move(options)), std::move(endpoint));
}

std::shared_ptr<FirecrawlSearcher> NewFirecrawlSearcher(KeyFunc keyFunc, std::string endpoint) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  options.redirect = SameHostOnly();
  return std::make_shared<FirecrawlSearcher>(std::move(keyFunc), http::Client(std::move(options)),
                                             std::move(endpoint));
}

}  // namespace nuvra::websearch
