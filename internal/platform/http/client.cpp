/*
 * Makes HTTP requests over libcurl and returns responses whose bodies are streamed. Client::Do
 * parses the URL, runs one Transfer per hop and follows redirects itself. A Transfer has to be
 * started before it is read: Start pumps until the headers are in, and Read pumps again when its
 * buffer is empty. Pump checks cancellation and the time limits, and the curl callbacks that run
 * inside it pass data on through the buffer and the state flags. When a dialler check is set,
 * names are resolved first and connections are held to the checked addresses.
 */
#include "internal/platform/http/client.h"

#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::platform::http {
namespace {

using SteadyClock = std::chrono::steady_clock;
// Do recognises the error of UseLastResponse by this tag, not by its message.
constexpr std::string_view kUseLastResponseTag = "http.use-last-response";

void GlobalInit() {
  // Transfers may start on several threads at once; call_once lets one do the set-up while the
  // others wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Go's url.Error form: `Get "http://host/": reason`.
std::string Operation(const Request& r) {
  // Only the first letter ends up in upper case: "POST" gives Post, and an empty method gives Get.
  std::string m = text::ToLower(r.method.empty() ? "GET" : r.method);
  if (!m.empty()) m[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(m[0])));
  return fmt::format("{} {}", m, text::Quote(r.url));
}

struct UrlParts {
  std::string scheme, host, port;
};

Result<UrlParts> ParseUrl(const std::string& url) {
  CURLU* u = curl_url();
  UrlParts parts;
  // No flag asks curl to guess a scheme, so text such as example.com/x fails here.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(u);
    return Fail(Errorf("parse {}: {}", text::Quote(url), curl_url_strerror(rc)));
  }
  // A part the URL does not have leaves its string empty. The port is asked for with the scheme's
  // default, so https without a port gives 443.
  auto get = [&](CURLUPart part, std::string& out, unsigned flags) {
    char* v = nullptr;
    if (curl_url_get(u, part, &v, flags) == CURLUE_OK && v) out = v;
    curl_free(v);
  };
  get(CURLUPART_SCHEME, parts.scheme, 0);
  get(CURLUPART_HOST, parts.host, 0);
  get(CURLUPART_PORT, parts.port, CURLU_DEFAULT_PORT);
  curl_url_cleanup(u);
  parts.scheme = text::ToLower(parts.scheme);
  if (parts.scheme != "http" && parts.scheme != "https")
    return Fail(Errorf("unsupported protocol scheme {}", text::Quote(parts.scheme)));
  // curl returns an IPv6 host as [::1]; IPAddress::Parse and the lookup need it without brackets.
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  if (parts.host.empty()) return Fail(Error("no Host in request URL"));
  return parts;
}

