/*
 * Pins the base64 codec to fixed pairs, then feeds the decoder malformed text and checks that
 * refusals carry the byte-position wording. The unpadded forms are tested apart from the strict
 * default.
 */
#include "nuvra-shared/base/base64.h"

#include <gtest/gtest.h>

namespace nuvra::base64 {
namespace {

TEST(Base64, RoundTripsAndKnownValues) {
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
               {std::string("\x00\xff\xfe", 3), "AP/+"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.plain), c.encoded);
    auto d = Decode(c.encoded);
    ASSERT_TRUE(d) << c.encoded;
    EXPECT_EQ(*d, c.plain);
  }
  std::string all;
  // 768 is 3 * 256 and 256 leaves remainder 1 on division by 3, so each byte value lands in all
  // three positions of a 3-byte group.
  for (int i = 0; i < 256 * 3; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(*Decode(Encode(all)), all);
}

TEST(Base64, DecodeIsStrictButSkipsLineBreaks) {
  EXPECT_EQ(*Decode("Zm9v\r\nYmFy"), "foobar");
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v YmFy", "Zm9-", "Zg==Zg==", "=Zg=", "Zm9v\x01"}) {
    auto d = Decode(bad);
    EXPECT_FALSE(d) << bad;
    if (!d) {
      EXPECT_NE(d.error().Message().find("illegal base64 data at input byte"), std::string::npos);
    }
  }
}

TEST(Base64, OptionalPaddingAndTheURLSafeForm) {
  EXPECT_EQ(*Decode("Zg", Padding::kOptional), "f");
  EXPECT_EQ(*Decode("Zm8=", Padding::kOptional), "fo");
  EXPECT_FALSE(Decode("Z", Padding::kOptional));
  // The bits regroup into sextets 62, 63, 63, 62, hence "-__-".
  std::string bytes("\xfb\xff\xfe", 3);
  EXPECT_EQ(EncodeURL(bytes), "-__-");
  EXPECT_EQ(EncodeURL("f"), "Zg");
}

}  // namespace
}  // namespace nuvra::base64
