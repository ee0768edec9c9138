/*
 * Exercises the media half of the Word writers: escaping, colour and size parsing, picture
 * measuring, the image store, relationship ids and run formatting. The parsing tests are tables of
 * input and expected output, with nullopt for values that must be rejected. The store tests feed
 * data URLs through addImage and then look at both the returned record and the stored entry, so
 * ids and filenames depend on the order of the calls. Binary inputs are assembled by hand or by
 * the MakePNG and MakeWebP helpers.
 */
#include <gtest/gtest.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/docx/export_test_support.h"
#include "nuvra-shared/docx/writer_internal.h"

namespace nuvra::docx::internal {
namespace {

using testing::MakePNG;
using testing::MakeWebP;

// The NUL case passes an explicit length of 8, since construction from a plain literal would stop
// at the NUL. Its literal is split so that the "be" of "bel" is not read as more hex digits of the
// escape.
TEST(WordMedia, EscapingCoversMarkupControlAndInvalidBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"\"q\" 'a'", "&#34;q&#34; &#39;a&#39;"},
      {"t\tl\nc\r", "t&#x9;l&#xA;c&#xD;"},
      {std::string("nul\x00" "bel\x07", 8), "nul\uFFFDbel\uFFFD"},
      {"bad \xff\xfe end", "bad \uFFFD\uFFFD end"},
      {"\xEF\xBF\xBE", "\uFFFD"},  // U+FFFE is not an XML character
      {"ñ 日本 😀", "ñ 日本 😀"},
  };
  for (const auto& c : cases) EXPECT_EQ(XMLEscape(c.in), c.out) << c.in;
}

