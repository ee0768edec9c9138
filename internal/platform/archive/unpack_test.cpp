#include "internal/platform/archive/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/platform/archive/test_archive.h"

namespace nuvra::platform::archive {
namespace {

using testutil::TestEntry;
using testutil::WriteArchive;
namespace stdfs = std::filesystem;

class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nuvra-unpack-test-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    dest_ = root_ + "/dest";
    stdfs::create_directory(dest_);
    ::umask(022);
  }
  void TearDown() override { stdfs::remove_all(root_); }

  Status Run(bool zip, const std::vector<TestEntry>& entries) {
    std::string path = root_ + (zip ? "/a.zip" : "/a.tar.gz");
    EXPECT_TRUE(WriteArchive(path, zip, entries));
    return Unpack(path, dest_, zip ? Format::kZip : Format::kTarGz);
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static mode_t Mode(const std::string& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode;
  }
  // Nothing was written next to the destination.
  void ExpectNothingOutside() {
    for (const auto& e : stdfs::directory_iterator(root_)) {
      auto name = e.path().filename().string();
      EXPECT_TRUE(name == "dest" || name.starts_with("a.")) << name;
    }
  }

  std::string root_, dest_;
};

TEST(SafeTargetTest, Table) {
  struct Case {
    const char* entry;
    const char* want;  // the joined path, or the error
  } cases[] = {
      {"bin/llama-server", "/d/bin/llama-server"},
      {"a/./b", "/d/a/b"},
      {"a//b", "/d/a/b"},
      {"a/x/../b", "/d/a/b"},
      {".", "unsafe path in archive: ."},
      {"./", "unsafe path in archive: ./"},
      {"", "unsafe path in archive: "},
      {"..", "unsafe path in archive: .."},
      {"../x", "unsafe path in archive: ../x"},
      {"a/../../x", "unsafe path in archive: a/../../x"},
      {"/etc/passwd", "unsafe path in archive: /etc/passwd"},
  };
  for (const auto& c : cases) {
    auto got = SafeTarget("/d", c.entry);
    EXPECT_EQ(got ? *got : got.error().Message(), c.want) << c.entry;
  }
  Messages es{.unsafePath = "ruta insegura en runtime: {}"};
  EXPECT_EQ(SafeTarget("/d", "../x", es).error().Message(), "ruta insegura en runtime: ../x");
}

TEST_F(UnpackTest, TarKeepsModesFoldersAndLinksInside) {
  ASSERT_TRUE(Run(false, {
                             {.path = "bin", .type = TestEntry::kDir, .mode = 0755},
                             {.path = "bin/llama-server", .content = "#!/bin/sh\n", .mode = 0750},
                             {.path = "bin/lib/libggml.so.1", .content = "lib", .mode = 0644},
                             {.path = "bin/lib/libggml.so", .content = "libggml.so.1", .type = TestEntry::kSymlink},
                             {.path = "docs/./readme.txt", .content = "hi"},
                             {.path = "alias", .content = "bin/lib", .type = TestEntry::kSymlink},
                             {.path = "alias/through.txt", .content = "via link"},
                         }));
  EXPECT_EQ(Mode(dest_ + "/bin/llama-server") & 0777, 0750u);
  EXPECT_TRUE(S_ISLNK(Mode(dest_ + "/bin/lib/libggml.so")));
  EXPECT_EQ(Read(dest_ + "/bin/lib/libggml.so"), "lib");
  EXPECT_EQ(Read(dest_ + "/docs/readme.txt"), "hi");
  EXPECT_EQ(Read(dest_ + "/bin/lib/through.txt"), "via link");
}

TEST_F(UnpackTest, TarLinksThatLeaveAreRefused) {
  struct Case {
    const char* name;
    std::vector<TestEntry> entries;
    const char* error;
  } cases[] = {
      {"climbs out", {{.path = "bin/up", .content = "../../etc", .type = TestEntry::kSymlink}},
       "unsafe path in archive: ../etc"},
      {"absolute", {{.path = "bin/passwd", .content = "/etc/passwd", .type = TestEntry::kSymlink}},
       "absolute link not allowed: /etc/passwd"},
      {"to the folder itself", {{.path = "bin/self", .content = "..", .type = TestEntry::kSymlink}},
       "unsafe path in archive: ."},
      // s/t/p points at s, so s/t/p/q's "../.." leaves although it reads as "s".
      {"chain of links",
       {{.path = "s/t/p", .content = "..", .type = TestEntry::kSymlink},
        {.path = "s/t/p/q", .content = "../..", .type = TestEntry::kSymlink}},
       "path outside the destination: s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(dest_);
    stdfs::create_directory(dest_);
    auto st = Run(false, c.entries);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.error);
    ExpectNothingOutside();
  }
}

TEST_F(UnpackTest, TarSkipsHardLinks) {
  ASSERT_TRUE(Run(false, {{.path = "bin/real", .content = "x"},
                          {.path = "bin/hard", .content = "bin/real", .type = TestEntry::kHardlink}}));
  EXPECT_TRUE(stdfs::exists(dest_ + "/bin/real"));
  EXPECT_FALSE(stdfs::exists(dest_ + "/bin/hard"));
}

TEST_F(UnpackTest, ZipWritesLinksAsFilesAndRefusesUnsafePaths) {
  ASSERT_TRUE(Run(true, {{.path = "bin/", .type = TestEntry::kDir, .mode = 0700},
                         {.path = "bin/llama-server", .content = "elf", .mode = 0755},
                         {.path = "bin/link", .content = "../../outside", .type = TestEntry::kSymlink}}));
  EXPECT_EQ(Mode(dest_ + "/bin") & 0777, 0755u);  // ZIP folders always 0755
  EXPECT_EQ(Mode(dest_ + "/bin/llama-server") & 0777, 0755u);
  EXPECT_TRUE(S_ISREG(Mode(dest_ + "/bin/link")));
  EXPECT_EQ(Read(dest_ + "/bin/link"), "../../outside");

  auto st = Run(true, {{.path = "../evil", .content = "x"}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "unsafe path in archive: ../evil");
  ExpectNothingOutside();
}

TEST_F(UnpackTest, WrongFormatFails) {
  std::string path = root_ + "/a.zip";
  ASSERT_TRUE(WriteArchive(path, true, {{.path = "x", .content = "y"}}));
  EXPECT_FALSE(Unpack(path, dest_, Format::kTarGz));
  std::ofstream(root_ + "/a.txt") << "plain text";
  EXPECT_FALSE(Unpack(root_ + "/a.txt", dest_, Format::kZip));
}

}  // namespace
}  // namespace nuvra::platform::archive
