#include "internal/platform/archive/unpack.h"
#include "nuvra-shared/base/call_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/platform/archive/test_archive.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::platform::archive {
namespace {

using testutil::TestEntry;
using testutil::WriteArchive;
namespace stdfs = std::filesystem;

class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    Reset();
  }

  void Reset() {
    dest_ = root_ + "/dest";
    stdfs::remove_all(dest_);
    stdfs::create_directories(dest_);
  }
  // Writes the archive; false when the format cannot hold the entries.
  bool Write(bool zip, const std::vector<TestEntry>& entries) {
    return WriteArchive(Archive(zip), zip, entries);
  }
  std::string Archive(bool zip) const { return root_ + (zip ? "/a.zip" : "/a.tar.gz"); }
  Status Run(bool zip, const Limits& limits = {}, const Context& ctx = Context::Background()) {
    return Unpack(ctx, Archive(zip), dest_, zip ? Format::kZip : Format::kTarGz, {}, limits);
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static mode_t Mode(const std::string& p) {
    struct stat st{};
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

  nuvra::testing::TempDir tmp_;
  const std::string root_ = tmp_.path();
  std::string dest_;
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
  Messages es{.unsafePath = "ruta insegura en runtime: {0}", .quote = true};
  EXPECT_EQ(SafeTarget("/d", "../x", es).error().Message(), "ruta insegura en runtime: \"../x\"");
}

TEST_F(UnpackTest, UnpacksFilesFoldersAndLinksInsideInBothFormats) {
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zip" : "tar");
    Reset();
    std::vector<TestEntry> entries = {
        {.path = "./", .type = TestEntry::kDir, .mode = 0755},
        {.path = "bin", .type = TestEntry::kDir, .mode = 0700},
        {.path = "bin/llama-server", .content = "#!/bin/sh\n", .mode = 04750},
        {.path = "bin/lib/libggml.so.1", .content = "lib", .mode = 0},
        {.path = "bin/lib/libggml.so", .content = "libggml.so.1", .type = TestEntry::kSymlink},
        {.path = "docs/./x/../readme.txt", .content = "hi"},
        {.path = "alias", .content = "bin/lib", .type = TestEntry::kSymlink},
        {.path = "bin/lib/later", .content = "first"},
        {.path = "bin/lib/later", .content = "second"},
    };
    if (!zip) entries.push_back({.path = "docs/hard", .content = "docs/readme.txt", .type = TestEntry::kHardlink});
    ASSERT_TRUE(Write(zip, entries));
    auto st = Run(zip);
    ASSERT_TRUE(st) << st.error().Message();
    EXPECT_EQ(Mode(dest_ + "/bin") & 07777, 0755u);
    EXPECT_EQ(Mode(dest_ + "/bin/llama-server") & 07777, 0750u) << "set-id bits dropped";
    EXPECT_EQ(Mode(dest_ + "/bin/lib/libggml.so.1") & 07777, 0644u);
    EXPECT_TRUE(S_ISLNK(Mode(dest_ + "/bin/lib/libggml.so")));
    EXPECT_EQ(Read(dest_ + "/bin/lib/libggml.so"), "lib");
    EXPECT_EQ(Read(dest_ + "/docs/readme.txt"), "hi");
    EXPECT_EQ(Read(dest_ + "/alias/later"), "second");
    if (!zip) {
      EXPECT_EQ(Read(dest_ + "/docs/hard"), "hi");
    }
  }
}

