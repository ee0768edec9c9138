// The test programs' entry. With NUVRA_TEST_LOCALE set (ctest sets it), the
// whole process runs under that locale, as the window does under GTK on the
// user's desktop, so that a number read or written through the locale fails a
// test. Child processes keep the environment they are given.
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (const char* name = std::getenv("NUVRA_TEST_LOCALE"); name != nullptr && *name != '\0') {
    if (std::setlocale(LC_ALL, name) == nullptr) {
      std::fprintf(stderr, "test locale %s is not available (scripts/setup.sh generates it)\n", name);
      return 2;
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
