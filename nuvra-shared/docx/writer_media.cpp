// The image store, pixel-size sniffing and run formatting shared by the HTML
// and native Word writers.
#include <png.h>
#include <webp/decode.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <re2/re2.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/picture_limits.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/writer_internal.h"

namespace nuvra::docx::internal {

namespace {

// The literal holds no NUL, so the view built from it spans all eight bytes. Size sniffing and the
// last-resort type check in addImageBytes both compare against it.
constexpr std::string_view kPNGSignature = "\x89PNG\r\n\x1a\n";

// Neither this reader nor the two below checks bounds, so callers test the length first. The cast
// through uint8_t keeps a byte of 0x80 or more from sign-extending where char is signed.
uint32_t be32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
uint32_t be16(std::string_view b, size_t at) { return (uint32_t(uint8_t(b[at])) << 8) | uint32_t(uint8_t(b[at + 1])); }
uint32_t le16(std::string_view b, size_t at) { return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8); }

// Re-encodes a WebP picture as PNG. The dimensions come from the header first, so an oversized
// picture is refused before any pixel buffer is allocated for it.
Result<std::string> webpToPNG(std::string_view webp) {
  int width = 0, height = 0;
  if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(webp.data()), webp.size(), &width, &height))
    return Fail(Error::Wrap("decode webp", Error("image: invalid WebP data")));
  if (!picture::DimensionsAllowed(width, height))
    return Fail(Error::Wrap("decode webp", Errorf("image: {}x{} pixels exceed the limit", width, height)));
  uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(webp.data()), webp.size(), &width, &height);
  if (rgba == nullptr) return Fail(Error::Wrap("decode webp", Error("image: invalid WebP data")));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  std::string out;
  // With a null buffer libpng only works out the size needed; the second call then writes into a
  // string of that size. A row stride of 0 means tightly packed rows, which is how WebPDecodeRGBA
  // returns them.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) != 0;
  if (ok) {
    out.resize(size);
    ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr) != 0;
    out.resize(size);
  }
  // Success and failure both pass through here, so the pixels are released before either return.
  // The message is copied out while the image struct is still in use.
  std::string message = image.message;
  png_image_free(&image);
  WebPFree(rgba);
  if (!ok) return Fail(Error::Wrap("encode png", Error(message.empty() ? "png: write failed" : message)));
  return out;
}

}  // namespace

// Halves go towards positive infinity: 18.75 gives 19 and 2.5 gives 3, while -2.5 gives -2.
int64_t roundHalfUp(double v) { return TruncToInt(std::floor(v + 0.5)); }

// Returns width then height, judged from the bytes and not from a declared type. The pair {0, 0}
// means unknown: another format, a truncated header or a zero dimension.
std::pair<int64_t, int64_t> sniffImageSize(std::string_view b) {
  // Eight signature bytes, a four-byte chunk length and the four-byte IHDR tag put the width at 16
  // and the height at 20, hence the minimum of 24 bytes.
  if (b.size() >= 24 && b.substr(0, 8) == kPNGSignature) {
    int64_t w = be32(b, 16), h = be32(b, 20);
    if (w > 0 && h > 0) return {w, h};
    return {0, 0};
  }
  // GIF stores its screen size little-endian right after the six-byte version tag, so the bytes 05
  // 01 mean 0x0105, or 261.
  if (b.size() >= 10 && b.substr(0, 3) == "GIF") {
    int64_t w = le16(b, 6), h = le16(b, 8);
    if (w > 0 && h > 0) return {w, h};
    return {0, 0};
  }
  if (b.size() >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) {
    size_t i = 2;
    // The furthest read below is at i + 8, which this bound keeps inside the data. The separate
    // size test stops the unsigned subtraction from wrapping on short input.
    while (b.size() >= 9 && i < b.size() - 9) {
      if (uint8_t(b[i]) != 0xFF) {
        ++i;
        continue;
      }
      uint8_t marker = uint8_t(b[i + 1]);
      // Baseline and progressive frame headers carry the size after the marker, a two-byte length
      // and one precision byte. Height comes before width, the reverse of PNG and GIF.
      if (marker == 0xC0 || marker == 0xC2) {
        int64_t h = be16(b, i + 5), w = be16(b, i + 7);
        if (w > 0 && h > 0) return {w, h};
        return {0, 0};
      }
      // A segment's length counts its own two bytes but not the marker's, hence the extra 2. A
      // segment at offset 2 with length 4 leads to offset 8. The step is at least 2, so the loop
      // ends even on a zero length.
      i += 2 + be16(b, i + 2);
    }
  }
  return {0, 0};
}

