// The web-interface files carried inside the program, and the answers the
// custom scheme gives for them. Pure lookups: no GTK here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvra::shell {

// Laid out by the generated assembly (embed_folder.cmake); do not reorder.
struct EmbeddedFile {
  const char* path;  // relative to the folder, '/'-separated, NUL-terminated
  const char* data;
  uint64_t size;
};

class AssetSet {
 public:
  AssetSet() = default;
  AssetSet(const EmbeddedFile* files, uint64_t count) : files_(files), count_(count) {}

  size_t size() const { return count_; }
  // The file's bytes, or nullptr for a name not carried.
  const std::string_view* Find(std::string_view path) const;
  std::vector<std::string_view> Paths() const;

 private:
  const EmbeddedFile* files_ = nullptr;
  uint64_t count_ = 0;
  mutable std::vector<std::pair<std::string_view, std::string_view>> sorted_;  // built on first lookup
  void Index() const;
};

// The Content-Security-Policy of every page the scheme serves.
extern const char kContentSecurityPolicy[];

// MIME type by file extension (letter case ignored); unknown ones are
// application/octet-stream.
std::string_view MimeTypeOf(std::string_view path);

struct AssetResponse {
  int status = 200;
  std::string_view contentType;
  std::string_view body;  // points into the embedded file, or a static text
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers a request for `path` (the URI's path, still percent-encoded, with
// or without query): "/" is index.html; a name not carried answers 404.
AssetResponse ServeAsset(const AssetSet& assets, std::string_view path);

}  // namespace nuvra::shell
