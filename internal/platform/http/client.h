// Client is the one HTTP client of the application. Every exchange is bound
// to a Context (cancelling it aborts the transfer at once), has the client's
// total and idle time-outs, follows redirects only as the client's policy
// allows, never uses a proxy, verifies TLS against the system trust store and
// may check every resolved address before connecting.
// A Client is immutable and safe to share between threads; a Response is read
// by one task at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/platform/http/address.h"
#include "internal/platform/http/reader.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::platform::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// First value of a header, names compared without regard to letter case.
std::string_view HeaderValue(const Headers& headers, std::string_view name);

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // The client's total time-out applies as an inactivity limit instead: the
  // exchange may run longer while bytes keep arriving (streamed replies).
  bool timeoutAsIdle = false;
};

// "401 Unauthorized"-style reason phrases; empty for unknown codes.
std::string_view StatusText(int code);

class Response {
 public:
  virtual ~Response() = default;
  int statusCode = 0;
  std::string status;  // "200 OK"
  Headers headers;
  std::string url;  // the address that answered, after redirects
  int64_t contentLength = -1;  // -1 when not announced

  std::string_view Header(std::string_view name) const { return HeaderValue(headers, name); }
  // The body; destroying the response closes it and aborts the transfer.
  virtual Reader& Body() = 0;
};

// Resolves a host name to its addresses in the resolver's order.
using Resolver = std::function<Result<std::vector<IPAddress>>(const Context&, std::string_view host)>;
// Decides, after resolution and before any connection, whether the host's
// addresses may be used; an error refuses the connection with that text.
using AddressCheck = std::function<Status(std::string_view host, const std::vector<IPAddress>& addresses)>;

struct Dialer {
  Resolver resolve;    // absent: the system resolver
  AddressCheck check;  // absent: every address is accepted
};

// Decides whether to follow a redirect to `next`; `via` holds the requests
// made so far, oldest first. An error stops the chain and is returned, except
// UseLastResponse(), which returns the redirect response itself.
using RedirectPolicy = std::function<Status(const Request& next, const std::vector<Request>& via)>;
Error UseLastResponse();

struct ClientOptions {
  std::chrono::milliseconds timeout{0};         // whole exchange, body included; 0: none
  std::chrono::milliseconds idleTimeout{0};     // no byte for this long; 0: none
  std::chrono::milliseconds connectTimeout{0};  // 0: the library's default
  std::chrono::seconds tcpKeepAlive{0};         // 0: off
  RedirectPolicy redirect;                      // absent: follow up to 10 redirects
  Dialer dialer;
  // The clock the time-outs are measured on; absent: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The system resolver (getaddrinfo), abandoned when the context ends.
Result<std::vector<IPAddress>> SystemResolve(const Context& ctx, std::string_view host);

class Client {
 public:
  explicit Client(ClientOptions options = {});
  const ClientOptions& Options() const { return options_; }

  // Sends the request and returns once the response headers arrived. Failures
  // read like `Post "http://host/path": reason`; time-outs and cancellation
  // keep their context kind.
  Result<std::unique_ptr<Response>> Do(const Context& ctx, Request request) const;

  Result<std::unique_ptr<Response>> Get(const Context& ctx, std::string url, Headers headers = {}) const;
  Result<std::unique_ptr<Response>> Post(const Context& ctx, std::string url, std::string body,
                                         Headers headers = {}) const;

 private:
  ClientOptions options_;
};

}  // namespace nuvra::platform::http