// Gives six uppercase hex digits without '#', the form Word's colour attributes take. Named
// colours, negative channels and four-digit hex yield nullopt, and an alpha value is ignored
// because the rgb pattern stops after the third channel.
std::optional<std::string> normalizeColor(std::string_view s) {
  static const RE2 hex("#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})");
  static const RE2 rgb("rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)");
  std::string_view t = text::TrimSpace(s);
  std::string digits;
  if (RE2::FullMatch(t, hex, &digits)) {
    std::string up = text::ToUpper(digits);
    if (up.size() == 3) return std::string{up[0], up[0], up[1], up[1], up[2], up[2]};
    return up;
  }
  std::string r, g, b;
  if (RE2::PartialMatch(t, rgb, &r, &g, &b)) {
    // Longer digit runs are capped without being parsed, so stoi cannot throw on a huge number.
    // Three-digit values are clamped: 300 becomes 255, written FF.
    auto channel = [](const std::string& d) {
      if (d.size() > 3) return 255;
      return std::min(255, std::stoi(d));
    };
    return fmt::format("{:02X}{:02X}{:02X}", channel(r), channel(g), channel(b));
  }
  return std::nullopt;
}

// Takes the first number found in the text and ignores what surrounds it, apart from a px suffix.
// Text without a number gives nullopt.
std::optional<int64_t> sizeToHalfPoints(std::string_view s) {
  static const RE2 number("(\\d+(?:\\.\\d+)?)");
  std::string_view t = text::TrimSpace(s);
  std::string n;
  if (!RE2::PartialMatch(t, number, &n)) return std::nullopt;
  auto v = number::ParseDouble(n);
  if (!v) return std::nullopt;
  // A CSS pixel is 0.75 points, so 1.5 half-points: 16px gives 24. Other units, or none, are read
  // as points, so 11pt gives 22.
  bool px = text::HasSuffix(text::ToLower(t), "px");
  return roundHalfUp(px ? *v * 1.5 : *v * 2);
}

// WordprocessingML calls justified text "both". An empty or unknown value falls back to left.
std::string_view alignmentValue(std::string_view align) {
  if (align == "right") return "right";
  if (align == "center") return "center";
  if (align == "justify") return "both";
  return "left";
}

// Appends nothing for a run without styling. A run whose only setting is a colour or size that
// cannot be parsed still gets an empty w:rPr, because the test looks at the raw strings.
void writeHTMLRunProperties(std::string& out, const RunStyle& s) {
  if (!s.bold && !s.italic && !s.underline && !s.strike && !s.code && s.color.empty() &&
      s.backgroundColor.empty() && s.fontSize.empty() && s.fontFamily.empty() && s.charStyle.empty())
    return;
  // Children in the order the WordprocessingML schema requires.
  out += "<w:rPr>";
  // A run can name only one character style, so an explicit one takes precedence over the code
  // style.
  if (!s.charStyle.empty()) out += fmt::format("<w:rStyle w:val=\"{}\"/>", XMLEscape(s.charStyle));
  else if (s.code) out += "<w:rStyle w:val=\"HTMLCode\"/>";
  // An explicit family also replaces the code font. The same face is set for all four script
  // groups so that mixed text does not change font midway.
  if (!s.fontFamily.empty()) {
    std::string f = XMLEscape(s.fontFamily);
    out += fmt::format("<w:rFonts w:ascii=\"{0}\" w:hAnsi=\"{0}\" w:cs=\"{0}\" w:eastAsia=\"{0}\"/>", f);
  } else if (s.code) {
    out += "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:cs=\"Consolas\" w:eastAsia=\"Consolas\"/>";
  }
  if (s.bold) out += "<w:b/><w:bCs/>";
  if (s.italic) out += "<w:i/><w:iCs/>";
  if (s.strike) out += "<w:strike/>";
  if (!s.color.empty()) {
    if (auto c = normalizeColor(s.color)) out += fmt::format("<w:color w:val=\"{}\"/>", *c);
  }
  if (!s.fontSize.empty()) {
    if (auto hp = sizeToHalfPoints(s.fontSize)) out += fmt::format("<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", *hp);
  }
  if (s.underline) out += "<w:u w:val=\"single\"/>";
  if (!s.backgroundColor.empty()) {
    if (auto c = normalizeColor(s.backgroundColor))
      out += fmt::format("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{}\"/>", *c);
  }
  out += "</w:rPr>";
}

