// Test support: a PublicNetwork whose host names end in ".test" and lead to
// the loopback server, except "private.test", which resolves to 10.0.0.5.
#pragma once

#include <string>

#include "internal/websearch/public_url.h"

namespace nuvra::websearch::testing {

inline PublicNetwork LoopbackNetwork() {
  using platform::http::IPAddress;
  PublicNetwork n;
  n.resolve = [](const Context&, std::string_view host) -> nuvra::Result<std::vector<IPAddress>> {
    if (host == "private.test") return std::vector<IPAddress>{*IPAddress::Parse("10.0.0.5")};
    if (host.ends_with(".test")) return std::vector<IPAddress>{*IPAddress::Parse("127.0.0.1")};
    return Fail(Errorf("lookup {}: no such host", host));
  };
  n.testOnlyAllowed = {*IPAddress::Parse("127.0.0.1")};
  return n;
}

// "http://<name>:<port><path>" for a loopback server.
inline std::string TestURL(std::string_view name, int port, std::string_view path) {
  return "http://" + std::string(name) + ":" + std::to_string(port) + std::string(path);
}

}  // namespace nuvra::websearch::testing
