/*
 * Builds the address a manifest is requested from, decodes the manifest and turns it into a
 * release with one artifact for the target. Endpoint::New validates the address that ManifestURL
 * later fills in. ParseManifest normalises the version, which SelectRelease compares and copies
 * into the release as it stands. SelectRelease then sends the artifact's address through
 * ResolveURL, which yields an absolute http or https address or an error.
 */
#include "internal/updater/manifest.h"

#include <cctype>

#include "internal/updater/version.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::updater {
namespace {

struct Url {
  std::string scheme;     // lower case
  std::string authority;  // host[:port], may be empty for relative references
  std::string path;
  // Optional, so that "/a?" with an empty query differs from "/a" with none; Format and ResolveURL
  // both depend on the difference.
  std::optional<std::string> query;
};

// The scheme of an absolute address ("" for a relative reference).
std::string SchemeOf(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return "";
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return text::ToLower(s.substr(0, i));
    // A slash ahead of the colon means there is no scheme: "files/a:b.zip" is relative, while
    // "a:b.zip" has the scheme "a".
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
  }
  return "";
}

// Splits "//authority/path?query#fragment" (the authority part optional).
Url SplitReference(std::string_view s) {
  Url u;
  // The fragment goes first, so a question mark inside it is not taken for a query: "/a#b?c" has
  // the path "/a" and no query.
  if (auto hash = s.find('#'); hash != std::string_view::npos) s = s.substr(0, hash);
  if (auto q = s.find('?'); q != std::string_view::npos) {
    u.query = std::string(s.substr(q + 1));
    s = s.substr(0, q);
  }
  if (text::HasPrefix(s, "//")) {
    s.remove_prefix(2);
    auto slash = s.find('/');
    // Without a slash, npos makes substr take the whole rest as authority, and the path stays
    // empty.
    u.authority = std::string(s.substr(0, slash));
    s = slash == std::string_view::npos ? std::string_view{} : s.substr(slash);
  }
  u.path = std::string(s);
  return u;
}

Result<Url> ParseAbsolute(std::string_view s) {
  std::string scheme = SchemeOf(s);
  if (scheme != "http" && scheme != "https") return Fail(Error("not an http or https address"));
  std::string_view rest = s.substr(scheme.size() + 1);
  if (!text::HasPrefix(rest, "//")) return Fail(Error("not an http or https address"));
  Url u = SplitReference(rest);
  u.scheme = scheme;
  if (u.authority.empty() || u.authority.find('@') != std::string::npos || u.authority.find(' ') != std::string::npos)
    return Fail(Error("missing or invalid host"));
  if (u.path.empty()) u.path = "/";
  return u;
}

// Works on the pieces between slashes: "/v1/desktop/../files/a" becomes "", "v1", "desktop", "..",
// "files", "a"; the ".." drops "desktop" and the result is "/v1/files/a".
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  auto parts = text::Split(path, "/");
  for (size_t i = 0; i < parts.size(); ++i) {
    auto p = parts[i];
    bool last = i + 1 == parts.size();
    if (p == ".") {
      // The empty last piece keeps the closing slash, so "/a/." gives "/a/".
      if (last) out.push_back("");
    } else if (p == "..") {
      // The first piece is the empty one before the leading slash. Keeping it stops ".." at the
      // root: "/../up" gives "/up".
      if (out.size() > 1) out.pop_back();
      if (last) out.push_back("");
    } else {
      out.push_back(p);
    }
  }
  std::string joined = text::Join(out, "/");
  if (joined.empty() || joined[0] != '/') joined.insert(0, "/");
  return joined;
}

std::string Format(const Url& u) {
  std::string s = u.scheme + "://" + u.authority + u.path;
  if (u.query) s += "?" + *u.query;
  return s;
}

bool PlatformMatches(std::string_view value, std::string_view platform) {
  return value.empty() || text::EqualFold(value, platform);
}

