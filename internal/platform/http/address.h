// An IP address as the resolver returned it, for dialler checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::platform::http {

struct IPAddress {
  bool v6 = false;
  // IPv4 in the first 4 bytes; IPv6 in all 16.
  std::array<uint8_t, 16> bytes{};

  // Dotted IPv4 or IPv6 text (no brackets, no zone).
  static std::optional<IPAddress> Parse(std::string_view text);
  std::string ToString() const;
  // An IPv6 address of the form ::ffff:a.b.c.d as its IPv4 address.
  IPAddress Unmapped() const;
  bool operator==(const IPAddress&) const = default;
};

}  // namespace nuvra::platform::http
