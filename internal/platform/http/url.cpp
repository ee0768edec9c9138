/*
 * Splits an address at its first "#", hands the rest to ParseNoFragment and decodes the fragment
 * on its own. Addresses with an authority go on to libcurl through ParseHierarchical; opaque
 * addresses and relative references are cut up by hand. A parsed path stays percent-encoded while
 * the fragment is held decoded, and String escapes what either still needs. ResolveReference
 * relies on that round trip: it writes both addresses as text, lets libcurl join them and parses
 * the result. The query helpers at the end share Unescape with the parser.
 */
#include "internal/platform/http/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::platform::http {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int Unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

enum class Mode { kPath, kHost, kQueryComponent, kFragment };

Error EscapeError(std::string_view s, size_t i) {
  return Errorf("invalid URL escape {}", text::Quote(s.substr(i, std::min<size_t>(3, s.size() - i))));
}

// Decodes in a single pass, so a decoded "%" is not read again: "%2541" gives "%41", not "A".
Result<std::string> Unescape(std::string_view s, Mode mode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both digits must lie inside the text: in "%4" i + 2 equals the size of 2 and fails, while
      // "%41" passes. Testing this first keeps the two reads after it in range.
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return Fail(EscapeError(s, i));
      out.push_back(static_cast<char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2])));
      i += 2;
    } else if (c == '+' && mode == Mode::kQueryComponent) {
      out.push_back(' ');
    } else {
      if (mode == Mode::kHost && static_cast<unsigned char>(c) < 0x80 && !IsUnreserved(c) &&
          std::string_view("!$&'()*+,;=:[]<>\"").find(c) == std::string_view::npos)
        return Fail(Errorf("invalid character {} in host name", text::Quote(std::string_view(&s[i], 1))));
      out.push_back(c);
    }
  }
  return out;
}

// Escapes what may not stand as written in a path or fragment; existing
// escapes stay.
std::string EscapeKeeping(std::string_view s, bool fragment) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool keep = IsUnreserved(c) || std::string_view("!$&'()*+,;=:@/[]%").find(static_cast<char>(c)) !=
                                         std::string_view::npos;
    // A "%" survives only as the start of a whole escape, so "%20" stays and "100%" becomes
    // "100%25"; escaping a second time therefore changes nothing.
    if (c == '%' && !(i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]))) keep = false;
    if (fragment && c == '?') keep = true;
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

struct CurlURLFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlURL = std::unique_ptr<CURLU, CurlURLFree>;

// Copies a part out of the handle and frees libcurl's own string. A missing part and an empty one
// both come back as "".
std::string Part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, flags) != CURLUE_OK || !value) return "";
  std::string out = value;
  curl_free(value);
  return out;
}

Error CurlError(CURLUcode rc) {
  std::string m = curl_url_strerror(rc);
  if (!m.empty()) m[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(m[0])));
  return Error(m);
}

// An address with an authority ("scheme://…"), parsed by libcurl.
Result<URL> ParseHierarchical(std::string_view text, bool keepScheme) {
  CurlURL h(curl_url());
  if (!h) return Fail(Error("out of memory"));
  std::string in(text);
  CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, in.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (rc != CURLUE_OK) return Fail(CurlError(rc));
  URL u;
  if (keepScheme) u.scheme = text::ToLower(Part(h.get(), CURLUPART_SCHEME));
  u.hasAuthority = true;
  std::string user = Part(h.get(), CURLUPART_USER), password = Part(h.get(), CURLUPART_PASSWORD);
  u.userinfo = password.empty() ? user : user + ":" + password;
  u.host = Part(h.get(), CURLUPART_HOST);
  if (std::string port = Part(h.get(), CURLUPART_PORT); !port.empty()) u.host += ":" + port;
  u.path = Part(h.get(), CURLUPART_PATH);
  // libcurl lets a malformed escape such as "%zz" through; decoding the path here, with the result
  // thrown away, turns it into an error.
  NUVRA_CHECK(Unescape(u.path, Mode::kPath));
  u.rawQuery = Part(h.get(), CURLUPART_QUERY);
  // An empty query part does not show whether a "?" was written, so the end of the text decides;
  // String then writes the "?" back.
  u.forceQuery = u.rawQuery.empty() && text::HasSuffix(text, "?");
  return u;
}

