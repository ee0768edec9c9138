/*
 * Runs UnpackConfined on archives built in memory and checks both the result and what reaches the
 * disk. Each run unpacks into \"out\" inside its own temporary folder, so an entry that climbs one
 * level would land beside \"out\", where a test can look for it. Refusals are compared by their
 * exact message.
 */
#include "internal/updater/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "internal/updater/test_support.h"

namespace nuvra::updater {
namespace {

using namespace testing;

Status UnpackBytes(const TempDir& dir, const std::string& bytes, const UnpackLimits& limits = {}) {
  WriteFile(dir / "a.archive", bytes);
  // The unpacker resolves the destination first and fails if it is missing.
  std::filesystem::create_directories(dir / "out");
  return UnpackConfined(Context::Background(), dir / "a.archive", dir / "out", limits);
}

TEST(UpdaterUnpack, UnpacksATreeWithLinksInside) {
  for (bool zip : {false, true}) {
    // A new folder for each format, since the unpacker does not overwrite files left by the
    // previous pass.
    TempDir dir;
    auto st = UnpackBytes(dir, MakeArchive({Dir("Nuvra/"), File("Nuvra/nuvra", "#!/bin/sh\n", 04755),
                                            File("./Nuvra/lib/libx.so.1", "elf"), Symlink("Nuvra/lib/libx.so", "libx.so.1"),
                                            Symlink("Nuvra/bin", "."), File("Nuvra/share/a b.txt", "texto")},
                                           zip));
    ASSERT_TRUE(st) << st.error().Message();
    // Reading through the link shows that it was made and resolves to libx.so.1 beside it.
    EXPECT_EQ(ReadFile(dir / "out/Nuvra/lib/libx.so"), "elf");
    EXPECT_EQ(ReadFile(dir / "out/Nuvra/share/a b.txt"), "texto");
    struct stat s;
    ASSERT_EQ(stat((dir / "out/Nuvra/nuvra").c_str(), &s), 0);
    // The mask 07777 keeps the set-id and sticky bits in the comparison; 0777 would hide a
    // surviving 04000.
    EXPECT_EQ(s.st_mode & 07777, 0755) << "set-id bits are dropped";
  }
}

TEST(UpdaterUnpack, RefusesEntriesThatLeaveTheFolder) {
  // `bad` is the entry the error must name, which is not always the first: in \"symlink through
  // symlink\", \"a\" is valid and \"b\" is refused.
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* bad;
  } cases[] = {
      {"dot-dot", {File("ok", "1"), File("../escape", "x")}, "../escape"},
      {"dot-dot inside", {File("a/../../escape", "x")}, "a/../../escape"},
      {"absolute", {File("/tmp/nuvra-escape", "x")}, "/tmp/nuvra-escape"},
      {"symlink out", {Symlink("lib", "../../etc")}, "lib"},
      {"absolute symlink", {Symlink("passwd", "/etc/passwd")}, "passwd"},
      {"symlink through symlink", {Symlink("a", "."), Symlink("b", "a/../outside-target")}, "b"},
      {"hard link out", {Hardlink("h", "../victim")}, "h"},
      {"hard link to symlink", {Dir("d/"), File("x", "1"), Symlink("d/l", "../x"), Hardlink("l2", "d/l")}, "l2"},
      {"pipe", {Entry{Entry::kFifo, "fifo", "", 0644}}, "fifo"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto st = UnpackBytes(dir, MakeArchive(c.entries));
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().Message(), "unsafe archive entry \"" + std::string(c.bad) + "\"") << c.what;
    // \"../escape\" and \"a/../../escape\" from \"out\" would both end up at this path.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/escape")) << c.what;
  }
}

TEST(UpdaterUnpack, CapsInflatedSizeAndRefusesNonArchives) {
  TempDir dir;
  // The header declares 100000 bytes against a limit of 1000, so this is refused on the declared
  // size, before any data is read.
  auto st = UnpackBytes(dir, MakeArchive({File("big", std::string(100000, 'z'))}), UnpackLimits{.maxBytes = 1000});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "update archive too large");

  TempDir other;
  st = UnpackBytes(other, "this is not an archive at all");
  ASSERT_FALSE(st);
  // The part before the colon is the unpacker's own; the rest is libarchive's text.
  EXPECT_EQ(st.error().Message(), "open update archive: Unrecognized archive format");
}

}  // namespace
}  // namespace nuvra::updater