// 30000 ms reads as "30s", while 1500 ms stays "1500ms" so that no fraction is lost.
std::string FormatMillis(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

// Lets a context callback wake the transfer's poll without racing its end.
struct Waker {
  // Held while waking and while the destructor clears `multi`, so a late Wake finds null instead
  // of a handle that has been cleaned up.
  std::mutex mu;
  CURLM* multi = nullptr;
  void Wake() {
    std::lock_guard lk(mu);
    if (multi) curl_multi_wakeup(multi);
  }
};

// One request and its response, which is also the reader of its own body. curl holds pointers to
// this object and to its members, so it has to stay at one address while the handles live.
class Transfer final : public Response, public Reader {
 public:
  Transfer(const ClientOptions& options, const Context& ctx, Request request)
      : options_(options), ctx_(ctx), request_(std::move(request)) {}

  ~Transfer() override {
    // The order matters: first no new wake-ups, then no use of the multi handle by one still
    // running, then the easy handle leaves the multi before either is cleaned up. The lists go
    // last because curl uses them without copying.
    sub_.Reset();
    {
      std::lock_guard lk(waker_->mu);
      waker_->multi = nullptr;
    }
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_slist_free_all(headerList_);
    curl_slist_free_all(resolveList_);
  }

  const Request& request() const { return request_; }

  // Starts the transfer and waits for the response headers.
  Status Start(const UrlParts& parts) {
    GlobalInit();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return Fail(Error("http client: cannot allocate a transfer"));
    NUVRA_CHECK(Configure(parts));
    curl_multi_add_handle(multi_, easy_);
    waker_->multi = multi_;
    // The callback holds the shared Waker and not the Transfer, so it stays valid even if it runs
    // while the Transfer is going away.
    auto waker = waker_;
    sub_ = ctx_.OnDone([waker] { waker->Wake(); });
    // Both limits count from here, after Configure, so the lookup done for a dialler check is not
    // part of them.
    start_ = lastActivity_ = Now();
    while (!headersDone_ && !finished_) NUVRA_CHECK(Pump());
    // A failure seen in the same round as the headers is reported here, and the caller gets no
    // response.
    if (finished_ && result_ != CURLE_OK) return Fail(TransferError());
    if (!headersDone_) return Fail(Error("server closed the connection without a response", ErrorCode::kUnavailable));
    FinishHeaders();
    return Ok();
  }

  Reader& Body() override { return *this; }

  // Hands out buffered bytes first and pumps only when none are left. A transfer error therefore
  // shows up after the data that came before it, and 0 for a non-zero n means the body has ended.
  Result<size_t> Read(char* dst, size_t n) override {
    if (n == 0) return size_t{0};
    while (bufPos_ >= buf_.size()) {
      buf_.clear();
      bufPos_ = 0;
      if (finished_) {
        if (result_ != CURLE_OK) return Fail(TransferError());
        return size_t{0};
      }
      // Without this flag Pump would return at once after the headers, and this loop would spin
      // instead of waiting for data.
      inBody_ = true;
      NUVRA_CHECK(Pump());
    }
    size_t k = std::min(n, buf_.size() - bufPos_);
    std::memcpy(dst, buf_.data() + bufPos_, k);
    bufPos_ += k;
    return k;
  }

 private:
  Status Configure(const UrlParts& parts) {
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy string also stops curl from taking a proxy from the environment variables.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    // Do follows redirects itself, so that each hop passes through the redirect policy and the
    // dialler check.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    if (options_.connectTimeout.count() > 0)
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    if (options_.tcpKeepAlive.count() > 0) {
      curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
      curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options_.tcpKeepAlive.count()));
      curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, static_cast<long>(options_.tcpKeepAlive.count()));
    }
    bool hasAccept = false;
    for (const auto& [name, value] : request_.headers) {
      if (text::EqualFold(name, "Accept")) hasAccept = true;
      // curl sends a header with an empty value only when it is written as "Name;". Written as
      // "Name:" it would remove the header.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    // Without a value this removes the Accept header that curl would add by itself.
    if (!hasAccept) headerList_ = curl_slist_append(headerList_, "Accept:");
    // Stops curl from announcing a larger body with Expect: 100-continue and waiting for the
    // server's answer.
    headerList_ = curl_slist_append(headerList_, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);

    std::string method = text::ToUpper(request_.method.empty() ? "GET" : request_.method);
    // A GET with a body takes the last branch, where CUSTOMREQUEST puts the method name back. The
    // body of a HEAD request is not sent.
    if (method == "GET" && request_.body.empty()) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      // curl keeps this pointer without copying, so the body has to stay unchanged in request_
      // until the transfer is over. The explicit size lets it contain zero bytes.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, request_.body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
      if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Resolve, check, then pin. The check sees the full list of addresses before any connection is
    // made, and an address written literally in the URL goes through it without a lookup.
    if (options_.dialer.check) {
      std::vector<IPAddress> addrs;
      if (auto literal = IPAddress::Parse(parts.host)) {
        addrs.push_back(*literal);
      } else {
        auto resolved = options_.dialer.resolve ? options_.dialer.resolve(ctx_, parts.host)
                                                : SystemResolve(ctx_, parts.host);
        if (!resolved) return Fail(std::move(resolved).error());
        addrs = std::move(*resolved);
        if (addrs.empty()) return Fail(Error(fmt::format("lookup {}: no such host", parts.host), ErrorCode::kUnavailable));
      }
      NUVRA_CHECK(options_.dialer.check(parts.host, addrs));
      std::string pin = parts.host + ":" + parts.port + ":";
      for (size_t i = 0; i < addrs.size(); ++i) {
        if (i) pin += ",";
        pin += addrs[i].v6 ? "[" + addrs[i].ToString() + "]" : addrs[i].ToString();
      }
      resolveList_ = curl_slist_append(resolveList_, pin.c_str());
      curl_easy_setopt(e, CURLOPT_RESOLVE, resolveList_);
      allowed_ = std::move(addrs);
      curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
      curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    }
    return Ok();
  }

  // Refuses any connection to an address the check did not see.
  static curl_socket_t OnOpenSocket(void* self, curlsocktype, struct curl_sockaddr* a) {
    auto* t = static_cast<Transfer*>(self);
    IPAddress ip;
    if (a->family == AF_INET) {
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in*>(&a->addr)->sin_addr, 4);
    } else if (a->family == AF_INET6) {
      ip.v6 = true;
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in6*>(&a->addr)->sin6_addr, 16);
    } else {
      return CURL_SOCKET_BAD;
    }
    bool ok = std::any_of(t->allowed_.begin(), t->allowed_.end(),
                          [&](const IPAddress& x) { return x.Unmapped() == ip.Unmapped(); });
    if (!ok) return CURL_SOCKET_BAD;
    // Close-on-exec: a program we start never holds our connections.
    return socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    // Bytes collect here until Read takes them. Returning any count other than the one received
    // would make curl abort the transfer.
    t->buf_.append(data, size * n);
    t->headersDone_ = true;
    t->lastActivity_ = t->Now();
    return size * n;
  }

  // curl calls this once for each complete header line, including the status line and the blank
  // line that ends a block.
  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    t->lastActivity_ = t->Now();
    // A new status line starts a new block, so headers of an interim response such as 100 are
    // dropped. "HTTP/1.1 404 Not Found" gives 404 and "Not Found"; "HTTP/2 200" has no second
    // space and leaves the reason empty.
    if (text::HasPrefix(line, "HTTP/")) {
      t->headers.clear();
      t->reason_.clear();
      auto rest = text::TrimSpace(line);
      auto sp = rest.find(' ');
      if (sp != std::string_view::npos) {
        rest.remove_prefix(sp + 1);
        auto sp2 = rest.find(' ');
        std::string_view code = sp2 == std::string_view::npos ? rest : rest.substr(0, sp2);
        t->statusCode = std::atoi(std::string(code).c_str());
        if (sp2 != std::string_view::npos) t->reason_ = std::string(text::TrimSpace(rest.substr(sp2 + 1)));
      }
      return size * n;
    }
    if (text::TrimSpace(line).empty()) {
      // The blank line after an interim 1xx block does not count, because the final response is
      // still to come.
      if (t->statusCode >= 200) t->headersDone_ = true;
      return size * n;
    }
    auto colon = line.find(':');
    // The first colon splits the line, so a value such as a URL keeps its own colons.
    if (colon != std::string_view::npos)
      t->headers.emplace_back(std::string(text::TrimSpace(line.substr(0, colon))),
                              std::string(text::TrimSpace(line.substr(colon + 1))));
    return size * n;
  }

  void FinishHeaders() {
    std::string_view known = StatusText(statusCode);
    status = fmt::format("{} {}", statusCode, reason_.empty() ? known : std::string_view(reason_));
    char* eff = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) url = eff;
    else url = request_.url;
    auto cl = HeaderValue(headers, "Content-Length");
    if (!cl.empty()) {
      char* end = nullptr;
      std::string s(cl);
      // The whole value has to be a number that is not negative; for anything else contentLength
      // is left as it was.
      long long v = std::strtoll(s.c_str(), &end, 10);
      if (end && *end == 0 && v >= 0) contentLength = v;
    }
  }

  Error TransferError() const {
    // The error buffer has the more exact message, but curl may leave it empty; then the general
    // text for the code is used.
    std::string msg = errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(result_));
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
    return Error(msg, TransferCode(result_));
  }

  // A service that cannot be reached, or a secure link that cannot be made
  // with it, is unavailable; what it sends back is its own matter.
  static ErrorCode TransferCode(CURLcode result) {
    switch (result) {
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING: return ErrorCode::kUnavailable;
      // The overall and idle limits are kept by Pump with errors of its own, so this code comes
      // from a limit inside curl, such as the connect timeout.
      case CURLE_OPERATION_TIMEDOUT: return ErrorCode::kDeadline;
      default: return ErrorCode::kNone;
    }
  }

  SteadyClock::time_point Now() const { return options_.now ? options_.now() : SteadyClock::now(); }

  // With timeoutAsIdle the overall timeout becomes an idle limit and the shorter non-zero one
  // applies. A timeout of 30s with idle 60s or 0 gives 30s; with idle 10s it gives 10s. A result
  // of 0 means no idle limit.
  std::chrono::milliseconds IdleLimit() const {
    auto idle = options_.idleTimeout;
    if (request_.timeoutAsIdle && options_.timeout.count() > 0 &&
        (idle.count() == 0 || options_.timeout < idle))
      idle = options_.timeout;
    return idle;
  }

  // One round of the transfer: moves bytes, then waits for the socket, the
  // context or the nearest time limit.
  Status Pump() {
    // A cancelled context wakes the poll below, and the next round ends here with the context's
    // error.
    if (auto err = ctx_.Err(); !err) return Fail(std::move(err).error());
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    // The multi handle holds just this one transfer, so a DONE message is always its own.
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg == CURLMSG_DONE) {
        finished_ = true;
        result_ = m->data.result;
      }
    }
    // Returns without waiting when the caller has something to act on: the end, the finished
    // headers, or unread bytes.
    if (finished_ || (headersDone_ && !inBody_) || bufPos_ < buf_.size()) return Ok();

    auto now = Now();
    // The wait is at most one second, so the context and the clock are looked at again even when
    // nothing happens on the socket.
    auto wait = std::chrono::milliseconds(1000);
    if (options_.timeout.count() > 0 && !request_.timeoutAsIdle) {
      // Runs from the start of the transfer through the body, so time the caller spends between
      // reads counts too.
      auto left = start_ + options_.timeout - now;
      if (left <= SteadyClock::duration::zero())
        return Fail(Error(inBody_ ? "context deadline exceeded (Client.Timeout exceeded while reading body)"
                                  : "context deadline exceeded (Client.Timeout exceeded while awaiting headers)",
                          Error::Kind::kDeadlineExceeded));
      // Rounding up matters: 0.4 ms cut down to 0 would skip the poll and make the callers' loops
      // spin until the limit.
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    if (auto idle = IdleLimit(); idle.count() > 0) {
      // curl_multi_perform has already run in this round, so data that arrived while the caller
      // was busy has renewed lastActivity_ before this test.
      auto left = lastActivity_ + idle - now;
      if (left <= SteadyClock::duration::zero())
        return Fail(Error(fmt::format("context deadline exceeded (no data received for {})", FormatMillis(idle)),
                          Error::Kind::kDeadlineExceeded));
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    // Returns early on socket activity or on curl_multi_wakeup, which is how a context that ends
    // cuts the wait short.
    if (wait.count() > 0) curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    return Ok();
  }

  ClientOptions options_;  // a copy: the body may outlive the client
  Context ctx_;
  Request request_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_slist* resolveList_ = nullptr;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  ContextSubscription sub_;
  std::vector<IPAddress> allowed_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string reason_;
  std::string buf_;
  // Bytes of buf_ before this position have been read; the buffer is cleared once all of them
  // have.
  size_t bufPos_ = 0;
  bool headersDone_ = false;
  bool inBody_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  SteadyClock::time_point start_, lastActivity_;
};

