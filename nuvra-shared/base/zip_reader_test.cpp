/*
 * Tests Reader against small archives written to a temporary directory and against fixture files.
 * They cover opening from a path and from bytes, refusal of damaged input, and the three caps: per
 * entry, in total and on the number of entries. Failures are checked by tag, by exact message or
 * by both, so rewording an error in the reader means changing these tests too.
 */
#include "nuvra-shared/base/zip_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::zip {
namespace {

using nuvra::testing::TempDir;
using nuvra::testing::WriteZip;

// File names are appended directly, so the macro's value has to end in a slash.
const std::string kFixtures = std::string(NUVRA_OFFICE_FIXTURES);

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which OpenBytes then refuses.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ZipReader, ReadsEntriesFromFileAndBytes) {
  TempDir dir;
  std::string path = (dir / "a.zip");
  // "b.txt" and "B.txt" differ in case alone, which shows that lookup is exact.
  WriteZip(path, {{"b.txt", "bee"}, {"a/c.xml", std::string(100000, 'x')}, {"B.txt", "upper"}});
  auto fromFile = Reader::Open(path);
  ASSERT_TRUE(fromFile.has_value()) << fromFile.error().Message();
  auto fromBytes = Reader::OpenBytes(Slurp(path));
  ASSERT_TRUE(fromBytes.has_value()) << fromBytes.error().Message();
  for (Reader* r : {&*fromFile, &*fromBytes}) {
    ASSERT_EQ(r->Entries().size(), 3u);
    EXPECT_EQ(r->Entries()[1].name, "a/c.xml");
    EXPECT_EQ(r->Entries()[1].size, 100000u);
    EXPECT_EQ(*r->Read("b.txt"), "bee");
    EXPECT_EQ(*r->Read("B.txt"), "upper");
    EXPECT_EQ(r->Read("a/c.xml")->size(), 100000u);
    auto missing = r->Read("c.txt");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().Is(kNotFound));
    EXPECT_EQ(missing.error().Message(), "open c.txt: file does not exist");
    // The three successful reads add up to 100008 bytes; the failed lookup adds nothing.
    EXPECT_EQ(r->BytesRead(), 100000u + 3 + 5);
  }
}

TEST(ZipReader, RefusesDamagedArchives) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {kFixtures + "not-a-zip.docx", "zip: not a valid zip file"},
      {kFixtures + "truncated.docx", "zip: not a valid zip file"},
      {"/nonexistent/x.docx", "open /nonexistent/x.docx: no such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = Reader::Open(c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  // Starts with the signature of a local file header but has no central directory behind it.
  EXPECT_FALSE(Reader::OpenBytes("PK\x03\x04 not really").has_value());
  EXPECT_FALSE(Reader::OpenBytes("").has_value());
}

// The bomb's 300 MiB entry inflates from a few hundred kilobytes.
TEST(ZipReader, BombStopsAtTheEntryCap) {
  auto r = Reader::Open(kFixtures + "bomb.docx");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  auto huge = r->Read("word/media/huge.bin");
  ASSERT_FALSE(huge.has_value());
  EXPECT_TRUE(huge.error().Is(kLimitExceeded));
  EXPECT_EQ(huge.error().Message(), "zip entry word/media/huge.bin inflates to more than 134217728 bytes");
  // A refused entry leaves the reader usable and takes nothing from the total.
  EXPECT_TRUE(r->Read("word/document.xml").has_value());
  // Read in pieces, the declared size lets the refusal come before any inflating.
  auto stream = r->OpenStream("word/media/huge.bin");
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error().Message(), "zip entry word/media/huge.bin inflates to more than 134217728 bytes");
}

TEST(ZipReader, CapsEntryTotalAndCount) {
  TempDir dir;
  std::string path = (dir / "a.zip");
  WriteZip(path, {{"one", std::string(600, 'a')}, {"two", std::string(600, 'b')}, {"three", "c"}});

  // The declared 600 bytes exceed 500, so "one" is refused at opening; "three", a single byte,
  // still fits.
  auto perEntry = Reader::Open(path, {.maxEntryBytes = 500});
  ASSERT_TRUE(perEntry.has_value());
  EXPECT_TRUE(perEntry->Read("one").error().Is(kLimitExceeded));
  EXPECT_EQ(*perEntry->Read("three"), "c");

  auto total = Reader::Open(path, {.maxTotalBytes = 1000});
  ASSERT_TRUE(total.has_value());
  EXPECT_TRUE(total->Read("one").has_value());
  // "one" used 600 of the 1000 bytes, so 400 are left for an entry that declares 600. Neither
  // entry would break the total cap alone.
  auto second = total->Read("two");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Message(), "zip archive inflates to more than 1000 bytes in total");

  // Read in pieces, an entry meets the same caps, and adds to the total.
  auto pieces = Reader::Open(path, {.maxEntryBytes = 500, .maxTotalBytes = 1000});
  ASSERT_TRUE(pieces.has_value());
  auto tooBig = pieces->OpenStream("one");
  ASSERT_FALSE(tooBig.has_value());  // by its declared size
  EXPECT_TRUE(tooBig.error().Is(kLimitExceeded));
  auto three = pieces->OpenStream("three");
  ASSERT_TRUE(three.has_value());
  char buf[4];
  EXPECT_EQ(*three->Read(buf, sizeof buf), 1u);
  EXPECT_EQ(buf[0], 'c');
  // The first 0 is the real end and closes the file; the second comes from the check for a closed
  // file.
  EXPECT_EQ(*three->Read(buf, sizeof buf), 0u);
  EXPECT_EQ(*three->Read(buf, sizeof buf), 0u);
  // Counts the one byte of "three"; "one" was refused before any of it was inflated.
  EXPECT_EQ(pieces->BytesRead(), 1u);
  EXPECT_TRUE(pieces->OpenStream("missing").error().Is(kNotFound));

  // The count cap fails the opening itself, so there is no Reader to read from.
  auto count = Reader::Open(path, {.maxEntries = 2});
  ASSERT_FALSE(count.has_value());
  EXPECT_TRUE(count.error().Is(kLimitExceeded));
  EXPECT_EQ(count.error().Message(), "zip: archive has 3 entries, more than the limit of 2");
}

}  // namespace
}  // namespace nuvra::zip