Result<URL> ParseNoFragment(std::string_view raw) {
  if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return Fail(Error("net/url: invalid control character in URL"));
  std::string scheme;
  std::string_view rest = raw;
  // Looks for a scheme: letters anywhere, digits and "+-." after the first place, then ":". Any
  // other character ends the search with scheme empty and rest still the whole text, as in
  // "img/a.png".
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return Fail(Error("missing protocol scheme"));
      scheme = text::ToLower(raw.substr(0, i));
      rest = raw.substr(i + 1);
    }
    break;
  }
  // libcurl would read "https:///x" as the host "x"; the authority is empty.
  if (!scheme.empty() && scheme != "file" && text::HasPrefix(rest, "///")) {
    NUVRA_TRY(URL u, ParseHierarchical(scheme + "://h" + std::string(rest.substr(2)), true));
    u.host.clear();
    return u;
  }
  if (!scheme.empty() && text::HasPrefix(rest, "//")) return ParseHierarchical(raw, true);
  // A reference such as "//cdn.example/d.png" has a host but no scheme; it borrows "http:" for
  // libcurl, and false keeps that scheme out of the result.
  if (scheme.empty() && text::HasPrefix(rest, "//") && !text::HasPrefix(rest, "///"))
    return ParseHierarchical("http:" + std::string(rest), false);

  // An opaque address ("mailto:x") or a reference relative to another.
  URL u;
  u.scheme = scheme;
  if (text::HasSuffix(rest, "?") && std::count(rest.begin(), rest.end(), '?') == 1) {
    u.forceQuery = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (!scheme.empty() && !text::HasPrefix(rest, "/")) {
    u.opaque = rest;
    return u;
  }
  // "1a:b" has no valid scheme, yet its colon looks like the end of one; "a/b:c" passes because
  // its colon comes after the first slash.
  if (scheme.empty() && rest.substr(0, rest.find('/')).find(':') != std::string_view::npos)
    return Fail(Error("first path segment in URL cannot contain colon"));
  // Checked before escaping, since EscapeKeeping would quietly turn a stray "%" into "%25".
  NUVRA_CHECK(Unescape(rest, Mode::kPath));
  u.path = EscapeKeeping(rest, false);
  return u;
}

}  // namespace

std::string URL::Hostname() const {
  std::string_view h = host;
  // For "[::1]:8443" the bracket closes at 4 and substr(1, 3) gives "::1"; the colons inside are
  // not taken for the port's.
  if (text::HasPrefix(h, "[")) {
    size_t end = h.find(']');
    return std::string(end == std::string_view::npos ? h.substr(1) : h.substr(1, end - 1));
  }
  size_t colon = h.rfind(':');
  return std::string(colon == std::string_view::npos ? h : h.substr(0, colon));
}

std::string URL::Port() const {
  std::string_view h = host;
  size_t start = 0;
  if (text::HasPrefix(h, "[")) {
    start = h.find(']');
    if (start == std::string_view::npos) return "";
  }
  size_t colon = h.find(':', start);
  if (text::HasPrefix(h, "[")) {
    if (colon != start + 1) return "";
  } else {
    colon = h.rfind(':');
  }
  return colon == std::string_view::npos ? "" : std::string(h.substr(colon + 1));
}

URL URL::ResolveReference(const URL& ref) const {
  // A reference with its own scheme is already absolute, and an opaque base has no path to resolve
  // against.
  if (!ref.scheme.empty() || !opaque.empty()) return ref;
  URL url = *this;
  if (ref.path.empty() && !ref.hasAuthority && !ref.forceQuery && ref.rawQuery.empty()) {
    if (!ref.fragment.empty()) url.fragment = ref.fragment;
    return url;
  }
  // libcurl resolves the rest; the fragment is set apart from it.
  URL base = *this, relative = ref;
  base.fragment.clear();
  relative.fragment.clear();
  CurlURL h(curl_url());
  if (!h) return ref;
  unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  // The order matters: the first call gives the handle its base, and the second, on a filled
  // handle, resolves the relative address against it.
  if (curl_url_set(h.get(), CURLUPART_URL, base.String().c_str(), flags) != CURLUE_OK ||
      curl_url_set(h.get(), CURLUPART_URL, relative.String().c_str(), flags) != CURLUE_OK)
    return ref;
  auto resolved = ParseNoFragment(Part(h.get(), CURLUPART_URL));
  if (!resolved) return ref;
  resolved->fragment = ref.fragment;
  return *resolved;
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if (hasAuthority || !host.empty()) {
      out += "//";
      if (!userinfo.empty()) out += userinfo + "@";
      out += host;
    }
    std::string p = EscapeKeeping(path, false);
    if (!p.empty() && p[0] != '/' && !host.empty()) out.push_back('/');
    // Nothing written so far means a relative reference; "./" stops a first segment such as "a:b"
    // from being read as a scheme.
    if (out.empty()) {
      std::string_view segment = std::string_view(p).substr(0, p.find('/'));
      if (segment.find(':') != std::string_view::npos) out += "./";
    }
    out += p;
  }
  if (forceQuery || !rawQuery.empty()) out += "?" + rawQuery;
  if (!fragment.empty()) out += "#" + EscapeKeeping(fragment, true);
  return out;
}

