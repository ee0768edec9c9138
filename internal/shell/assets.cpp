/*
 * Turns a request path into one of the files carried in the program, together with its status,
 * type and headers. ServeAsset cuts off the query, decodes the escapes and completes folder paths,
 * then looks the name up in the AssetSet and takes the type from that same name. The set's sorted
 * table is built by the first Find or Paths and not changed afterwards, so lookups read it without
 * holding the lock. File bodies stay views into the embedded bytes.
 */
#include "internal/shell/assets.h"

#include <algorithm>
#include <mutex>

#include "nuvra-shared/base/text.h"

namespace nuvra::shell {

// Scripts, styles, workers, fonts and images come only from the program's
// own files; inline styles are allowed (editors and diagrams set them);
// WebAssembly may compile (the PDF renderer's decoders); nothing else loads.
const char kContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' data: blob:; "
    "media-src 'self' data: blob:; worker-src 'self' blob:; object-src 'none'; base-uri 'self'; "
    "form-action 'none'; frame-ancestors 'none'";

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes; false for a broken escape.
bool Unescape(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must lie inside the text: for a trailing "%2", i + 2 equals the size and the
    // escape is refused.
    if (i + 2 >= in.size()) return false;
    int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    // "%20" gives 2 * 16 + 0 = 32, a space. Decoded bytes are not scanned again, so "%2520"
    // becomes "%20" and stays so.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

void AssetSet::Index() const {
  // Sets are static and read from several threads; index each once.
  static std::mutex mu;
  std::lock_guard lock(mu);
  // An empty table means "not built yet"; a set without files would look the same for ever, hence
  // the test of the count.
  if (!sorted_.empty() || count_ == 0) return;
  sorted_.reserve(count_);
  for (uint64_t i = 0; i < count_; ++i)
    sorted_.emplace_back(std::string_view(files_[i].path), std::string_view(files_[i].data, files_[i].size));
  // Pairs compare by path first, in byte order, which is the order the binary search in Find
  // depends on.
  std::sort(sorted_.begin(), sorted_.end());
}

const std::string_view* AssetSet::Find(std::string_view path) const {
  Index();
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), path,
                             [](const auto& e, std::string_view p) { return e.first < p; });
  // The search stops at the first path not less than the wanted one, which may be a different,
  // later name.
  if (it == sorted_.end() || it->first != path) return nullptr;
  return &it->second;
}

std::vector<std::string_view> AssetSet::Paths() const {
  Index();
  std::vector<std::string_view> out;
  for (const auto& e : sorted_) out.push_back(e.first);
  return out;
}

std::string_view MimeTypeOf(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".pdf", "application/pdf"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
  };
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "v1.2/LICENSE" the dot is at 2 and the
  // slash at 4, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext = text::ToLower(path.substr(dot));
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

AssetResponse ServeAsset(const AssetSet& assets, std::string_view path) {
  // Cut before decoding, so that an escaped "%3F" remains part of the name instead of starting a
  // query.
  if (size_t q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
  AssetResponse r;
  r.headers = {{"Content-Security-Policy", kContentSecurityPolicy},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-cache"}};
  std::string name;
  bool ok = Unescape(path, name);
  while (ok && !name.empty() && name.front() == '/') name.erase(0, 1);
  // "/sub/" has become "sub/" here and turns into "sub/index.html"; "/sub" is looked up as it
  // stands.
  if (ok && (name.empty() || name.back() == '/')) name += "index.html";
  const std::string_view* body = ok ? assets.Find(name) : nullptr;
  if (!body) {
    r.status = 404;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "404 page not found\n";
  } else {
    r.contentType = MimeTypeOf(name);
    r.body = *body;
  }
  r.headers.emplace_back("Content-Type", std::string(r.contentType));
  return r;
}

}  // namespace nuvra::shell
