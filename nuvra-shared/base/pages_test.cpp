#include "nuvra-shared/base/pages.h"

#include <gtest/gtest.h>

namespace nuvra::pages {
namespace {

TEST(Pages, ReleaseZerosOnlyTheWholeHugePagesInside) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  std::string s(kHuge * 8, 'x');
  // From the middle of a huge page to the middle of another.
  size_t from = kHuge + kHuge / 2, size = kHuge * 5;
  const char* end = Release(s.data() + from, size);
  auto at = [&](const char* p) { return static_cast<size_t>(p - s.data()); };
  auto base = reinterpret_cast<uintptr_t>(s.data());
  size_t firstWhole = ((base + from + kHuge - 1) & ~(kHuge - 1)) - base;
  size_t endWhole = ((base + from + size) & ~(kHuge - 1)) - base;
  EXPECT_EQ(at(end), endWhole);
  for (size_t i = 0; i < s.size(); i += 4096) {
    char want = i >= firstWhole && i < endWhole ? '\0' : 'x';
    ASSERT_EQ(s[i], want) << i;
  }
  EXPECT_EQ(s[firstWhole - 1], 'x');
  EXPECT_EQ(s[endWhole], 'x');
  // Less than a whole huge page: nothing goes back.
  EXPECT_EQ(Release(s.data() + endWhole + 1, kHuge), s.data() + endWhole + 1);
  EXPECT_EQ(s[endWhole + kHuge / 2], 'x');
}

TEST(Pages, ReserveKeepsTheText) {
  for (size_t size : {size_t{5}, size_t{3} << 20}) {
    std::string s(size, 'q');
    s.back() = 'z';
    Reserve(s, size * 8);
    EXPECT_GE(s.capacity(), size * 8);
    ASSERT_EQ(s.size(), size);
    EXPECT_EQ(s.find_first_not_of('q'), size - 1);
    size_t before = s.capacity();
    Reserve(s, 1);  // room already there
    EXPECT_EQ(s.capacity(), before);
  }
}

}  // namespace
}  // namespace nuvra::pages
