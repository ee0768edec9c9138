#include "nuvra-shared/base/pages.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace nuvra::pages {
namespace {

TEST(Pages, ReleaseZerosOnlyTheWholePagesInside) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string s(page * 8, 'x');
  // From the middle of a page to the middle of another.
  size_t from = page + page / 2, size = page * 5;
  Release(s.data() + from, size);
  size_t firstWhole = (reinterpret_cast<uintptr_t>(s.data() + from) + page - 1) / page * page -
                      reinterpret_cast<uintptr_t>(s.data());
  size_t endWhole = (reinterpret_cast<uintptr_t>(s.data() + from + size)) / page * page -
                    reinterpret_cast<uintptr_t>(s.data());
  for (size_t i = 0; i < s.size(); ++i) {
    char want = i >= firstWhole && i < endWhole ? '\0' : 'x';
    ASSERT_EQ(s[i], want) << i;
  }
  Release(s.data(), 10);  // less than a page: nothing
  EXPECT_EQ(s[0], 'x');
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
