// The one picture sniffer: which picture type a file's bytes show (by their
// signature, never by name), the picture files a document may carry out
// with it, and whether bytes decode as a PNG within the size limits.
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "nuvra-shared/base/picture_limits.h"

namespace nuvra::picture {

// A picture type: its MIME type and usual file extension.
struct Kind {
  std::string_view type, extension;
  bool operator==(const Kind&) const = default;
};

// PNG, JPEG, GIF, BMP, TIFF (either byte order) or WebP; nothing else.
std::optional<Kind> Sniff(std::string_view bytes);

// Pictures in files: only regular files up to this size are read.
inline constexpr size_t kMaxFileBytes = 64u << 20;

// The file's bytes when it is a regular, non-empty file within the cap whose
// bytes Sniff recognises. Anything else must not leave the machine inside an
// exported file.
std::optional<std::string> ReadPictureFile(const std::string& path);

// Whether the bytes are a whole PNG with dimensions within the limits.
bool DecodesAsPNG(std::string_view bytes);

}  // namespace nuvra::picture
