/*
 * Decides whether a URL or an IP address counts as public and builds an HTTP client that applies
 * those rules while it runs. ValidatePublicURL looks only at the URL text, so a host name passes
 * without being resolved; the client's dialer check judges the addresses behind it. The redirect
 * hook validates later hops, so the first URL has to be validated before the request is made.
 */
#include "internal/websearch/public_url.h"

#include <algorithm>
#include <cstring>

#include "nuvra-shared/base/text.h"

namespace nuvra::websearch {
namespace {

using platform::http::IPAddress;

// An IPv6 address that carries an IPv4 one (mapped or NAT64) as that address.
IPAddress Embedded(const IPAddress& ip) {
  static constexpr uint8_t kNat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (!ip.v6) return ip;
  // The first 12 bytes are the prefix and the last 4 the IPv4 address: 64:ff9b::a00:1 becomes
  // 10.0.0.1.
  if (std::memcmp(ip.bytes.data(), kNat64, 12) == 0) {
    IPAddress v4;
    std::memcpy(v4.bytes.data(), ip.bytes.data() + 12, 4);
    return v4;
  }
  return ip.Unmapped();
}

bool IsMulticast(const IPAddress& raw) {
  IPAddress ip = Embedded(raw);
  // The mask keeps the upper four bits, so first bytes 224 to 239 match and 240 does not.
  if (!ip.v6) return (ip.bytes[0] & 0xf0) == 224;
  return ip.bytes[0] == 0xff;
}

Status ValidateParsed(const platform::http::URL& u) {
  std::string host = u.Hostname();
  if ((u.scheme != "http" && u.scheme != "https") || host.empty())
    return Fail(Error("source URL must be public HTTP(S)"));
  if (text::EqualFold(host, "localhost")) return Fail(Error("local source URL is not allowed"));
  std::string_view literal = host;
  // A zone is cut off before parsing: "fe80::1%eth0" is judged as fe80::1.
  if (size_t zone = literal.find('%'); zone != std::string_view::npos) literal = literal.substr(0, zone);
  // A host that does not parse as an address is a name and passes here.
  if (auto ip = IPAddress::Parse(literal); ip && IsNonPublicAddress(*ip) && !IsMulticast(*ip))
    return Fail(Error("private source URL is not allowed"));
  return Ok();
}

}  // namespace

bool IsNonPublicAddress(const IPAddress& raw) {
  IPAddress ip = Embedded(raw);
  const auto& b = ip.bytes;
  if (!ip.v6) {
    return b[0] == 0 ||                            // 0.0.0.0/8
           b[0] == 10 ||                           // 10.0.0.0/8
           (b[0] == 100 && (b[1] & 0xc0) == 64) ||  // 100.64.0.0/10
           b[0] == 127 ||                          // 127.0.0.0/8
           (b[0] == 169 && b[1] == 254) ||         // 169.254.0.0/16
           (b[0] == 172 && (b[1] & 0xf0) == 16) ||  // 172.16.0.0/12
           (b[0] == 192 && b[1] == 168) ||         // 192.168.0.0/16
           (b[0] == 198 && (b[1] & 0xfe) == 18) ||  // 198.18.0.0/15
           b[0] >= 224;                            // multicast, reserved, broadcast
  }
  bool zeroFirst15 = std::all_of(b.begin(), b.begin() + 15, [](uint8_t x) { return x == 0; });
  if (zeroFirst15 && (b[15] == 0 || b[15] == 1)) return true;  // ::, ::1
  if ((b[0] & 0xfe) == 0xfc) return true;                      // fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;      // fe80::/10
  return b[0] == 0xff;                                         // ff00::/8
}

Status ValidatePublicURL(const platform::http::URL& address) { return ValidateParsed(address); }

Status ValidatePublicURL(std::string_view address) {
  NUVRA_TRY(auto u, platform::http::ParseURL(address));
  return ValidateParsed(u);
}

platform::http::Client NewPublicHTTPClient(const PublicClientOptions& options, const PublicNetwork& network) {
  using namespace std::chrono_literals;
  platform::http::ClientOptions o;
  o.timeout = options.timeout;
  o.connectTimeout = 8000ms;
  o.tcpKeepAlive = 20s;
  o.dialer.resolve = network.resolve;
  // Refusal text and allowed list are captured by value, as the client outlives both arguments.
  o.dialer.check = [refusal = options.refusal, allowed = network.testOnlyAllowed](
                       std::string_view, const std::vector<IPAddress>& addresses) -> Status {
    // One refused address fails the whole connection, even if the host has public ones too.
    for (const auto& a : addresses) {
      bool listed = std::any_of(allowed.begin(), allowed.end(),
                                [&](const IPAddress& x) { return x.Unmapped() == a.Unmapped(); });
      if (!listed && IsNonPublicAddress(a)) return Fail(Error(refusal));
    }
    return Ok();
  };
  o.redirect = [tooMany = options.tooManyRedirects](const platform::http::Request& next,
                                                    const std::vector<platform::http::Request>& via) -> Status {
    // With four requests already in via, the next hop is refused before its URL is looked at.
    if (via.size() >= 4) return Fail(Error(tooMany));
    return ValidatePublicURL(next.url);
  };
  return platform::http::Client(std::move(o));
}

}  // namespace nuvra::websearch
