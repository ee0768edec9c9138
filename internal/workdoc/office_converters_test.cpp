/*
 * Runs real exporters through the service and checks the files they leave in a temporary folder.
 * One document is encoded, parsed and exported as a deck, then turned into a spreadsheet for the
 * workbook and CSV exports, and at last given back its document kind to see the export refused.
 */
#include "internal/workdoc/office_converters.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/workdoc/service.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::workdoc {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(OfficeConverters, ServiceExportsDecksWorkbooksAndCSV) {
  nuvra::testing::TempDir tmp;
  const std::string& dir = tmp.path();
  PptxPresentationExporter deck;
  XlsxSpreadsheetExporter sheets;
  Service s;
  s.pptxExporter = &deck;
  s.spreadsheetExporter = &sheets;

  NativeDocument doc = NewNativeDocument("Deck");
  auto json = EncodeNativeDocument(doc);
  ASSERT_TRUE(json.has_value());
  auto pptx = s.SaveAsPptxNative(dir + "/deck", s.TakeNativeDocumentJSON(std::string(*json)));
  ASSERT_TRUE(pptx.has_value()) << pptx.error().Message();
  // A .pptx is a ZIP package, and those start with the bytes PK.
  EXPECT_TRUE(Slurp(dir + "/deck.pptx").starts_with("PK"));

  doc.kind = "spreadsheet";
  doc.extensions["spreadsheet"] = json::Value::parse(
      R"({"activeSheetId":"a","sheets":[{"id":"a","name":"Hoja 1","cells":{"0:0":{"0:1":{"value":"x"}}}}]})");
  json = EncodeNativeDocument(doc);
  ASSERT_TRUE(json.has_value());
  auto xlsx = s.SaveAsXlsxNative(dir + "/libro", s.ParseSpreadsheetJSON(*json));
  ASSERT_TRUE(xlsx.has_value()) << xlsx.error().Message();
  EXPECT_TRUE(Slurp(dir + "/libro.xlsx").starts_with("PK"));
  auto csv = s.SaveAsCSVNative(dir + "/tabla", s.ParseSpreadsheetJSON(*json));
  ASSERT_TRUE(csv.has_value()) << csv.error().Message();
  // The one cell sits at row 0, column 1, so column 0 is written as an empty field ahead of the
  // comma.
  EXPECT_EQ(Slurp(dir + "/tabla.csv"), ",x\n");

  // The spreadsheet extension stays in the document, so the refusal turns on the kind alone.
  doc.kind = "document";
  json = EncodeNativeDocument(doc);
  auto refused = s.SaveAsXlsxNative(dir + "/no", s.ParseSpreadsheetJSON(*json));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "xlsx export requires a spreadsheet document");
}

}  // namespace
}  // namespace nuvra::workdoc