bool IsRedirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

Status DefaultRedirectPolicy(const Request&, const std::vector<Request>& via) {
  // `via` holds the requests already sent, so ten are made and the redirect answering the tenth is
  // refused.
  if (via.size() >= 10) return Fail(Error("stopped after 10 redirects"));
  return Ok();
}

}  // namespace

// Returns the first match, ignoring case. The view points into `headers` and is valid only while
// they are unchanged; a missing header and an empty one look the same.
std::string_view HeaderValue(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (text::EqualFold(k, name)) return v;
  return {};
}

// A redirect policy returns this to make Do hand over the redirect response itself instead of
// following it or failing.
Error UseLastResponse() { return Error("use last response", Error::Kind::kPlain, std::string(kUseLastResponseTag)); }

std::string_view StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

Result<std::vector<IPAddress>> SystemResolve(const Context& ctx, std::string_view host) {
  // Shared by the lookup thread, the context callback and the waiting caller; the last to let go
  // frees it. The caller can therefore leave while getaddrinfo is still running.
  struct Lookup {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Result<std::vector<IPAddress>> result = std::vector<IPAddress>{};
  };
  auto lookup = std::make_shared<Lookup>();
  // The detached thread may outlive the caller's text, so it works on its own copy.
  std::string name(host);
  // getaddrinfo cannot be interrupted: run it aside and stop waiting when the
  // context ends.
  std::thread([lookup, name] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    Result<std::vector<IPAddress>> out = std::vector<IPAddress>{};
    if (rc != 0) {
      out = Fail(Error(fmt::format("lookup {}: {}", name, gai_strerror(rc)), ErrorCode::kUnavailable));
    } else {
      for (addrinfo* a = res; a; a = a->ai_next) {
        IPAddress ip;
        if (a->ai_family == AF_INET) {
          std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
          ip.v6 = true;
          std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
        } else {
          continue;
        }
        // Keeps the resolver's order and drops repeats, so the check sees each address once.
        if (std::find(out->begin(), out->end(), ip) == out->end()) out->push_back(ip);
      }
      freeaddrinfo(res);
    }
    std::lock_guard lk(lookup->mu);
    lookup->result = std::move(out);
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  auto sub = ctx.OnDone([lookup] {
    // Taking the lock keeps the notification from falling between the waiter's test of the
    // condition and its sleep, where it would be lost.
    std::lock_guard lk(lookup->mu);
    lookup->cv.notify_all();
  });
  std::unique_lock lk(lookup->mu);
  lookup->cv.wait(lk, [&] { return lookup->done || ctx.Done(); });
  // A result that is ready wins over a context that ended at the same moment.
  if (!lookup->done) return Fail(std::move(ctx.Err()).error());
  return lookup->result;
}

// libcurl is set up with the first transfer (Start), not here: a client is
// made at every start of the program and most starts make no request.
Client::Client(ClientOptions options) : options_(std::move(options)) {}

Result<std::unique_ptr<Response>> Client::Do(const Context& ctx, Request request) const {
  std::vector<Request> via;
  // Error texts keep the first method with the current hop's URL, so a POST redirected to a GET
  // still reads as Post.
  const std::string firstMethod = request.method;
  for (;;) {
    Request named = request;
    named.method = firstMethod;
    std::string op = Operation(named);
    auto parts = ParseUrl(request.url);
    if (!parts) return Fail(Error::Wrap(op, std::move(parts).error()));
    auto t = std::make_unique<Transfer>(options_, ctx, request);
    if (auto st = t->Start(*parts); !st) return Fail(Error::Wrap(op, std::move(st).error()));
    // A redirect status without a Location header cannot be followed and is returned as the final
    // response.
    if (!IsRedirect(t->statusCode) || t->Header("Location").empty()) return std::unique_ptr<Response>(std::move(t));

    // Build the next hop the way browsers do: 301-303 turn into GET.
    via.push_back(t->request());
    Request next = request;
    next.url = t->url;
    {
      auto loc = std::string(t->Header("Location"));
      CURLU* u = curl_url();
      curl_url_set(u, CURLUPART_URL, request.url.c_str(), 0);
      if (curl_url_set(u, CURLUPART_URL, loc.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        curl_url_cleanup(u);
        return Fail(Error::Wrap(op, Errorf("failed to parse Location header {}", text::Quote(loc))));
      }
      char* s = nullptr;
      curl_url_get(u, CURLUPART_URL, &s, 0);
      next.url = s ? s : loc;
      curl_free(s);
      curl_url_cleanup(u);
    }
    int code = t->statusCode;
    // 307 and 308 keep method and body, and HEAD stays HEAD. When the body is dropped, the headers
    // that describe it go as well.
    if ((code == 301 || code == 302 || code == 303) && text::ToUpper(request.method) != "HEAD") {
      next.method = "GET";
      next.body.clear();
      std::erase_if(next.headers, [](const auto& h) {
        return text::EqualFold(h.first, "Content-Type") || text::EqualFold(h.first, "Content-Length");
      });
    }
    auto nextParts = ParseUrl(next.url);
    // `next` is copied from the previous request, so headers removed here stay off for later hops,
    // even back to the first host. A URL that does not parse is reported at the start of the next
    // round.
    if (nextParts && nextParts->host != parts->host) {
      // Credentials stay with the host they were meant for.
      std::erase_if(next.headers, [](const auto& h) {
        return text::EqualFold(h.first, "Authorization") || text::EqualFold(h.first, "Cookie") ||
               text::EqualFold(h.first, "Www-Authenticate");
      });
    }
    // The policy sees the next request as it would be sent, after the method and header changes,
    // together with the requests made so far, oldest first.
    auto check = options_.redirect ? options_.redirect(next, via) : DefaultRedirectPolicy(next, via);
    if (!check) {
      // The current transfer is handed over with its body still to be read.
      if (check.error().Is(kUseLastResponseTag)) return std::unique_ptr<Response>(std::move(t));
      return Fail(Error::Wrap(op, std::move(check).error()));
    }
    request = std::move(next);
  }
}

Result<std::unique_ptr<Response>> Client::Get(const Context& ctx, std::string url, Headers headers) const {
  return Do(ctx, Request{.method = "GET", .url = std::move(url), .headers = std::move(headers)});
}

Result<std::unique_ptr<Response>> Client::Post(const Context& ctx, std::string url, std::string body,
                                               Headers headers) const {
  return Do(ctx, Request{.method = "POST", .url = std::move(url), .headers = std::move(headers), .body = std::move(body)});
}

}  // namespace nuvra::platform::http