// Unpacks a data URL and hands the bytes to addImageBytes. The scheme is matched case-sensitively,
// and the first comma separates header from payload.
Result<StoredImage> htmlBuilder::addImage(std::string_view src, int64_t width, int64_t height) {
  if (!text::HasPrefix(src, "data:")) return Failf("only data URLs are supported for embedded images");
  std::string_view rest = src.substr(5);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return Failf("invalid data URL");
  std::string_view header = rest.substr(0, comma);
  std::string_view payload = rest.substr(comma + 1);
  std::string mime;
  std::string data;
  if (text::HasSuffix(header, ";base64")) {
    // Seven is the length of ";base64", so "image/png;base64" leaves "image/png".
    mime = header.substr(0, header.size() - 7);
    auto decoded = base64::Decode(payload);
    if (!decoded) return Fail(Error::Wrap("decode base64", decoded.error()));
    data = std::move(*decoded);
  } else {
    mime = header;
    data = payload;
  }
  return addImageBytes(mime, std::move(data), width, height);
}

// Settles the stored type and extension, fills in missing dimensions and appends the picture. Each
// failure returns before the counter moves, so a refused picture leaves the store as it was.
Result<StoredImage> htmlBuilder::addImageBytes(std::string_view mime, std::string data, int64_t width,
                                               int64_t height) {
  std::string recorded, ext;
  if (mime == "image/jpeg" || mime == "image/jpg") {
    recorded = "image/jpeg", ext = "jpg";
  } else if (mime == "image/png") {
    recorded = "image/png", ext = "png";
  } else if (mime == "image/gif") {
    recorded = "image/gif", ext = "gif";
  } else if (mime == "image/bmp") {
    recorded = "image/bmp", ext = "bmp";
  } else if (mime == "image/tiff") {
    recorded = "image/tiff", ext = "tiff";
  } else if (mime == "image/webp") {
    NUVRA_TRY(data, webpToPNG(data));
    recorded = "image/png", ext = "png";
  } else if (text::HasPrefix(data, kPNGSignature)) {
    recorded = "image/png", ext = "png";
  } else {
    return Failf("unsupported image type {} for DOCX", text::Quote(mime));
  }
  // A dimension below 1 counts as missing and is filled in by itself; the other is kept and no
  // aspect ratio is applied. It stays 0 when the format cannot be measured.
  if (width < 1 || height < 1) {
    auto [sw, sh] = sniffImageSize(data);
    if (width < 1) width = sw;
    if (height < 1) height = sh;
  }
  ++counter;
  htmlImage img;
  img.id = counter;
  img.data = std::move(data);
  img.mime = std::move(recorded);
  img.filename = fmt::format("image{}.{}", counter, ext);
  // These hold the size as given or sniffed; no conversion to EMU happens here.
  img.pxWidthEMU = width;
  img.pxHeightEMU = height;
  images.push_back(std::move(img));
  return StoredImage{imageRelID(images.size() - 1), width, height};
}

// Index 0 maps to rId2. From index 898 on, the ids shift by three, so 898 gives rId903 and the ids
// stay unique.
std::string imageRelID(size_t index) {
  size_t n = index + 2;
  if (n >= 900) n += 3;  // rId900-902 belong to numbering, header and footer
  return fmt::format("rId{}", n);
}

// Recomputes each id from the position in the list, so images must keep the order in which
// addImageBytes returned their ids.
std::string imageRelationships(const htmlBuilder& store) {
  std::string s;
  for (size_t i = 0; i < store.images.size(); ++i)
    s += Relationship(imageRelID(i), kRelImage, "media/" + store.images[i].filename);
  return s;
}

// Each picture gets its own override because contentTypes declares no default for image
// extensions.
std::string imageOverrides(const htmlBuilder& store) {
  std::string s;
  for (const auto& img : store.images)
    s += fmt::format("<Override PartName=\"/word/media/{}\" ContentType=\"{}\"/>", img.filename, img.mime);
  return s;
}

// Entry names must match the relationship targets and the override part names, which are built
// from the same filename. BMP and TIFF go through WriteZipFile instead of being stored as they
// are.
Status writeMediaEntries(zip::Writer& zw, const htmlBuilder& store) {
  for (const auto& img : store.images) {
    std::string name = "word/media/" + img.filename;
    // These formats are compressed already: deflate would only cost time.
    bool compressed = img.mime == "image/png" || img.mime == "image/jpeg" || img.mime == "image/gif";
    if (!compressed) {
      NUVRA_CHECK(WriteZipFile(zw, name, img.data));
    } else if (auto st = zw.AddStored(name, img.data); !st) {
      return Fail(Wrapf(st.error(), "create zip entry {}", name));
    }
  }
  return Ok();
}

}  // namespace nuvra::docx::internal