Result<URL> ParseURL(std::string_view text) {
  std::string_view noFragment = text, frag;
  bool hasFragment = false;
  if (size_t hash = text.find('#'); hash != std::string_view::npos) {
    noFragment = text.substr(0, hash);
    frag = text.substr(hash + 1);
    hasFragment = true;
  }
  auto u = ParseNoFragment(noFragment);
  if (!u) return Fail(Error::WithCause(fmt::format("parse {}: {}", text::Quote(noFragment), u.error().Message()),
                                       u.error()));
  if (hasFragment && !frag.empty()) {
    auto f = Unescape(frag, Mode::kFragment);
    if (!f)
      return Fail(Error::WithCause(fmt::format("parse {}: {}", text::Quote(text), f.error().Message()), f.error()));
    u->fragment = std::move(*f);
  }
  return u;
}

std::string FileURL(std::string_view absolutePath) {
  CurlURL h(curl_url());
  std::string path(absolutePath);
  // With CURLU_URLENCODE a "#" or "?" in a file name is encoded instead of ending the path.
  if (h && curl_url_set(h.get(), CURLUPART_URL, "file:///", 0) == CURLUE_OK &&
      curl_url_set(h.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) == CURLUE_OK)
    return Part(h.get(), CURLUPART_URL);
  return "file://" + EscapeKeeping(path, false);
}

Result<std::string> QueryUnescape(std::string_view s) { return Unescape(s, Mode::kQueryComponent); }
Result<std::string> PathUnescape(std::string_view s) { return Unescape(s, Mode::kPath); }

std::string QueryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // unsigned char keeps bytes from 0x80 up positive, so c >> 4 stays within the 16 digits: 0xC3
  // gives "%C3".
  for (unsigned char c : s) {
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

QueryValues ParseQuery(std::string_view query) {
  QueryValues m;
  while (!query.empty()) {
    std::string_view key = query;
    size_t amp = query.find('&');
    if (amp != std::string_view::npos) {
      key = query.substr(0, amp);
      query = query.substr(amp + 1);
    } else {
      query = {};
    }
    // Skips empty pieces, as in "a=1&&b=2", and pieces with a raw ";"; an encoded "%3B" is not yet
    // decoded here and passes.
    if (key.find(';') != std::string_view::npos || key.empty()) continue;
    std::string_view value;
    // Splitting comes before decoding, so "%26" and "%3D" stay data. Only the first "=" divides:
    // "a=b=c" gives "b=c", and a key without one gets an empty value.
    if (size_t eq = key.find('='); eq != std::string_view::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
    }
    auto k = QueryUnescape(key);
    if (!k) continue;
    auto v = QueryUnescape(value);
    if (!v) continue;
    m[*k].push_back(std::move(*v));
  }
  return m;
}

std::string QueryFirst(const QueryValues& values, const std::string& key) {
  auto it = values.find(key);
  if (it == values.end() || it->second.empty()) return "";
  return it->second.front();
}

std::string EncodeQuery(const QueryValues& values) {
  std::string out;
  for (const auto& [k, vs] : values) {
    for (const auto& v : vs) {
      if (!out.empty()) out.push_back('&');
      out += QueryEscape(k) + "=" + QueryEscape(v);
    }
  }
  return out;
}

}  // namespace nuvra::platform::http