TEST_F(UnpackTest, RefusalsInBothFormats) {
  using T = TestEntry;
  struct Case {
    const char* name;
    std::vector<TestEntry> entries;
    const char* error;
  } cases[] = {
      {"absolute", {{.path = "/tmp/escape", .content = "x"}}, "unsafe path in archive: /tmp/escape"},
      {"climbs out", {{.path = "ok", .content = "1"}, {.path = "../escape", .content = "x"}},
       "unsafe path in archive: ../escape"},
      {"climbs out inside", {{.path = "a/../../escape", .content = "x"}}, "unsafe path in archive: a/../../escape"},
      {"absolute link", {{.path = "bin/passwd", .content = "/etc/passwd", .type = T::kSymlink}},
       "absolute link not allowed: /etc/passwd"},
      {"link climbs out", {{.path = "bin/up", .content = "../../etc", .type = T::kSymlink}},
       "path outside the destination: bin/up"},
      {"link to the folder above", {{.path = "bin/self", .content = "../..", .type = T::kSymlink}},
       "path outside the destination: bin/self"},
      // Each reads as inside alone; x leaves once y exists.
      {"link through a later link",
       {{.path = "a/b/c/x", .content = "y/../../..", .type = T::kSymlink},
        {.path = "a/b/c/y", .content = "../..", .type = T::kSymlink}},
       "path outside the destination: a/b/c/x"},
      {"link through an earlier link",
       {{.path = "s/t/p", .content = "..", .type = T::kSymlink},
        {.path = "s/t/p/q", .content = "../..", .type = T::kSymlink}},
       "path outside the destination: s/t/p/q"},
      {"write through a link",
       {{.path = "sub", .type = T::kDir}, {.path = "l", .content = "sub", .type = T::kSymlink},
        {.path = "l/f", .content = "x"}},
       "path outside the destination: l/f"},
      {"folder through a link",
       {{.path = "l", .content = "..", .type = T::kSymlink}, {.path = "l/d", .type = T::kDir}},
       "path outside the destination: l"},
      {"hard link out", {{.path = "h", .content = "../victim", .type = T::kHardlink}},
       "path outside the destination: h"},
      {"hard link to a link",
       {{.path = "x", .content = "1"}, {.path = "d/l", .content = "../x", .type = T::kSymlink},
        {.path = "l2", .content = "d/l", .type = T::kHardlink}},
       "path outside the destination: l2"},
      {"pipe", {{.path = "fifo", .type = T::kFifo}}, "unsupported archive entry: fifo"},
      {"device", {{.path = "null", .type = T::kCharDevice}}, "unsupported archive entry: null"},
  };
  for (bool zip : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zip ? "zip: " : "tar: ") + c.name);
      Reset();
      if (!Write(zip, c.entries)) {
        // ZIP cannot store hard links, devices or pipes.
        EXPECT_TRUE(zip);
        continue;
      }
      auto st = Run(zip);
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), c.error);
      ExpectNothingOutside();
    }
  }
}

TEST_F(UnpackTest, CapsCancellationAndUnreadableArchives) {
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zip" : "tar");
    Reset();
    ASSERT_TRUE(Write(zip, {{.path = "a", .content = std::string(600, 'a')},
                            {.path = "b", .content = std::string(600, 'b')},
                            {.path = "c", .content = "c"}}));
    EXPECT_TRUE(Run(zip, {.maxEntryBytes = 600, .maxTotalBytes = 1201, .maxEntries = 3}));
    for (Limits limits : {Limits{.maxEntryBytes = 599}, Limits{.maxTotalBytes = 1200}, Limits{.maxEntries = 2}}) {
      Reset();
      auto st = Run(zip, limits);
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), "archive too large");
    }
    auto [ctx, cancel] = WithCancel(Context::Background());
    cancel();
    auto st = Run(zip, {}, ctx);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "context canceled");
  }
  std::ofstream(root_ + "/a.zip") << "plain text";
  EXPECT_FALSE(Run(true));
  ASSERT_TRUE(WriteArchive(root_ + "/a.tar.gz", true, {{.path = "x", .content = "y"}}));
  auto st = Run(false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "read archive: Unrecognized archive format");
  // A pipe is refused at once, never waited on.
  stdfs::remove(root_ + "/a.zip");
  ASSERT_EQ(::mkfifo((root_ + "/a.zip").c_str(), 0600), 0);
  st = Run(true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "open " + root_ + "/a.zip: not a regular file");
}

// The archive is read in pieces, so one larger than a call's memory share
// still unpacks within it.
TEST_F(UnpackTest, ArchivesLargerThanTheCallShareUnpack) {
  ASSERT_TRUE(Write(true, {{.path = "big", .content = std::string(256 << 10, 'z')}}));
  callmem::Budget budget(1 << 10);
  callmem::Share share(budget);
  auto st = Run(true);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(Read(dest_ + "/big").size(), size_t{256} << 10);
}

}  // namespace
}  // namespace nuvra::platform::archive
