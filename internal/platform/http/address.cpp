/*
 * Converts IP addresses between text and bytes with inet_pton and inet_ntop, and reduces
 * IPv4-mapped IPv6 addresses to plain IPv4.
 */
#include "internal/platform/http/address.h"

#include <arpa/inet.h>

#include <cstring>

namespace nuvra::platform::http {

std::optional<IPAddress> IPAddress::Parse(std::string_view text) {
  std::string s(text);
  IPAddress a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) return a;
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
    a.v6 = true;
    return a;
  }
  return std::nullopt;
}

std::string IPAddress::ToString() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

IPAddress IPAddress::Unmapped() const {
  static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (!v6 || std::memcmp(bytes.data(), kPrefix, 12) != 0) return *this;
  IPAddress a;
  std::memcpy(a.bytes.data(), bytes.data() + 12, 4);
  return a;
}

}  // namespace nuvra::platform::http
