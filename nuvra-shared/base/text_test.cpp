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
  EXPECT_TRUE(IsLetter(U'ñ'));
  EXPECT_TRUE(IsDigit(U'٣'));
  EXPECT_FALSE(IsLetter(U'3'));
  auto f = Fields("  uno\tdos \u00a0tres ");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[2], "tres");
}

}  // namespace
}  // namespace nuvra::text