// Aliases work in one direction: a target of amd64 accepts x86_64 and x64, but a target of x86_64
// does not accept amd64.
bool ArchMatches(std::string_view value, std::string_view arch) {
  if (value.empty() || text::EqualFold(value, arch)) return true;
  if (text::EqualFold(arch, "amd64"))
    return text::EqualFold(value, "x86_64") || text::EqualFold(value, "x64");
  return false;
}

std::string FileTypeOf(std::string_view filename) {
  std::string lower = text::ToLower(filename);
  // Tried before the last dot, which would reduce "nuvra.tar.gz" to "gz".
  for (std::string_view two : {".tar.gz", ".tar.xz", ".tar.bz2", ".tar.zst"})
    if (text::HasSuffix(lower, two)) return std::string(two.substr(1));
  auto dot = lower.rfind('.');
  if (dot == std::string::npos || dot + 1 == lower.size()) return "";
  return lower.substr(dot + 1);
}

std::string LastSegment(std::string_view url) {
  Url u = SplitReference(url.substr(url.find("//") == std::string_view::npos ? 0 : url.find("//")));
  auto slash = u.path.rfind('/');
  return slash == std::string::npos ? u.path : u.path.substr(slash + 1);
}

}  // namespace

std::string EscapeQueryValue(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // unsigned char matters: a negative value would be invalid for isalnum and as an index into
  // kHex. Bytes are encoded one by one, so a space (0x20) becomes %20 and a two-byte UTF-8 letter
  // becomes two escapes.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<Endpoint> Endpoint::New(std::string_view address, std::string_view channel) {
  std::string a(text::TrimSpace(address));
  if (!ParseAbsolute(a)) return Failf("invalid update address {}", text::Quote(a));
  Endpoint e;
  e.address_ = std::move(a);
  e.channel_ = std::string(channel);
  return e;
}

std::string Endpoint::ManifestURL(std::string_view platform, std::string_view arch, std::string_view version) const {
  std::string url = address_;
  std::string fragment;
  // Set aside and put back at the end, as parameters added after the '#' would not belong to the
  // query. Placeholders inside the fragment stay as they are.
  if (auto hash = url.find('#'); hash != std::string::npos) {
    fragment = url.substr(hash);
    url.resize(hash);
  }
  std::vector<std::pair<std::string_view, std::string_view>> params = {
      {"platform", platform}, {"arch", arch}, {"version", version}, {"channel", channel_}};
  std::string added;
  for (const auto& [key, value] : params) {
    std::string placeholder = "{{" + std::string(key) + "}}";
    // A placeholder is replaced even by an empty value, whereas a parameter that would be added is
    // left out when empty.
    if (url.find(placeholder) != std::string::npos) {
      url = text::ReplaceAll(url, placeholder, EscapeQueryValue(value));
    } else if (!value.empty()) {
      added += (added.empty() ? "" : "&") + std::string(key) + "=" + EscapeQueryValue(value);
    }
  }
  if (!added.empty()) {
    if (url.find('?') == std::string::npos) url += '?';
    else if (url.back() != '?' && url.back() != '&') url += '&';
    url += added;
  }
  return url + fragment;
}

Result<Manifest> ParseManifest(std::string_view body) {
  auto m = json::Unmarshal<Manifest>(body);
  if (!m) return Fail(Error::Wrap("decode release manifest", std::move(m).error()));
  // A manifest without schemaVersion keeps the default 0 and is accepted.
  if (m->schemaVersion > 1) return Failf("unsupported release manifest schemaVersion {}", m->schemaVersion);
  m->version = NormalizeVersion(m->version);
  // Tested after normalising, so a version of just "v" also counts as missing.
  if (m->version.empty()) return Fail(Error("release manifest has no version"));
  return std::move(*m);
}

