// What an image download is checked with before it becomes an asset: the
// media type of a Content-Type header, content sniffing of the first bytes,
// and the pixel size read from a PNG, JPEG, GIF or WebP header (the pixels
// are never decoded). Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::ai::media {

// "type/subtype" in lower case without parameters; nullopt when the header
// is empty or not a media type.
std::optional<std::string> ParseMediaType(std::string_view contentType);

// The type the first 512 bytes show, by the MIME Sniffing Standard's
// signatures ("image/png", "text/html; charset=utf-8", ...);
// "application/octet-stream" when nothing matches.
std::string SniffContentType(std::string_view data);

struct PixelSize {
  int64_t width = 0;
  int64_t height = 0;
};

// The size from the image's own header; the format is chosen by the data's
// signature, never by a declared type.
Result<PixelSize> DecodeImageSize(std::string_view data);

}  // namespace nuvra::ai::media
