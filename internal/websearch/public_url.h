// The public-only rule of web research: an address may be fetched only when
// it is plain HTTP(S) to a host on the public internet. ValidatePublicURL
// tests one address as written; the public-only client tests every address a
// host name resolves to before connecting, and every redirect target again.
// Pure functions and immutable clients; safe from any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/http/address.h"
#include "internal/platform/http/client.h"
#include "internal/platform/http/url.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::websearch {

// Loopback, private, link-local, unspecified (0.0.0.0/8, ::), shared
// carrier-grade NAT (100.64.0.0/10), benchmarking (198.18.0.0/15), reserved
// (240.0.0.0/4, broadcast included), multicast; IPv4-mapped and NAT64
// (64:ff9b::/96) forms are judged as the IPv4 address they carry.
bool IsNonPublicAddress(const platform::http::IPAddress& ip);

// Nil when the address may be fetched; otherwise "source URL must be public
// HTTP(S)", "local source URL is not allowed", "private source URL is not
// allowed", or the address parser's error. Host names pass here; they are
// judged by their resolved addresses when connecting.
Status ValidatePublicURL(std::string_view address);
Status ValidatePublicURL(const platform::http::URL& address);

// Where the public-only clients look host names up. Production leaves both
// empty. Tests map their own names to a loopback server and list that
// server's address, and only that, as allowed.
struct PublicNetwork {
  platform::http::Resolver resolve;                 // absent: the system resolver
  std::vector<platform::http::IPAddress> testOnlyAllowed;  // counted as public
};

struct PublicClientOptions {
  std::chrono::milliseconds timeout{8000};
  std::string refusal = "source host resolves to a private network";
  std::string tooManyRedirects = "too many redirects";
};

// A client with its own transport (no proxy, connection time-out 8 s, TCP
// keep-alive 20 s) that refuses a host when any of its addresses is
// non-public, connects only to the checked addresses, and follows at most 3
// redirects, each to an address that passes ValidatePublicURL.
platform::http::Client NewPublicHTTPClient(const PublicClientOptions& options, const PublicNetwork& network = {});

}  // namespace nuvra::websearch
