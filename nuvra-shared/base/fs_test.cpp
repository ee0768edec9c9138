#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/testing/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nuvra::fs::atomic_write_test {
namespace {

using nuvra::testing::TempDir;

void WriteText(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

void MakeOld(const std::string& p) {
  struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(WriteAtomic, RemovesOnlyItsOwnStaleTemporaries) {
  TempDir dir;
  std::string target = (dir / "t.docx");
  WriteText(target, "previous");
  WriteText((dir / "elsewhere"), "x");
  struct Case {
    std::string name;
    char kind;  // f: file, d: folder, l: link
    bool removed;
  } cases[] = {
      {".t.docx.tmp1234567890", 'f', true},
      {".t.docx.tmp7", 'f', true},
      {".t.docx.tmp", 'f', false},       // no digits: not a name of ours
      {".t.docx.tmp12a", 'f', false},
      {".t.docx.tmp12.bak", 'f', false},
      {"t.docx.tmp12", 'f', false},      // not hidden
      {".u.docx.tmp12", 'f', false},     // another target's
      {".t.docx.tmp99", 'd', false},     // not a regular file
      {".t.docx.tmp98", 'l', false},
  };
  for (const auto& c : cases) {
    std::string p = (dir / c.name);
    if (c.kind == 'f') WriteText(p, "stale");
    if (c.kind == 'd') {
      ASSERT_EQ(::mkdir(p.c_str(), 0755), 0);
    }
    if (c.kind == 'l') {
      ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), p.c_str()), 0);
    }
    MakeOld(p);
  }
  ASSERT_TRUE(WriteFileAtomic(Local(), target, "new", 0644));
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  for (const auto& c : cases)
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status((dir / c.name))), c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists((dir / "elsewhere")));
}

}  // namespace
}  // namespace nuvra::fs::atomic_write_test
