/*
 * Reads just enough of a download to tell its type and pixel size. Type detection compares leading
 * bytes with known signatures and falls back to a text or binary guess. Size reading picks a
 * format by signature and hands over to that format's reader, which checks lengths before using
 * the unchecked byte helpers.
 */
#include "internal/ai/media/image_header.h"

#include <algorithm>
#include <array>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::media {
namespace {

// Accepts the characters of a MIME token: printable ASCII except space and the listed separators.
bool isTokenChar(char c) {
  if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// These helpers do not check bounds; the caller must have proved that the bytes exist. The uint8_t
// casts stop bytes from 0x80 up from being sign-extended. Bytes 02 80 read here as 2 * 256 + 128 =
// 640.
uint32_t be16(std::string_view d, size_t i) {
  return uint32_t(uint8_t(d[i])) << 8 | uint8_t(d[i + 1]);
}
uint32_t be32(std::string_view d, size_t i) { return be16(d, i) << 16 | be16(d, i + 2); }
uint32_t le16(std::string_view d, size_t i) { return uint32_t(uint8_t(d[i])) | uint32_t(uint8_t(d[i + 1])) << 8; }
uint32_t le24(std::string_view d, size_t i) { return le16(d, i) | uint32_t(uint8_t(d[i + 2])) << 16; }
uint32_t le32(std::string_view d, size_t i) { return le16(d, i) | le16(d, i + 2) << 16; }

Error badHeader(std::string_view format) { return Errorf("{}: invalid image header", format); }

Result<PixelSize> pngSize(std::string_view d) {
  // After the 8-byte signature come the chunk length at 8, its type at 12, the width at 16 and the
  // height at 20, hence 24 bytes. An IHDR chunk is 13 bytes long.
  if (d.size() < 24 || d.substr(12, 4) != "IHDR" || be32(d, 8) != 13) return Fail(badHeader("png"));
  return PixelSize{be32(d, 16), be32(d, 20)};
}

// Walks the segments after the two-byte start marker until a frame header gives the size. Metadata
// such as an embedded thumbnail is jumped over by its length and so cannot be mistaken for the
// frame.
Result<PixelSize> jpegSize(std::string_view d) {
  size_t i = 2;
  while (i + 1 < d.size()) {
    if (uint8_t(d[i]) != 0xff) return Fail(badHeader("jpeg"));
    uint8_t marker = uint8_t(d[i + 1]);
    if (marker == 0xff) {  // fill byte
      ++i;
      continue;
    }
    i += 2;
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no segment
    if (marker == 0xd9 || marker == 0xda || i + 2 > d.size()) break;     // end or scan before a frame
    uint32_t len = be16(d, i);
    // The length counts its own two bytes, so a smaller value is invalid. For the same reason
    // adding it to i lands on the next marker.
    if (len < 2) return Fail(badHeader("jpeg"));
    // Baseline, extended sequential and progressive frames.
    if (marker >= 0xc0 && marker <= 0xc2) {
      // Eight bytes hold the length, precision, height, width and component count; the read below
      // ends at byte i + 6.
      if (len < 8 || i + 7 > d.size()) return Fail(badHeader("jpeg"));
      // The height is stored before the width.
      return PixelSize{be16(d, i + 5), be16(d, i + 3)};
    }
    // C4, C8 and CC lie in the frame range but do not start a frame, so they are skipped like
    // other segments.
    if ((marker >= 0xc3 && marker <= 0xcf) && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
      return Fail(Error("jpeg: unsupported frame type"));
    i += len;
  }
  return Fail(badHeader("jpeg"));
}

Result<PixelSize> gifSize(std::string_view d) {
  if (d.size() < 10) return Fail(badHeader("gif"));
  // This is the logical screen size, not that of a single frame.
  return PixelSize{le16(d, 6), le16(d, 8)};
}

Result<PixelSize> webpSize(std::string_view d) {
  // Thirty bytes cover the deepest read of each branch: the chunk data starts at 20 and is read up
  // to its offset 9.
  if (d.size() < 30) return Fail(badHeader("webp"));
  std::string_view fourcc = d.substr(12, 4);
  std::string_view data = d.substr(20);
  if (fourcc == "VP8 ") {
    // The low bit is clear in a key frame, which alone carries the start code and the size.
    if ((uint8_t(data[0]) & 1) != 0 || data.substr(3, 3) != "\x9d\x01\x2a") return Fail(badHeader("webp"));
    // The upper two bits of each field are a scaling hint, so 14 bits are kept.
    return PixelSize{le16(data, 6) & 0x3fff, le16(data, 8) & 0x3fff};
  }
  if (fourcc == "VP8L") {
    if (uint8_t(data[0]) != 0x2f) return Fail(badHeader("webp"));
    uint32_t bits = le32(data, 1);
    // Both sides are packed as 14-bit values less one: 640 by 480 is stored as 639 and 479.
    return PixelSize{(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
  }
  if (fourcc == "VP8X") return PixelSize{le24(data, 4) + 1, le24(data, 7) + 1};
  return Fail(badHeader("webp"));
}

bool hasPrefix(std::string_view s, std::string_view p) { return text::HasPrefix(s, p); }

bool isWebP(std::string_view d) { return d.size() >= 14 && hasPrefix(d, "RIFF") && d.substr(8, 6) == "WEBPVP"; }

}  // namespace

std::optional<std::string> ParseMediaType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  std::string t = text::ToLower(text::TrimSpace(type));
  if (t.empty()) return std::nullopt;
  size_t slash = t.find('/');
  std::string_view main = std::string_view(t).substr(0, slash);
  if (!isToken(main)) return std::nullopt;
  // A missing subtype or a second slash fails here, while a value with no slash passes as a single
  // token.
  if (slash != std::string::npos && !isToken(std::string_view(t).substr(slash + 1))) return std::nullopt;
  return t;
}

std::string SniffContentType(std::string_view data) {
  data = data.substr(0, std::min<size_t>(data.size(), 512));
  size_t ws = 0;
  while (ws < data.size() && std::string_view("\t\n\x0c\r ").find(data[ws]) != std::string_view::npos) ++ws;
  std::string_view trimmed = data.substr(ws);
  static constexpr std::array<std::string_view, 17> kHTML = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",     "<BODY",   "<BR", "<P", "<!--"};
  for (std::string_view sig : kHTML) {
    // One byte must follow the tag, since it is read below. Requiring a space or ">" there keeps
    // "<Basic" from matching "<B".
    if (trimmed.size() <= sig.size()) continue;
    if (!text::EqualFold(trimmed.substr(0, sig.size()), sig)) continue;
    char next = trimmed[sig.size()];
    if (next == ' ' || next == '>') return "text/html; charset=utf-8";
  }
  if (hasPrefix(trimmed, "<?xml")) return "text/xml; charset=utf-8";
  if (hasPrefix(data, "%PDF-")) return "application/pdf";
  if (hasPrefix(data, "%!PS-Adobe-")) return "application/postscript";
  if (hasPrefix(data, "\xfe\xff")) return "text/plain; charset=utf-16be";
  if (hasPrefix(data, "\xff\xfe")) return "text/plain; charset=utf-16le";
  if (hasPrefix(data, "\xef\xbb\xbf")) return "text/plain; charset=utf-8";
  // The explicit length is needed because the bytes start with zero: a plain literal would become
  // an empty prefix and match everything.
  if (hasPrefix(data, std::string_view("\x00\x00\x01\x00", 4)) || hasPrefix(data, std::string_view("\x00\x00\x02\x00", 4)))
    return "image/x-icon";
  if (hasPrefix(data, "BM")) return "image/bmp";
  if (hasPrefix(data, "GIF87a") || hasPrefix(data, "GIF89a")) return "image/gif";
  if (isWebP(data)) return "image/webp";
  if (hasPrefix(data, "\x89PNG\x0d\x0a\x1a\x0a")) return "image/png";
  if (hasPrefix(data, "\xff\xd8\xff")) return "image/jpeg";
  if (hasPrefix(data, "PK\x03\x04")) return "application/zip";
  if (hasPrefix(data, "\x1f\x8b\x08")) return "application/x-gzip";
  // Tab, line feed, form feed, carriage return and escape do not count as binary, nor do bytes
  // from 0x80 up. Empty data therefore ends as plain text.
  bool binary = std::any_of(data.begin(), data.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b <= 0x08 || b == 0x0b || (b >= 0x0e && b <= 0x1a) || (b >= 0x1c && b <= 0x1f);
  });
  if (!binary) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

Result<PixelSize> DecodeImageSize(std::string_view data) {
  if (hasPrefix(data, "\x89PNG\x0d\x0a\x1a\x0a")) return pngSize(data);
  // Two bytes suffice here because the segment walk checks the 0xff that must follow.
  if (hasPrefix(data, "\xff\xd8")) return jpegSize(data);
  if (hasPrefix(data, "GIF87a") || hasPrefix(data, "GIF89a")) return gifSize(data);
  if (isWebP(data)) return webpSize(data);
  return Fail(Error("image: unknown format"));
}

}  // namespace nuvra::ai::media