// Covers clamping (300 becomes FF, next to 20 as 14 and 10 as 0A), the doubled three-digit form
// and surrounding blanks. A negative channel must reject the whole colour.
TEST(WordMedia, ColoursNormalise) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {{"#1a2b3c", "1A2B3C"}, {"abc", "AABBCC"}, {" #FFF ", "FFFFFF"},  {"rgb(300, 20, 10)", "FF140A"},
               {"rgba( 1 ,2, 3, 0.5)", "010203"}, {"rgb(10, -1, 20)", std::nullopt}, {"red", std::nullopt},
               {"transparent", std::nullopt},       {"#abcd", std::nullopt},           {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(normalizeColor(c.in), c.out) << c.in;
}

// Two cases pin the rounding: 12.5px is 18.75 half-points and gives 19, while 13PX is 19.5 and
// gives 20. The em value shows that an unknown unit is read as points.
TEST(WordMedia, FontSizesToHalfPoints) {
  struct Case {
    const char* in;
    std::optional<int64_t> out;
  } cases[] = {{"16px", 24}, {"11pt", 22}, {"10.5", 21}, {"12.5px", 19}, {"1.2em", 2}, {"13PX", 20}, {"large", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(sizeToHalfPoints(c.in), c.out) << c.in;
}

TEST(WordMedia, SniffsPictureSizes) {
  std::string png = MakePNG(7, 3);
  EXPECT_EQ(sniffImageSize(png), std::make_pair(int64_t{7}, int64_t{3}));
  // Appending the literal stops at its NUL, so the high byte of the height comes from the zero
  // padding after it.
  std::string gif = std::string("GIF89a") + "\x05\x01\x02\x00" + std::string(10, '\0');
  EXPECT_EQ(sniffImageSize(gif), std::make_pair(int64_t{261}, int64_t{2}));
  // APP0 and APP1 segments come before the progressive frame header.
  std::string jpeg = std::string("\xFF\xD8", 2) + std::string("\xFF\xE0\x00\x04\x00\x00", 6) +
                     std::string("\xFF\xE1\x00\x06\x00\x00\x00\x00", 8) +
                     std::string("\xFF\xC2\x00\x11\x08\x01\x2C\x01\x90\x03", 10) + std::string(12, '\0');
  // The walk goes from offset 2 to 8 and then 16, where the frame header holds height 0x012C (300)
  // before width 0x0190 (400).
  EXPECT_EQ(sniffImageSize(jpeg), std::make_pair(int64_t{400}, int64_t{300}));
  // After the only segment the walk meets zeros and steps over them one at a time until the data
  // runs out.
  std::string noFrame = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8) + std::string(20, '\0');
  EXPECT_EQ(sniffImageSize(noFrame), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_EQ(sniffImageSize("BM...."), std::make_pair(int64_t{0}, int64_t{0}));
}

// One store serves the whole test, so every accepted picture advances the numbering that later
// checks rely on.
TEST(WordMedia, ImageStoreAcceptsAndRefuses) {
  std::string png = MakePNG(30, 20);
  std::string pngURL = "data:image/png;base64," + base64::Encode(png);
  // Starts like a JPEG but has no frame header, so it can be stored under a JPEG type yet has no
  // size to sniff.
  std::string jpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(40, '\0');

  htmlBuilder store;
  auto first = store.addImage(pngURL, 0, 0);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(first->relId, "rId2");
  EXPECT_EQ(first->width, 30);
  EXPECT_EQ(first->height, 20);
  auto second = store.addImage(pngURL, 100, 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->relId, "rId3");
  EXPECT_EQ(second->width, 100);  // a given size wins, a missing one is sniffed
  EXPECT_EQ(second->height, 20);
  ASSERT_EQ(store.images.size(), 2u);
  EXPECT_EQ(store.images[0].filename, "image1.png");
  EXPECT_EQ(store.images[1].filename, "image2.png");

  // The conversion shows in three places: the recorded type, the file extension and the PNG
  // signature at the start of the data.
  auto webp = store.addImage("data:image/webp;base64," + base64::Encode(MakeWebP(5, 4)), 0, 0);
  ASSERT_TRUE(webp) << webp.error().Message();
  EXPECT_EQ(store.images.back().mime, "image/png");
  EXPECT_EQ(store.images.back().filename, "image3.png");
  EXPECT_TRUE(store.images.back().data.starts_with("\x89PNG"));
  EXPECT_EQ(webp->width, 5);

  // An unlisted type is accepted here because the bytes start with the PNG signature; the same
  // type around JPEG bytes is among the refusals below.
  auto octet = store.addImage("data:application/octet-stream;base64," + base64::Encode(png), 0, 0);
  ASSERT_TRUE(octet);
  EXPECT_EQ(store.images.back().mime, "image/png");
  auto capital = store.addImage("data:image/PNG;base64," + base64::Encode(png), 0, 0);
  ASSERT_TRUE(capital);  // only through the PNG signature
  auto jpg = store.addImage("data:image/jpg;base64," + base64::Encode(jpegBytes), 0, 0);
  ASSERT_TRUE(jpg);
  EXPECT_EQ(store.images.back().mime, "image/jpeg");
  EXPECT_EQ(store.images.back().filename, "image6.jpg");
  auto bmp = store.addImage("data:image/bmp;base64,Qk0=", 0, 0);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->width, 0);  // BMP is not measured
  // Two PNGs, the WebP, the octet stream, the capitalised type, the JPEG and the BMP make seven.
  EXPECT_EQ(store.counter, 7);

  struct Refusal {
    std::string src, message;
  } refusals[] = {
      {"https://example.com/a.png", "only data URLs are supported for embedded images"},
      {"/home/u/a.png", "only data URLs are supported for embedded images"},
      {"DATA:image/png;base64,AAAA", "only data URLs are supported for embedded images"},
      {"data:image/png;base64", "invalid data URL"},
      {"data:image/png;base64,%%%", "decode base64: illegal base64 data at input byte 0"},
      {"data:application/octet-stream;base64," + base64::Encode(jpegBytes),
       "unsupported image type \"application/octet-stream\" for DOCX"},
      {"data:image/webp;base64," + base64::Encode("RIFFxxxxWEBPnope"), "decode webp: image: invalid WebP data"},
  };
  // The refusals run against the filled store, so the counts checked afterwards would expose a
  // picture stored before its error.
  for (const auto& r : refusals) {
    auto res = store.addImage(r.src, 0, 0);
    ASSERT_FALSE(res) << r.src;
    EXPECT_EQ(res.error().Message(), r.message);
  }
  EXPECT_EQ(store.counter, 7);  // refusals store nothing
  EXPECT_EQ(store.images.size(), 7u);
}

// A lossless WebP header declaring width × height, with no pixels behind it.
std::string WebPHeader(uint32_t width, uint32_t height) {
  // The lossless header packs width and height as 14-bit values, each less one, so 16384 is the
  // largest side it can express. The integers are copied in host byte order, which has to be
  // little-endian to match the format.
  uint32_t bits = (width - 1) | ((height - 1) << 14);
  std::string chunk = "\x2f" + std::string(reinterpret_cast<const char*>(&bits), 4) + std::string(16, '\0');
  auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  std::string body = "WEBPVP8L" + le32(uint32_t(chunk.size())) + chunk;
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

// The oversized headers have no usable pixels either, so getting the limit message instead of the
// invalid-data one proves that the size check runs before the decoder.
TEST(WordMedia, PictureDimensionsCappedBeforeDecoding) {
  struct Case {
    std::string webp, message;
  } cases[] = {
      {WebPHeader(16384, 16384), "decode webp: image: 16384x16384 pixels exceed the limit"},
      {WebPHeader(16384, 6104), "decode webp: image: 16384x6104 pixels exceed the limit"},
      {WebPHeader(100, 100), "decode webp: image: invalid WebP data"},  // within the cap, but no pixels
  };
  for (const auto& c : cases) {
    htmlBuilder store;
    auto res = store.addImage("data:image/webp;base64," + base64::Encode(c.webp), 0, 0);
    ASSERT_FALSE(res) << c.message;
    EXPECT_EQ(res.error().Message(), c.message);
  }
  htmlBuilder store;
  // A side of 10000 passes when the other is 2, so a long side alone is no reason for refusal.
  EXPECT_TRUE(store.addImage("data:image/webp;base64," + base64::Encode(MakeWebP(10000, 2)), 0, 0));
}

// Checks both sides of the jump: index 897 gives the last id before the reserved block, and 898
// the first one after it.
TEST(WordMedia, RelationshipIdsSkipTheReservedOnes) {
  EXPECT_EQ(imageRelID(0), "rId2");
  EXPECT_EQ(imageRelID(897), "rId899");
  EXPECT_EQ(imageRelID(898), "rId903");
}

TEST(WordMedia, RunPropertiesInSchemaOrder) {
  std::string out;
  writeHTMLRunProperties(out, RunStyle{});
  EXPECT_EQ(out, "");
  // The colour string is set but cannot be parsed, so the element is opened and closed with
  // nothing inside.
  RunStyle onlyBadColour;
  onlyBadColour.color = "red";
  writeHTMLRunProperties(out, onlyBadColour);
  EXPECT_EQ(out, "<w:rPr></w:rPr>");

  RunStyle all;
  // With both code and a font family set, the expected text keeps the HTMLCode style but names
  // Georgia instead of Consolas.
  all.bold = all.italic = all.underline = all.strike = all.code = true;
  all.color = "#0563c1";
  all.backgroundColor = "rgb(255,242,204)";
  all.fontSize = "16px";
  all.fontFamily = "Georgia";
  out.clear();
  writeHTMLRunProperties(out, all);
  EXPECT_EQ(out,
            "<w:rPr><w:rStyle w:val=\"HTMLCode\"/><w:rFonts w:ascii=\"Georgia\" w:hAnsi=\"Georgia\" w:cs=\"Georgia\" w:eastAsia=\"Georgia\"/>"
            "<w:b/><w:bCs/><w:i/><w:iCs/><w:strike/><w:color w:val=\"0563C1\"/><w:sz w:val=\"24\"/>"
            "<w:szCs w:val=\"24\"/><w:u w:val=\"single\"/><w:shd w:val=\"clear\" w:color=\"auto\" "
            "w:fill=\"FFF2CC\"/></w:rPr>");
  RunStyle code;
  code.code = true;
  out.clear();
  writeHTMLRunProperties(out, code);
  // Finding the text at position 0 makes this a prefix check; what follows the first font
  // attribute is left open.
  EXPECT_EQ(out.find("<w:rPr><w:rStyle w:val=\"HTMLCode\"/><w:rFonts w:ascii=\"Consolas\""), 0u);
}

}  // namespace
}  // namespace nuvra::docx::internal
