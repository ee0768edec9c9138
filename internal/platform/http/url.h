// Web addresses: parsing into parts, resolving relative references, query
// reading and form encoding, percent-decoding. Addresses with an authority
// (scheme://user@host:port/path?query#fragment) are parsed and references
// resolved by libcurl's URL API, the same parser the HTTP client uses, so
// both read an address alike; dot segments of such paths are removed. Parse
// errors read `parse "text": reason`. Plain values; pure functions, safe from
// any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::platform::http {

struct URL {
  std::string scheme;    // lower case
  std::string opaque;    // for "mailto:x"-style addresses without "//"
  std::string userinfo;  // as written
  bool hasAuthority = false;
  std::string host;      // host[:port]; IPv6 literals keep their brackets
  std::string path;      // percent-encoded; "/" at least once there is an authority
  std::string rawQuery;  // without "?"
  bool forceQuery = false;
  std::string fragment;  // decoded

  // The host without port and brackets.
  std::string Hostname() const;
  std::string Port() const;
  // The reference resolved against this address (RFC 3986, section 5.2).
  URL ResolveReference(const URL& ref) const;
  std::string String() const;
};

Result<URL> ParseURL(std::string_view text);

// Decoding of a query component: "+" is a space, "%XX" a byte.
Result<std::string> QueryUnescape(std::string_view s);
// Decoding of a path component: "+" stays.
Result<std::string> PathUnescape(std::string_view s);
// "file://" address of an absolute path, percent-encoded where it needs.
std::string FileURL(std::string_view absolutePath);
// Form encoding of one component: a space becomes "+".
std::string QueryEscape(std::string_view s);

// Key to values, in the order the query gives them; pairs that do not decode
// are left out.
using QueryValues = std::map<std::string, std::vector<std::string>>;
QueryValues ParseQuery(std::string_view rawQuery);
// The first value of a key, or empty.
std::string QueryFirst(const QueryValues& values, const std::string& key);
// "k=v&k2=v2" with the keys in sorted order.
std::string EncodeQuery(const QueryValues& values);

}  // namespace nuvra::platform::http
