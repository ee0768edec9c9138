#include "nuvra-shared/base/text.h"

#include <gtest/gtest.h>

namespace nuvra::text {
namespace {

TEST(Text, QuoteLikeGo) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\a\v", R"("\n\t\a\v")"},
      {std::string("\x00\x1b", 2), R"("\x00\x1b")"},
      {"\x7f", R"("\x7f")"},
      {"\xff", R"("\xff")"},
      {"ñ€", "\"ñ€\""},
      {"\u00a0\u200b", R"("\u00a0\u200b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want);
}

// A bad or cut sequence is found wherever it sits after a run of ASCII,
// across the scan's sixteen- and eight-byte steps.
TEST(Text, ValidUTF8AtEveryOffset) {
  const std::string bad[] = {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"};
  const std::string good[] = {"\xc3\xb1", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbd"};
  for (size_t at = 0; at < 40; ++at) {
    std::string pad(at, 'a');
    for (const auto& b : bad) {
      EXPECT_FALSE(ValidUTF8(pad + b + std::string(20, 'z'))) << at;
      EXPECT_FALSE(ValidUTF8(pad + "\xc3\xb1" + b)) << at;
    }
    for (const auto& g : good) EXPECT_TRUE(ValidUTF8(pad + g + "z" + g + std::string(at, 'z'))) << at;
  }
}

TEST(Text, TrimCaseAndCounts) {
  EXPECT_EQ(TrimSpace("\u00a0 \t hola\u3000\n"), "hola");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(ToLower("ÁRBOL Ñ"), "árbol ñ");
  EXPECT_EQ(ToUpper("año"), "AÑO");
  EXPECT_TRUE(EqualFold("Straße", "STRAßE"));
  EXPECT_FALSE(EqualFold("ab", "abc"));
  EXPECT_EQ(RuneCount("añ€𝄞"), 4u);
  EXPECT_EQ(FirstRunes("añ€𝄞x", 3), "añ€");
  EXPECT_EQ(CutBytes("añ", 2), "a");  // never half of ñ
  EXPECT_EQ(CutBytes("añ", 3), "añ");
  EXPECT_EQ(PieceEnd("añb", 0, 2), 1u);  // never half of ñ
  EXPECT_EQ(PieceEnd("añb", 1, 2), 3u);
  EXPECT_EQ(PieceEnd("a𝄞", 1, 2), 2u);  // a piece holds at least one byte
  EXPECT_EQ(PieceEnd("añ", 0, 9), 3u);
  EXPECT_TRUE(IsLetter(U'ñ'));
  EXPECT_TRUE(IsDigit(U'٣'));
  EXPECT_FALSE(IsLetter(U'3'));
  auto f = Fields("  uno\tdos \u00a0tres ");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[2], "tres");
}

}  // namespace
}  // namespace nuvra::text
