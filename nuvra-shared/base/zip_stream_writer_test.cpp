/*
 * Tests StreamWriter by building archives in memory and reading them back through the Unzip helper
 * and through Reader. They check contents, order, compression method and date, that the way data
 * is cut into pieces does not change the output, and that calls out of order are refused. The
 * expected entry counts also show that a refused entry leaves no trace in the archive.
 */
#include "nuvra-shared/base/zip_stream_writer.h"

#include <zip.h>

#include <ctime>

#include <gtest/gtest.h>

#include "nuvra-shared/base/zip_reader.h"
#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::zip {
namespace {

using nuvra::testing::Unzip;

TEST(ZipStreamWriter, PiecesReadBackWholeInOrderDeflatedAndDated1980) {
  std::string rows;
  for (int i = 0; i < 60000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) + "</v></c></row>";
  StreamWriter w(1);
  ASSERT_TRUE(w.Add("[Content_Types].xml", "<Types/>"));
  ASSERT_TRUE(w.Begin("xl/worksheets/sheet1.xml"));
  // Uneven pieces, from one byte to tens of kilobytes, and an empty one.
  for (size_t at = 0, n = 1; at < rows.size(); at += n, n = n * 3 % 70001 + 1)
    ASSERT_TRUE(w.Write(std::string_view(rows).substr(at, n)));
  ASSERT_TRUE(w.Write(""));
  ASSERT_TRUE(w.End());
  ASSERT_TRUE(w.Add("a/empty", ""));
  // A name outside ASCII, so the writer has to set the UTF-8 flag for it to read back unchanged.
  ASSERT_TRUE(w.Add("ñandú/ü.txt", "nombre"));
  auto bytes = w.Finish();
  ASSERT_TRUE(bytes) << bytes.error().Message();
  EXPECT_LT(bytes->size(), rows.size() / 4);

  auto entries = Unzip(*bytes);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "[Content_Types].xml");
  EXPECT_EQ(entries[1].name, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(entries[2].name, "a/empty");
  EXPECT_EQ(entries[3].name, "ñandú/ü.txt");
  EXPECT_EQ(entries[0].data, "<Types/>");
  EXPECT_EQ(entries[1].data, rows);
  EXPECT_EQ(entries[2].data, "");
  EXPECT_EQ(entries[3].data, "nombre");
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    struct tm t {};
    // ZIP dates carry no time zone and libzip takes them as local time, so converting back with
    // localtime_r gives 1980-01-01 in any zone.
    localtime_r(&e.mtime, &t);
    EXPECT_EQ(t.tm_year + 1900, 1980) << e.name;
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 1);
  }
  // The house reader checks sizes and checksums as it inflates.
  auto r = Reader::OpenBytes(*bytes);
  ASSERT_TRUE(r) << r.error().Message();
  auto sheet = r->Read("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet) << sheet.error().Message();
  EXPECT_EQ(*sheet, rows);
  // The listed size is the one the writer recorded after the data, not the zero it first put in
  // the local header.
  EXPECT_EQ(r->Entries()[1].size, rows.size());

  // Pieces or whole, the same bytes.
  StreamWriter whole(1);
  ASSERT_TRUE(whole.Add("[Content_Types].xml", "<Types/>"));
  ASSERT_TRUE(whole.Add("xl/worksheets/sheet1.xml", rows));
  ASSERT_TRUE(whole.Add("a/empty", ""));
  ASSERT_TRUE(whole.Add("ñandú/ü.txt", "nombre"));
  EXPECT_EQ(*whole.Finish(), *bytes);
}

// Pictures go in as they are, beside deflated parts, and read back through
// libzip and the house reader (which checks sizes and checksums).
TEST(ZipStreamWriter, StoredEntriesReadBackAsTheyAre) {
  std::string picture;
  // A fixed, nonzero seed for a xorshift generator: each run gets the same bytes, and a zero would
  // stay zero for ever. Noise like this stands in for picture data, which Deflate cannot shrink.
  uint32_t x = 2463534242u;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    picture.push_back(static_cast<char>(x));
  }
  StreamWriter w;
  ASSERT_TRUE(w.Add("word/document.xml", "<w:document/>"));
  ASSERT_TRUE(w.AddStored("word/media/image1.jpeg", picture));
  ASSERT_TRUE(w.AddStored("word/media/empty.png", ""));
  ASSERT_TRUE(w.Add("docProps/app.xml", "<Properties/>"));
  // Refused as a repeated name before anything is written, so the archive still finishes with four
  // entries.
  EXPECT_FALSE(w.AddStored("word/media/image1.jpeg", "again"));
  auto bytes = w.Finish();
  ASSERT_TRUE(bytes) << bytes.error().Message();

  auto entries = Unzip(*bytes);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries[1].method, ZIP_CM_STORE);
  EXPECT_EQ(entries[2].method, ZIP_CM_STORE);
  EXPECT_EQ(entries[3].method, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries[1].data, picture);
  EXPECT_EQ(entries[2].data, "");
  EXPECT_EQ(entries[3].data, "<Properties/>");
  auto r = Reader::OpenBytes(*bytes);
  ASSERT_TRUE(r) << r.error().Message();
  // Stored data takes up exactly its own length.
  EXPECT_EQ(r->Entries()[1].compressedSize, picture.size());
  auto back = r->Read("word/media/image1.jpeg");
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(*back, picture);
}

TEST(ZipStreamWriter, RefusesMisuse) {
  StreamWriter w;
  EXPECT_FALSE(w.Write("x")) << "no entry open";
  EXPECT_FALSE(w.End());
  ASSERT_TRUE(w.Begin("a.xml"));
  EXPECT_FALSE(w.Begin("b.xml")) << "previous entry still open";
  // Refused because "a.xml" is still open, and so not counted as the one allowed Finish.
  EXPECT_FALSE(w.Finish().has_value());
  // A second writer, since the first is left with an entry open.
  StreamWriter v;
  ASSERT_TRUE(v.Add("a.xml", "1"));
  EXPECT_FALSE(v.Add("a.xml", "2"));
  ASSERT_TRUE(v.Finish());
  // The name is new, so the refusal comes from the writer being finished.
  EXPECT_FALSE(v.Add("b.xml", "3"));
  EXPECT_FALSE(v.Finish());
}

}  // namespace
}  // namespace nuvra::zip