Result<std::optional<Release>> SelectRelease(const Manifest& manifest, const Target& target,
                                             std::string_view manifestURL) {
  std::string_view channel = text::TrimSpace(manifest.channel);
  // A blank channel on either side matches any channel.
  if (!channel.empty() && !target.channel.empty() && !text::EqualFold(channel, target.channel))
    return std::optional<Release>{};
  NUVRA_TRY(int order, CompareVersions(manifest.version, target.currentVersion));
  // Decided before the artifacts are searched, so an up-to-date program gets no error when the
  // manifest lacks an artifact for it.
  if (order <= 0) return std::optional<Release>{};

  const Artifact* chosen = nullptr;
  // The first match wins. An entry with blank platform and arch matches any target, so it hides
  // more specific ones listed after it.
  for (const auto& a : manifest.artifacts) {
    if (PlatformMatches(text::TrimSpace(a.platform), target.platform) && ArchMatches(text::TrimSpace(a.arch), target.arch)) {
      chosen = &a;
      break;
    }
  }
  if (!chosen) return Failf("no update artifact for {}/{}", target.platform, target.arch);

  Release r;
  r.version = manifest.version;
  r.name = manifest.name;
  r.notes = manifest.notes;
  r.metadata = manifest.metadata;
  if (!text::IsBlank(manifest.publishedAt)) {
    auto t = ParseRFC3339(text::TrimSpace(manifest.publishedAt));
    if (!t) return Failf("invalid publishedAt {}", text::Quote(manifest.publishedAt));
    r.publishedAt = FormatRFC3339UTC(*t);
  }
  r.artifact = *chosen;
  std::string_view url = text::TrimSpace(chosen->url);
  if (url.empty()) return Fail(Error("update artifact has no url"));
  NUVRA_TRY(r.artifact.url, ResolveURL(manifestURL, url));
  // The name comes from the resolved address and the type from the name, so these steps must keep
  // their order.
  if (text::IsBlank(r.artifact.filename)) r.artifact.filename = LastSegment(r.artifact.url);
  if (text::IsBlank(r.artifact.filetype)) r.artifact.filetype = FileTypeOf(r.artifact.filename);
  return std::optional<Release>(std::move(r));
}

Result<std::string> ResolveURL(std::string_view base, std::string_view ref) {
  std::string scheme = SchemeOf(ref);
  if (!scheme.empty()) {
    auto abs = ParseAbsolute(ref);
    if (!abs) return Failf("update artifact url must be absolute http or https: {}", text::Quote(ref));
    abs->path = RemoveDotSegments(abs->path);
    return Format(*abs);
  }
  auto b = ParseAbsolute(base);
  if (!b) return Failf("invalid update address {}", text::Quote(base));
  Url r = SplitReference(ref);
  Url out;
  out.scheme = b->scheme;
  // Looks at ref and not at r.authority, so that "///x", whose host is empty, is refused instead
  // of being read as a path.
  if (text::HasPrefix(ref, "//")) {
    if (r.authority.empty()) return Failf("invalid update artifact url {}", text::Quote(ref));
    out.authority = r.authority;
    out.path = RemoveDotSegments(r.path.empty() ? "/" : r.path);
    out.query = r.query;
    return Format(out);
  }
  out.authority = b->authority;
  // The reference is at most a query or fragment. Against "/v1/latest?x=1", "?x=2" replaces the
  // query, while an empty reference keeps x=1.
  if (r.path.empty()) {
    out.path = b->path;
    out.query = r.query ? r.query : b->query;
  } else if (r.path[0] == '/') {
    out.path = RemoveDotSegments(r.path);
    out.query = r.query;
  } else {
    // Drops the last segment of the base: "/v1/desktop/latest" leaves "/v1/desktop/".
    // ParseAbsolute guarantees a slash in the path, so rfind finds one.
    std::string dir = b->path.substr(0, b->path.rfind('/') + 1);
    out.path = RemoveDotSegments(dir + r.path);
    out.query = r.query;
  }
  return Format(out);
}

}  // namespace nuvra::updater
