#include "internal/platform/http/url.h"

#include <algorithm>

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

Result<std::string> Unescape(std::string_view s, Mode mode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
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

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::string> ParseHost(std::string_view host) {
  if (text::HasPrefix(host, "[")) {
    size_t i = host.rfind(']');
    if (i == std::string_view::npos) return Fail(Error("missing ']' in host"));
    std::string_view colonPort = host.substr(i + 1);
    if (!ValidOptionalPort(colonPort)) return Fail(Errorf("invalid port {} after host", text::Quote(colonPort)));
  } else if (size_t i = host.rfind(':'); i != std::string_view::npos) {
    std::string_view colonPort = host.substr(i);
    if (!ValidOptionalPort(colonPort)) return Fail(Errorf("invalid port {} after host", text::Quote(colonPort)));
  }
  return Unescape(host, Mode::kHost);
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

std::string ResolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    size_t i = base.rfind('/');
    full = std::string(i == std::string_view::npos ? std::string_view() : base.substr(0, i + 1)) + std::string(ref);
  } else {
    full = ref;
  }
  if (full.empty()) return "";
  std::string dst = "/";
  bool first = true;
  std::string_view remaining = full, elem;
  bool found = true;
  while (found) {
    size_t slash = remaining.find('/');
    found = slash != std::string_view::npos;
    elem = found ? remaining.substr(0, slash) : remaining;
    remaining = found ? remaining.substr(slash + 1) : std::string_view();
    if (elem == ".") {
      first = false;
      continue;
    }
    if (elem == "..") {
      std::string str = dst.substr(1);
      size_t index = str.rfind('/');
      dst = "/";
      if (index == std::string::npos) first = true;
      else dst += str.substr(0, index);
    } else {
      if (!first) dst.push_back('/');
      dst += elem;
      first = false;
    }
  }
  if (elem == "." || elem == "..") dst.push_back('/');
  if (dst.size() > 1 && dst[1] == '/') dst.erase(0, 1);
  return dst;
}

Result<URL> ParseNoFragment(std::string_view raw) {
  if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return Fail(Error("net/url: invalid control character in URL"));
  URL u;
  std::string_view rest = raw;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return Fail(Error("missing protocol scheme"));
      u.scheme = text::ToLower(raw.substr(0, i));
      rest = raw.substr(i + 1);
    }
    break;
  }
  if (text::HasSuffix(rest, "?") && std::count(rest.begin(), rest.end(), '?') == 1) {
    u.forceQuery = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (!text::HasPrefix(rest, "/")) {
    if (!u.scheme.empty()) {
      u.opaque = rest;
      return u;
    }
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos)
      return Fail(Error("first path segment in URL cannot contain colon"));
  }
  if ((!u.scheme.empty() || !text::HasPrefix(rest, "///")) && text::HasPrefix(rest, "//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (size_t i = authority.find('/'); i != std::string_view::npos) {
      rest = authority.substr(i);
      authority = authority.substr(0, i);
    }
    u.hasAuthority = true;
    std::string_view hostPart = authority;
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.userinfo = authority.substr(0, at);
      hostPart = authority.substr(at + 1);
    }
    NUVRA_TRY(u.host, ParseHost(hostPart));
  }
  NUVRA_TRY(auto decodedPath, Unescape(rest, Mode::kPath));
  (void)decodedPath;
  u.path = rest;
  return u;
}

}  // namespace

std::string URL::Hostname() const {
  std::string_view h = host;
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
  URL url = ref;
  if (ref.scheme.empty()) url.scheme = scheme;
  if (!ref.scheme.empty() || ref.hasAuthority) {
    url.path = ResolvePath(ref.path, "");
    return url;
  }
  if (!ref.opaque.empty()) {
    url.userinfo.clear();
    url.host.clear();
    url.hasAuthority = false;
    url.path.clear();
    return url;
  }
  if (ref.path.empty() && !ref.forceQuery && ref.rawQuery.empty()) {
    url.rawQuery = rawQuery;
    url.forceQuery = forceQuery;
    if (ref.fragment.empty()) url.fragment = fragment;
  }
  if (ref.path.empty() && !opaque.empty()) {
    url.opaque = opaque;
    url.userinfo.clear();
    url.host.clear();
    url.hasAuthority = false;
    url.path.clear();
    return url;
  }
  url.host = host;
  url.userinfo = userinfo;
  url.hasAuthority = hasAuthority;
  url.path = ResolvePath(path, ref.path);
  return url;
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

Result<std::string> QueryUnescape(std::string_view s) { return Unescape(s, Mode::kQueryComponent); }
Result<std::string> PathUnescape(std::string_view s) { return Unescape(s, Mode::kPath); }

std::string QueryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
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
    if (key.find(';') != std::string_view::npos || key.empty()) continue;
    std::string_view value;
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
