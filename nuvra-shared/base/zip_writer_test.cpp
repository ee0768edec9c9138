/*
 * Builds small archives in memory and reads them back with Unzip, to check order, content, method
 * and date of the entries, repeatable bytes, the effect of the level and the calls that must fail.
 * Each archive needs a writer of its own, because Finish ends a writer's use.
 */
#include "nuvra-shared/base/zip_writer.h"

#include <zip.h>

#include <ctime>

#include <gtest/gtest.h>

#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::zip {
namespace {

using nuvra::testing::Unzip;

TEST(ZipWriter, EntriesKeepOrderContentDeflateAndEarliestDate) {
  Writer w;
  std::string big(100000, 'a');
  ASSERT_TRUE(w.Add("z/last-name-first.xml", "one"));
  ASSERT_TRUE(w.Add("[Content_Types].xml", big));
  ASSERT_TRUE(w.Add("a/empty", ""));
  ASSERT_TRUE(w.Add("ñandú/ü.txt", "unicode name"));
  auto bytes = w.Finish();
  ASSERT_TRUE(bytes) << bytes.error().Message();
  EXPECT_LT(bytes->size(), big.size() / 10);  // really compressed

  auto entries = Unzip(*bytes);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "z/last-name-first.xml");
  EXPECT_EQ(entries[1].name, "[Content_Types].xml");
  EXPECT_EQ(entries[2].name, "a/empty");
  EXPECT_EQ(entries[3].name, "ñandú/ü.txt");
  EXPECT_EQ(entries[0].data, "one");
  EXPECT_EQ(entries[1].data, big);
  EXPECT_EQ(entries[2].data, "");
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    // ZIP dates name no time zone and libzip reads them as local time, so localtime_r gives back
    // the stored fields in whatever zone the test runs.
    struct tm t {};
    localtime_r(&e.mtime, &t);
    EXPECT_EQ(t.tm_year + 1900, 1980) << e.name;
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_hour, 0);
    EXPECT_EQ(t.tm_min, 0);
  }
}

TEST(ZipWriter, SameInputGivesSameBytes) {
  auto build = [] {
    Writer w;
    EXPECT_TRUE(w.Add("a.xml", "<a/>"));
    EXPECT_TRUE(w.Add("b.bin", std::string(5000, '\x07')));
    return *w.Finish();
  };
  EXPECT_EQ(build(), build());
}

TEST(ZipWriter, CompressionLevelsTradeSizeOnly) {
  std::string text;
  // Repeating markup with changing numbers compresses well yet leaves levels 1 and 9 room to
  // differ. The values run 0, 7, 14 and wrap at i = 143, where 1001 gives 1.
  for (int i = 0; i < 20000; ++i) text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7 % 1000) + "</v></c>";
  auto build = [&](int level) {
    Writer w;
    w.SetCompressionLevel(level);
    EXPECT_TRUE(w.Add("sheet.xml", text));
    return *w.Finish();
  };
  std::string fast = build(1), small = build(9);
  EXPECT_GT(fast.size(), small.size());
  EXPECT_LT(fast.size(), text.size() / 3);
  // The default is level 6, not libzip's own (9): the export's time goes
  // mostly to Deflate.
  Writer plain;
  EXPECT_TRUE(plain.Add("sheet.xml", text));
  std::string byDefault = *plain.Finish();
  EXPECT_EQ(byDefault, build(6));
  // 0 and 42 lie outside 1 to 9, so both must fall back to the default.
  EXPECT_EQ(build(0), build(6));
  EXPECT_EQ(build(42), build(6));
  // Only if levels 6 and 9 differ on this text can the default be told from 9.
  if (build(6) != small) {
    EXPECT_NE(byDefault, small);
  }
  for (const auto& bytes : {fast, small, byDefault}) {
    auto entries = Unzip(bytes);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[0].data, text);
  }
}

TEST(ZipWriter, RefusesRepeatedNamesAndUseAfterFinish) {
  Writer w;
  ASSERT_TRUE(w.Add("a.xml", "1"));
  EXPECT_FALSE(w.Add("a.xml", "2"));
  // The refused entry must not spoil the archive: Finish still succeeds.
  ASSERT_TRUE(w.Finish());
  EXPECT_FALSE(w.Add("b.xml", "3"));
  EXPECT_FALSE(w.Finish());
}

TEST(ZipWriter, EmptyArchiveIsValid) {
  Writer w;
  auto bytes = w.Finish();
  ASSERT_TRUE(bytes);
  // Without entries only the end of central directory record remains, 22 bytes when it has no
  // comment.
  EXPECT_EQ(bytes->size(), 22u);
  EXPECT_TRUE(Unzip(*bytes).empty());
}

}  // namespace
}  // namespace nuvra::zip
