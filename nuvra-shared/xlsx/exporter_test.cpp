/*
 * Runs the spreadsheet export end to end and checks its rules one by one. Small JSON workbooks are
 * wrapped in a document, then either decoded to test single rules or exported to memory or a
 * temporary folder. The output is judged by text comparison, by unzipping the package, and by
 * openpyxl, xmllint and LibreOffice, so those tools must be installed. The last tests decode the
 * same text by two routes and demand equal results or equal errors, which ties the compact reader
 * to the ordinary one.
 */
#include "nuvra-shared/xlsx/exporter.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/xlsx/workbook_writer.h"
#include "nuvra-shared/xlsx/xlsx_internal.h"

namespace nuvra::xlsx {
namespace {

using nuvra::testing::Names;
using nuvra::testing::Part;
using nuvra::testing::ReadFile;
using nuvra::testing::ShellQuote;
using nuvra::testing::TempDir;
using nuvra::testing::Unzip;
using nuvra::testing::WriteFile;
using nlohmann::json;
using workdoc::NativeDocument;

// Builds the smallest document the tests need around a workbook payload. The payload is parsed
// here, so it must be valid JSON even when its shape is meant to be wrong; a syntax error throws
// before the exporter is reached.
NativeDocument SheetDoc(std::string_view workbook) {
  NativeDocument d;
  d.schemaVersion = 2;
  d.kind = "spreadsheet";
  d.metadata.title = "Libro";
  d.blocks.push_back({});
  d.blocks.back().id = "sheet-root";
  d.blocks.back().type = "paragraph";
  d.extensions["spreadsheet"] = json::parse(workbook);
  return d;
}

// A one-sheet workbook whose sheet JSON is `sheet` (without braces).
NativeDocument OneSheet(std::string_view sheet) {
  // Doubled braces are how fmt writes a literal brace. The name "Hoja 1" is relied on elsewhere:
  // it keys the openpyxl result and appears in the expected message for a cell outside the grid.
  return SheetDoc(fmt::format(R"({{"activeSheetId":"s1","sheets":[{{"id":"s1","name":"Hoja 1",{}}}]}})", sheet));
}

// Decodes through the same payload step for each rule test. A failure is recorded and an empty
// sheet returned, so the calling test goes on and reports its own mismatches instead of
// dereferencing an error.
internal::sheetPayload Sheet(std::string_view sheet) {
  auto p = internal::spreadsheetFromDocument(OneSheet(sheet));
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().Message());
  return p ? p->sheets.front() : internal::sheetPayload{};
}

// What openpyxl reads back (testdata/read_xlsx.py).
json Inspect(const std::string& path) {
  // NUVRA_SOURCE_DIR has to be defined by the build. It makes the script path independent of the
  // folder the test runs from.
  std::string script = std::string(NUVRA_SOURCE_DIR) + "/nuvra-shared/xlsx/testdata/read_xlsx.py";
  auto r = nuvra::testing::Run("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(path));
  // An empty object lets callers index the result by name and get null, so a refused package shows
  // up as ordinary failed expectations after this one.
  if (r.status != 0) {
    ADD_FAILURE() << "openpyxl refused " << path << ":\n" << r.output;
    return json::object();
  }
  return json::parse(r.output);
}

// Returns whatever reached the sink even when the export fails; the failure itself is recorded
// here, so callers need only compare text.
std::string CSV(const NativeDocument& d) {
  StringSink sink;
  auto st = Exporter{}.ExportCSVToWriter(sink, d);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().Message());
  return sink.data;
}

// Rows and columns count from zero, and column letters have no zero digit. One and two letters
// cover 26 + 26*26 = 702 columns, so 701 is ZZ and 702 starts AAA. The last case is the far corner
// of an Excel sheet.
TEST(SpreadsheetRules, Addresses) {
  struct Case {
    int64_t row, column;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{{0, 0, "A1"}, {0, 25, "Z1"}, {0, 26, "AA1"}, {9, 701, "ZZ10"},
                                         {0, 702, "AAA1"}, {35, 68, "BQ36"}, {1048575, 16383, "XFD1048576"}})
    EXPECT_EQ(internal::cellAddress(c.row, c.column), c.want);

  // Cells sit in chunks of 32 by 32, and an address is chunk * 32 + offset. Chunk 1:2 with cell
  // 3:4 gives row 35 and column 68, which is BQ36. An offset above 31 still counts, so 0:40 is
  // column 40, or AO1. Keys that are not two non-negative numbers are dropped without an error,
  // and the cells come out in row order although BQ36 is written first.
  auto sheet = Sheet(R"("cells":{"1:2":{"3:4":{"value":"x"}},"0:0":{"0:40":{"value":"wide"},"a:1":{"value":"no"}},
                       "x:0":{"0:0":{"value":"no"}},"-1:0":{"0:0":{"value":"no"}},"0:1":{"1:2:3":{"value":"no"}}})");
  std::vector<std::string> got;
  for (const auto& c : sheet.cells) got.push_back(internal::cellAddress(c.row, c.column) + "=" + std::string(sheet.Value(c)));
  EXPECT_EQ(got, (std::vector<std::string>{"AO1=wide", "BQ36=x"}));
}

// Pins how cell text becomes a number, a boolean or text. The comparison includes the kind of
// value, so the text "007" and the number 7 do not match.
TEST(SpreadsheetRules, Values) {
  using V = internal::nativeValue;
  struct Case {
    std::string in;
    V want;
  };
  // Surrounding spaces are ignored for numbers and booleans, but text keeps its own. A zero
  // followed by another digit keeps the entry as text, since as a number 007 would lose its zeros,
  // while 0.5 and 0e3 convert. Numbers beyond the range of a double, such as 1e400, stay text too,
  // as do NaN and the infinities, for which a cell has no numeric form.
  std::vector<Case> cases = {
      {" 42 ", 42.0},     {"-0.5", -0.5},       {".5", 0.5},         {"+7", 7.0},          {"1e3", 1000.0},
      {"2.5E-2", 0.025},  {"TRUE", true},       {" false ", false},  {"True", true},      {"0", 0.0},
      {"0.5", 0.5},       {"-0.25", -0.25},     {"0e3", 0.0},        {"1.75", 1.75},      {"-3.25", -3.25},
      {"007", std::string("007")},              {"0123", std::string("0123")},             {"00", std::string("00")},
      {"00.5", std::string("00.5")},
      {"abc", std::string("abc")},              {"", std::string("")}, {"  ", std::string("  ")},
      {"1e400", std::string("1e400")},          {"-1e999", std::string("-1e999")},
      {"NaN", std::string("NaN")},              {"inf", std::string("inf")}, {"Infinity", std::string("Infinity")},
      {"1,5", std::string("1,5")},              {"1.2.3", std::string("1.2.3")}, {"12abc", std::string("12abc")},
      {"-", std::string("-")},                  {"1e", std::string("1e")}, {"0x10", std::string("0x10")},
      {" 0.5", 0.5},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::NativeValue(c.in), c.want) << "value " << c.in;
}

// Both helpers return something usable for bad input instead of failing: a color falls back to
// FF172033 and a name to "Hoja" plus its index.
TEST(SpreadsheetRules, ColorsAndSheetNames) {
  struct ColorCase {
    std::string in, want;
  };
  // Results carry alpha first, while the input carries it last: #11223380 becomes 80112233. Three
  // digits are doubled, so #abc gives AABBCC, and input without alpha is opaque (FF). The leading
  // # is optional.
  for (const auto& c : std::vector<ColorCase>{{"#1e90ff", "FF1E90FF"},
                                              {"#abc", "FFAABBCC"},
                                              {" f0a ", "FFFF00AA"},
                                              {"#11223380", "80112233"},
                                              {"rgba(1,2,3,0.5)", "FF172033"},
                                              {"#ggg", "FF172033"},
                                              {"#12345", "FF172033"},
                                              {"", "FF172033"}}) {
    EXPECT_EQ(internal::excelColor(c.in), c.want) << c.in;
  }

  struct NameCase {
    std::string in;
    size_t index;
    std::string want;
  };
  // Excel allows 31 characters in a sheet name, so forty are cut to 31. The accented case shows
  // that characters are counted, not bytes: each ñ takes two bytes in UTF-8, and a cut must not
  // split one.
  std::string forty(40, 'x');
  for (const auto& c : std::vector<NameCase>{{"Q1: ventas/gastos", 1, "Q1 ventasgastos"},
                                             {"   ", 3, "Hoja 3"},
                                             {"[*?]", 2, "Hoja 2"},
                                             {forty, 1, std::string(31, 'x')},
                                             {"añoñoñoñoñoñoñoñoñoñoñoñoñoñoñoñoñ", 1, "añoñoñoñoñoñoñoñoñoñoñoñoñoñoño"},
                                             {"  Resumen  ", 1, "Resumen"}})
    EXPECT_EQ(internal::cleanSheetName(c.in, c.index), c.want) << c.in;
}

// A range's outer sides apply at its edge cells and its inside lines between them. Ranges apply in
// order, so the last one here overrides the border set just before it on the same cell.
TEST(SpreadsheetRules, BordersInsideAndClear) {
  auto sheet = Sheet(R"("cells":{},"borderRanges":[
      {"startRow":0,"endRow":2,"startColumn":0,"endColumn":2,
       "top":{"style":"thick","color":"#f00"},"bottom":{"style":"double"},"left":{"style":"thin"},
       "right":{"style":"medium"},"insideHorizontal":{"style":"dashed"},"insideVertical":{"style":"hair"}},
      {"startRow":5,"endRow":5,"startColumn":5,"endColumn":5,"top":{"style":"thin"}},
      {"startRow":5,"endRow":5,"startColumn":5,"endColumn":5,"clear":true}])");
  // A dash stands for a side that no range set. It differs from the style "none", which is a
  // border explicitly cleared.
  auto styleOf = [&](int64_t r, int64_t c, size_t side) {
    auto b = internal::resolvedBorders(sheet, {r, c});
    return b[side] ? b[side]->style : std::string("-");
  };
  // The order must match the index order of the array that resolvedBorders returns.
  enum { kTop, kRight, kBottom, kLeft };
  EXPECT_EQ(styleOf(0, 0, kTop), "thick");
  EXPECT_EQ(styleOf(0, 0, kLeft), "thin");
  // An inside line is stored once, on the cell below it or to its right. Cell (1,1) therefore gets
  // the dashed line as its top and the hair line as its left, and its right side stays unset
  // because that line belongs to (1,2).
  EXPECT_EQ(styleOf(1, 1, kTop), "dashed");
  EXPECT_EQ(styleOf(1, 1, kLeft), "hair");
  EXPECT_EQ(styleOf(1, 1, kRight), "-");
  EXPECT_EQ(styleOf(2, 2, kTop), "dashed");
  EXPECT_EQ(styleOf(2, 2, kBottom), "double");
  EXPECT_EQ(styleOf(2, 2, kRight), "medium");
  EXPECT_EQ(styleOf(0, 2, kLeft), "hair");
  EXPECT_EQ(styleOf(1, 0, kLeft), "thin");
  // Clearing writes "none" on all four sides, including the three that the earlier range never
  // set.
  for (size_t side = 0; side < 4; ++side) EXPECT_EQ(styleOf(5, 5, side), "none");
}

// Formatting can widen the used area of a sheet, but only while a range is modest in size. Here
// 100 by 100 cells count and 1000 by 1000 do not, which keeps one careless range from producing a
// million cells.
TEST(SpreadsheetRules, LargeRangesDoNotExtendTheBounds) {
  auto big = Sheet(R"("cells":{"0:0":{"1:1":{"value":"x"}}},
      "styleRanges":[{"startRow":0,"endRow":999,"startColumn":0,"endColumn":999,"style":{"bold":true}}])");
  auto small = Sheet(R"("cells":{"0:0":{"1:1":{"value":"x"}}},
      "styleRanges":[{"startRow":0,"endRow":99,"startColumn":0,"endColumn":99,"style":{"bold":true}}])");
  // The column span alone, from -(2^63 - 1) to 2^63 - 1, exceeds a signed 64-bit integer, so the
  // size test must work without computing that product or difference directly.
  auto huge = Sheet(R"("cells":{},
      "borderRanges":[{"startRow":0,"endRow":9223372036854775807,"startColumn":-9223372036854775807,"endColumn":9223372036854775807,"clear":true}])");
  EXPECT_EQ(internal::usedBoundsWithFormatting(big), (internal::coordinate{1, 1}));
  EXPECT_EQ(internal::usedBoundsWithFormatting(small), (internal::coordinate{99, 99}));
  EXPECT_EQ(internal::usedBoundsWithFormatting(huge), (internal::coordinate{0, 0}));

  TempDir dir;
  // Adds the same two column widths and row heights to each sheet, at index 50 and index 150.
  // Which of them survive shows where the bounds ended up.
  auto write = [&](std::string_view sheet, const std::string& name) {
    std::string widths = R"(,"columnWidths":{"50":72,"150":72},"rowHeights":{"50":24,"150":24})";
    auto st = Exporter{}.ExportNative(dir / name, OneSheet(std::string(sheet) + widths));
    EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().Message());
    return Inspect(dir / (name + ".xlsx"))["data"]["Hoja 1"];
  };
  json b = write(R"("cells":{"0:0":{"1:1":{"value":"x"}}},
      "styleRanges":[{"startRow":0,"endRow":999,"startColumn":0,"endColumn":999,"style":{"bold":true}}])",
                 "big");
  // The range is clipped to the bounds the cells give (A1:B2) before it styles anything.
  EXPECT_EQ(b["cells"].size(), 4u);
  // B2 holds the value and A1 is blank, so both being bold shows that the clipped range styles
  // empty cells as well.
  EXPECT_TRUE(b["cells"]["B2"]["font"]["b"].get<bool>());
  EXPECT_TRUE(b["cells"]["A1"]["font"]["b"].get<bool>());
  EXPECT_TRUE(b["widths"].empty());
  EXPECT_TRUE(b["heights"].empty());
  // Clipped, it still holds a million cells: only the cells with values get the style.
  StringSink sink;
  // Chunk 31:31 with cell 7:7 is row and column 31 * 32 + 7 = 999, which is ALL1000. These values
  // stretch the bounds to the full range, so clipping removes nothing.
  ASSERT_TRUE(Exporter{}
                  .ExportNativeToWriter(sink, OneSheet(R"("cells":{"0:0":{"0:0":{"value":"a"}},"31:31":{"7:7":{"value":"z"}}},
      "styleRanges":[{"startRow":0,"endRow":999,"startColumn":0,"endColumn":999,"style":{"bold":true}}])"))
                  .has_value());
  std::string xml = Part(Unzip(sink.data), "xl/worksheets/sheet1.xml");
  // The space after the tag name keeps other elements that start with the same letter, such as
  // cols, out of the count.
  EXPECT_EQ(nuvra::testing::Count(xml, "<c "), 2);
  EXPECT_NE(xml.find("<c r=\"A1\" s=\"1\" t=\"s\">"), std::string::npos);
  EXPECT_NE(xml.find("<c r=\"ALL1000\" s=\"1\" t=\"s\">"), std::string::npos);

  json s = write(R"("cells":{"0:0":{"1:1":{"value":"x"}}},
      "styleRanges":[{"startRow":0,"endRow":99,"startColumn":0,"endColumn":99,"style":{"bold":true}}])",
                 "small");
  // 100 by 100 cells are all written though only one has a value; index 99 in both directions is
  // CV100.
  EXPECT_EQ(s["cells"].size(), 10000u);
  EXPECT_TRUE(s["cells"]["CV100"]["font"]["b"].get<bool>());
  // Index 50 lies inside the bounds 0 to 99 and becomes column AY and row 51; index 150 lies
  // outside and is dropped.
  EXPECT_EQ(s["widths"], json::parse(R"({"AY":10.0})"));
  EXPECT_EQ(s["heights"], json::parse(R"({"51":18.0})"));
}

// One workbook carries many rules at once so that their combinations are read back by an
// independent library. The third sheet's name differs from the first only in characters that
// cleaning removes, which forces a name clash.
TEST(SpreadsheetWorkbook, OpenpyxlReadsValuesStylesAndSettings) {
  NativeDocument d = SheetDoc(R"j({"activeSheetId":"s2","sheets":[
    {"id":"s1","name":"Q1: ventas/gastos","cells":{"0:0":{
        "0:0":{"value":"1"},"1:0":{"value":" 2 "},"2:0":{"value":"3"},"3:0":{"value":"=SUM(A1:A3)"},
        "0:1":{"value":"007"},"1:1":{"value":"TRUE"},"2:1":{"value":"1e400"},"3:1":{"value":" texto  "},
        "0:2":{"value":"0.25","style":{"numberFormat":"percent","bold":true}},
        "1:2":{"value":"1234.5","style":{"numberFormat":"currency","fillColor":"#1e90ff","align":"center"}},
        "2:2":{"value":"9","style":{"numberFormat":"number","textColor":"#abc","italic":true,"underline":true}},
        "3:2":{"value":"x","style":{"align":"middle","textColor":"rgba(0,0,0,1)"}},
        "0:3":{"value":"0"},"1:3":{"value":"0.5"},"2:3":{"value":"-0.5"}}},
     "styleRanges":[{"startRow":5,"endRow":6,"startColumn":0,"endColumn":0,"style":{"fillColor":"#00ff0080"}}],
     "borderRanges":[{"startRow":0,"endRow":1,"startColumn":0,"endColumn":1,
        "top":{"style":"thick","color":"#ff0000"},"insideHorizontal":{"style":"dashed"},
        "insideVertical":{"style":"double","color":"#00f"},"left":{"style":"weird"}},
       {"startRow":8,"endRow":8,"startColumn":3,"endColumn":3,"clear":true}],
     "columnWidths":{"0":72,"1":0,"x":50,"2":2000},"rowHeights":{"0":24,"7":30,"99":40}},
    {"id":"s2","name":"  ","cells":{}},
    {"id":"s3","name":"Q1 ventas*gastos","cells":{"0:0":{"0:0":{"value":"otra"}}}}]})j");
  TempDir dir;
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "libro", d).has_value());
  json wb = Inspect(dir / "libro.xlsx");
  // The blank name takes its one-based position, giving "Hoja 2". The first and third names clean
  // to the same text, so the later one gets a suffix, because Excel requires unique sheet names.
  EXPECT_EQ(wb["sheets"], json::parse(R"j(["Q1 ventasgastos","Hoja 2","Q1 ventasgastos (2)"])j"));
  // The active sheet is stored as a zero-based position, so s2 is 1.
  EXPECT_EQ(wb["active"], 1);
  EXPECT_EQ(wb["calc"], json::parse(R"({"calcMode":"auto","fullCalcOnLoad":true,"forceFullCalc":true})"));
  json s = wb["data"]["Q1 ventasgastos"];
  json& c = s["cells"];
  EXPECT_EQ(c["A1"]["value"], 1);
  EXPECT_EQ(c["A2"]["value"], 2);
  EXPECT_EQ(c["A4"]["value"], "=SUM(A1:A3)");
  EXPECT_EQ(c["A4"]["type"], "f");
  EXPECT_EQ(c["B1"]["value"], "007");
  EXPECT_EQ(c["B2"]["value"], true);
  EXPECT_EQ(c["B3"]["value"], "1e400");
  EXPECT_EQ(c["B4"]["value"], " texto  ");
  EXPECT_EQ(c["D1"]["value"], 0);
  EXPECT_EQ(c["D2"]["value"], 0.5);
  EXPECT_EQ(c["D3"]["value"], -0.5);
  EXPECT_EQ(c["C1"]["numberFormat"], "0.00%");
  EXPECT_TRUE(c["C1"]["font"]["b"].get<bool>());
  // A style that names no text color still gets the default one, here together with bold.
  EXPECT_EQ(c["C1"]["font"]["color"], "FF172033");
  EXPECT_EQ(c["C2"]["numberFormat"], "$#,##0.00");
  EXPECT_EQ(c["C2"]["fill"], "FF1E90FF");
  EXPECT_EQ(c["C2"]["align"], "center");
  EXPECT_EQ(c["C3"]["numberFormat"], "0.00");
  EXPECT_EQ(c["C3"]["font"], json::parse(R"({"b":false,"i":true,"u":"single","color":"FFAABBCC"})"));
  // "middle" is not a horizontal alignment the writer knows, so none is written.
  EXPECT_EQ(c["C4"]["align"], nullptr);
  EXPECT_EQ(c["C4"]["font"]["color"], "FF172033");
  // A6 and A7 have no value; the style range alone brings them into the sheet. The alpha 80 moves
  // from the end of the color to the front.
  EXPECT_EQ(c["A6"]["fill"], "8000FF00");
  EXPECT_EQ(c["A7"]["fill"], "8000FF00");
  EXPECT_EQ(c["A1"]["border"]["top"], json::parse(R"({"style":"thick","color":"FFFF0000"})"));
  // An unknown border style falls back to thin, and a missing color to the default.
  EXPECT_EQ(c["A1"]["border"]["left"], json::parse(R"({"style":"thin","color":"FF172033"})"));
  // Row 1 lies below the range's first edge, so its top is the inside line and not the thick outer
  // one.
  EXPECT_EQ(c["A2"]["border"]["top"]["style"], "dashed");
  EXPECT_EQ(c["B1"]["border"]["left"], json::parse(R"({"style":"double","color":"FF0000FF"})"));
  EXPECT_EQ(c["B2"]["border"]["top"]["style"], "dashed");
  // Only "none" sides: a plain style of its own, which readers show as no border.
  EXPECT_EQ(c["D9"]["value"], nullptr);
  std::string sheet1 = Part(Unzip(ReadFile(dir / "libro.xlsx")), "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet1.find("<c r=\"D9\" s=\""), std::string::npos);
  // Column 1 has width 0 and "x" is no index, so both are dropped, and 2000 is capped at 255, the
  // widest column Excel accepts.
  EXPECT_EQ(s["widths"], json::parse(R"({"A":10.0,"C":255.0})"));
  // Heights scale by 0.75, so 24 becomes 18 and 30 becomes 22.5. Row index 7 is kept because the
  // cleared border at row index 8 extends the bounds past it; index 99 lies beyond them.
  EXPECT_EQ(s["heights"], json::parse(R"({"1":18.0,"8":22.5})"));
  EXPECT_EQ(wb["data"]["Q1 ventasgastos (2)"]["cells"]["A1"]["value"], "otra");
}

// Two outside checks on one file: that each part parses as XML, and that a spreadsheet program
// computes the formulas. The values include quotes, an ampersand and an accent to exercise
// escaping in cells and formulas.
TEST(SpreadsheetWorkbook, EveryPartWellFormedAndLibreOfficeComputesFormulas) {
  NativeDocument d = OneSheet(R"j("cells":{"0:0":{"0:0":{"value":"2.5"},"1:0":{"value":"1.75"},"2:0":{"value":"-3.25"},
      "3:0":{"value":"=SUM(A1:A3)*2"},"0:1":{"value":"a < b & \"c\""},"1:1":{"value":"=IF(A1>0,\"sí\",\"no\")"}}})j");
  TempDir dir;
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "calc.xlsx", d).has_value());
  auto entries = Unzip(ReadFile(dir / "calc.xlsx"));
  std::string files;
  int i = 0;
  // Parts are saved under running numbers because their own names contain folders and brackets.
  for (const auto& e : entries) {
    std::string p = dir / (std::to_string(i++) + ".xml");
    WriteFile(p, e.data);
    files += " " + ShellQuote(p);
  }
  // This checks that the parts are well formed, not that they follow a schema, and never loads
  // anything from the network.
  auto lint = nuvra::testing::Run("xmllint --noout --nonet" + files);
  EXPECT_EQ(lint.status, 0) << lint.output;
  // Formulas carry no cached result, so every reader computes them.
  std::string sheet = Part(entries, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<c r=\"A4\"><f>SUM(A1:A3)*2</f></c>"), std::string::npos);
  for (std::string_view v : {"2.5", "1.75", "-3.25"})
    EXPECT_NE(sheet.find(fmt::format("<v>{}</v>", v)), std::string::npos) << v;

  // LibreOffice locks its profile folder, so a private one keeps the conversion independent of an
  // instance already running and of the user's settings.
  std::string profile = "file://" + (dir / "lo-profile");
  // The time limit stops a hung conversion from blocking the test run. In the filter options 44
  // and 34 are the character codes of the comma and the double quote, and 76 selects UTF-8.
  auto r = nuvra::testing::Run("timeout 240 soffice --headless --norestore -env:UserInstallation=" +
                              ShellQuote(profile) + " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " + ShellQuote(dir / "out") + " " +
                              ShellQuote(dir / "calc.xlsx"));
  ASSERT_EQ(r.status, 0) << r.output;
  // The sum is (2.5 + 1.75 - 3.25) * 2 = 2, and A1 is above zero, so the condition yields "sí".
  // Both results must have been computed by LibreOffice, since the file stores none.
  EXPECT_EQ(ReadFile(dir / "out/calc.csv"), "2.5,\"a < b & \"\"c\"\"\"\n1.75,sí\n-3.25,\n2,\n") << r.output;
}

// Each failure must leave the sink empty, including those found only while a sheet is being
// written.
TEST(SpreadsheetWorkbook, Failures) {
  struct Case {
    std::string name;
    NativeDocument doc;
    std::string want;
  };
  // The failing documents start from a valid one and change a single thing, so the expected
  // message can only come from that change.
  NativeDocument notSheet = OneSheet(R"("cells":{})");
  notSheet.kind = "document";
  NativeDocument missing = OneSheet(R"("cells":{})");
  missing.extensions.clear();
  // A null payload counts as a workbook without sheets, not as a missing one. Chunk row 40000
  // starts at 40000 * 32 = 1280000, reported one-based as 1280001 and past the 1048576 rows of a
  // sheet.
  std::vector<Case> cases = {
      {"kind", notSheet, "xlsx export requires a spreadsheet document"},
      {"missing", missing, "spreadsheet extension is missing"},
      {"null", SheetDoc("null"), "spreadsheet has no sheets"},
      {"empty", SheetDoc(R"({"sheets":[]})"), "spreadsheet has no sheets"},
      {"wrong type", OneSheet(R"("cells":{"0:0":{"0:0":{"value":5}}})"), "decode spreadsheet extension: "},
      {"apostrophe", SheetDoc(R"({"sheets":[{"id":"a","name":"'Ventas'","cells":{}}]})"),
       "sheet name cannot begin or end with an apostrophe"},
      {"outside the grid", OneSheet(R"("cells":{"40000:0":{"0:0":{"value":"lejos"}}})"),
       "export sheet \"Hoja 1\": cell at row 1280001 and column 1 is outside the sheet"},
  };
  for (const auto& c : cases) {
    StringSink sink;
    auto st = Exporter{}.ExportNativeToWriter(sink, c.doc);
    ASSERT_FALSE(st.has_value()) << c.name;
    // Only the start is compared, because the decoding message goes on with detail that is not
    // pinned here.
    EXPECT_TRUE(st.error().Message().starts_with(c.want)) << c.name << ": " << st.error().Message();
    EXPECT_TRUE(sink.data.empty()) << c.name;
  }
  StringSink sink;
  auto csv = Exporter{}.ExportCSVToWriter(sink, notSheet);
  ASSERT_FALSE(csv.has_value());
  EXPECT_EQ(csv.error().Message(), "csv export requires a spreadsheet document");
}

TEST(SpreadsheetFile, PathsModesAndUntouchedTargets) {
  TempDir dir;
  NativeDocument d = OneSheet(R"("cells":{"0:0":{"0:0":{"value":"x"}}})");
  // With this umask 0666 becomes 0640, which is checked below. The umask belongs to the whole
  // process, so the old one is put back once the three files exist.
  mode_t old = umask(027);
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "libro", d).has_value());
  ASSERT_TRUE(Exporter{}.ExportCSV(dir / "tabla", d).has_value());
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "con.punto.bin", d).has_value());
  umask(old);
  struct stat info{};
  ASSERT_EQ(stat((dir / "libro.xlsx").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(dir / "tabla.csv"), "x\n");
  // The existing extension is kept even though it is not .xlsx, and the content is still a zip
  // package, which starts with PK.
  EXPECT_TRUE(ReadFile(dir / "con.punto.bin").starts_with("PK"));

  // A dot in a folder name is not an extension of the file, so .csv is still appended to "hoja".
  std::filesystem::create_directory(dir / "v1.0");
  ASSERT_TRUE(Exporter{}.ExportCSV(dir / "v1.0/hoja", d).has_value());
  EXPECT_TRUE(std::filesystem::exists(dir / "v1.0/hoja.csv"));

  // Both formats are aimed at an existing file with a workbook that cannot be exported; its old
  // content must survive both attempts.
  WriteFile(dir / "keep.xlsx", "before");
  NativeDocument broken = SheetDoc(R"({"sheets":[]})");
  EXPECT_FALSE(Exporter{}.ExportNative(dir / "keep.xlsx", broken).has_value());
  EXPECT_FALSE(Exporter{}.ExportCSV(dir / "keep.xlsx", broken).has_value());
  EXPECT_EQ(ReadFile(dir / "keep.xlsx"), "before");

  // The message names a hidden temporary file beside the target, so the output is first opened
  // under that name. The missing folder is reported, not created.
  auto noFolder = Exporter{}.ExportNative(dir / "absent/libro.xlsx", d);
  ASSERT_FALSE(noFolder.has_value());
  EXPECT_TRUE(noFolder.error().Message().starts_with("create temporary file: open " + (dir / "absent/.libro.xlsx.tmp")))
      << noFolder.error().Message();
  EXPECT_TRUE(noFolder.error().Message().ends_with(": no such file or directory")) << noFolder.error().Message();
}

TEST(SpreadsheetCSV, ActiveSheetAndQuoting) {
  // Output begins at A1 whatever the first used cell is, and each row is padded to the full width:
  // a value at row 1, column 2 gives two rows of three fields.
  EXPECT_EQ(CSV(OneSheet(R"("cells":{"0:0":{"1:2":{"value":"a,b"}}})")), ",,\n,,\"a,b\"\n");
  // Formatting does not widen a CSV as it does a workbook. A sheet without values is still one
  // empty row.
  EXPECT_EQ(CSV(OneSheet(R"("cells":{},"styleRanges":[{"startRow":0,"endRow":3,"startColumn":0,"endColumn":3,"style":{"bold":true}}])")),
            "\n");
  // Formulas are written as their text. Quotes appear around a field with a comma, quote, line
  // feed or carriage return, with leading white space (the wide U+3000 included), or consisting of
  // exactly a backslash and a dot. Trailing space alone does not cause quoting, nor does a longer
  // field that merely starts with that pair.
  EXPECT_EQ(CSV(OneSheet(R"j("cells":{"0:0":{
      "0:0":{"value":"=SUM(B1:B2)"},"0:1":{"value":"di \"hola\""},"0:2":{"value":" lead"},"0:3":{"value":"\\."},
      "1:0":{"value":"línea\ncorta"},"1:1":{"value":"cr\rx"},"1:2":{"value":"\u3000ancho"},"1:3":{"value":"\\.x"},
      "2:0":{"value":"trail "},"2:3":{"value":"007"}}})j")),
            "=SUM(B1:B2),\"di \"\"hola\"\"\",\" lead\",\"\\.\"\n"
            "\"línea\ncorta\",\"cr\rx\",\"\u3000ancho\",\\.x\n"
            "trail ,,,007\n");
  // Two sheets share the id "b"; the first match is the active one.
  NativeDocument sheets = SheetDoc(R"({"activeSheetId":"b","sheets":[
      {"id":"a","name":"A","cells":{"0:0":{"0:0":{"value":"primera"}}}},
      {"id":"b","name":"B","cells":{"0:0":{"0:0":{"value":"segunda"}}}},
      {"id":"b","name":"C","cells":{"0:0":{"0:0":{"value":"tercera"}}}}]})");
  EXPECT_EQ(CSV(sheets), "segunda\n");
  // An id that matches no sheet falls back to the first sheet instead of failing.
  sheets.extensions["spreadsheet"]["activeSheetId"] = "nadie";
  EXPECT_EQ(CSV(sheets), "primera\n");
}

// Styles are shared by how they look, not by how many cells ask for them; otherwise thirty styled
// cells would add thirty entries.
TEST(SpreadsheetWorkbook, StylesRegisteredOncePerLook) {
  std::string cells;
  // Odd rows are bold and even rows say explicitly that they are not, so there are two looks among
  // thirty style objects.
  for (int r = 0; r < 30; ++r)
    cells += fmt::format(R"({}"{}:0":{{"value":"{}","style":{{"bold":{}}}}})", r ? "," : "", r, r + 1,
                         r % 2 ? "true" : "false");
  NativeDocument d = OneSheet(R"("cells":{"0:0":{)" + cells + "}}");
  StringSink sink;
  ASSERT_TRUE(Exporter{}.ExportNativeToWriter(sink, d).has_value());
  auto entries = Unzip(sink.data);
  // The comparison covers the order of the parts as well as their names.
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                                      "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                                      "xl/styles.xml", "xl/worksheets/sheet1.xml",
                                                      "xl/sharedStrings.xml"}));
  // The two entries are the default style and the bold one. A style that only says bold is false
  // looks like the default and adds none.
  EXPECT_NE(Part(entries, "xl/styles.xml").find("<cellXfs count=\"2\">"), std::string::npos);
}

// The payload as plain records, the way a record decoder reads it.
struct recordSheet {
  std::string id, name;
  std::map<std::string, std::map<std::string, internal::cell>> cells;
  // The decoder calls this to pair JSON keys with fields. Keys not listed here are skipped, which
  // the comparison with the compact reader depends on.
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("name", s.name);
    v("cells", s.cells);
  }
};
struct recordBook {
  std::string activeSheetId;
  std::vector<recordSheet> sheets;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("activeSheetId", s.activeSheetId);
    v("sheets", s.sheets);
  }
};

// Puts the address, the value and the style fields compared here into one string, so a difference
// in one of them fails the comparison and shows in its output. The position is passed in because a
// decoded cell does not hold it.
std::string Describe(const internal::cell& c, int64_t row, int64_t column) {
  return fmt::format("{}={}|{}{}{}|{}|{}|{}|{}", internal::cellAddress(row, column), c.value, c.style.bold,
                     c.style.italic, c.style.underline, c.style.align, c.style.textColor, c.style.fillColor,
                     c.style.numberFormat);
}

// "sheet id/name: cells by address" of each reading, or its error.
std::vector<std::string> ReadAsRecords(const std::string& text) {
  // Plain json means the nlohmann type in this scope, so the project's own namespace is written
  // out in full.
  auto book = ::nuvra::json::Unmarshal<recordBook>(text);
  if (!book) return {"error " + book.error().Message()};
  std::vector<std::string> out{"active " + book->activeSheetId};
  for (const auto& sheet : book->sheets) {
    out.push_back("sheet " + sheet.id + "/" + sheet.name);
    // The records are keyed by text, where "10:0" sorts before "2:0". Collecting them by
    // coordinate gives the positional order in which the compact reader keeps its cells.
    std::map<internal::coordinate, std::string> cells;
    for (const auto& [chunkKey, chunk] : sheet.cells)
      for (const auto& [key, c] : chunk) {
        // A key that names no cell is dropped here by hand, as the compact reader does while
        // reading.
        auto a = internal::cellKey(chunkKey), b = internal::cellKey(key);
        if (a && b) cells[{a->first * 32 + b->first, a->second * 32 + b->second}] = Describe(c, a->first * 32 + b->first, a->second * 32 + b->second);
      }
    for (const auto& [at, d] : cells) out.push_back(d);
  }
  return out;
}

std::vector<std::string> ReadCompact(const std::string& text) {
  internal::workbookPayload book;
  ::nuvra::json::Reader r(text);
  auto st = internal::readWorkbook(r, book);
  // Finish runs only after a successful read, so that the first error is the one reported; it
  // checks what follows the workbook value.
  if (st) st = r.Finish();
  if (!st) return {"error " + st.error().Message()};
  std::vector<std::string> out{"active " + book.activeSheetId};
  for (const auto& sheet : book.sheets) {
    out.push_back("sheet " + sheet.id + "/" + sheet.name);
    // A compact cell does not carry its own text or style; the sheet that owns it resolves both.
    // The cells are not sorted here, so the reader itself must deliver them in order.
    for (const auto& c : sheet.cells) out.push_back(Describe({std::string(sheet.Value(c)), sheet.Style(c)}, c.row, c.column));
  }
  return out;
}

// Expected results are not spelled out: both readers must agree, on errors as well as on content.
// The first text lists chunk 1:0 before 0:0 and a later column before an earlier one, so agreement
// requires sorting. The last is cut short.
TEST(SpreadsheetRead, CompactCellsReadAsRecordsDo) {
  for (const char* text : {
           (R"({"activeSheetId":"b","sheets":[{"id":"a","name":"A","cells":{"1:0":{"0:3":{"value":"x",
               "style":{"bold":true,"fillColor":"#fff"}},"0:0":{"value":"y","style":{"bold":true,"fillColor":"#fff"}}},
               "0:0":{"2:1":{"value":"=A1","style":{"italic":true}},"0:0":{"value":"a\u00f1\n\"b\""}}}},
               {"id":"b","name":"B","cells":{}}]})"),
           // Other spellings, nulls, unknown keys, keys that name no cell, a key read twice.
           R"({"ACTIVESHEETID":"a","Sheets":[{"Id":"a","CELLS":{"0:0":{"0:0":{"Value":"1","STYLE":{"Bold":true}},
               "0:1":null,"0:0":{"value":"2"},"x:1":{"value":"no"},"0:2":{"value":"z","extra":[1,{"a":2}]}},
               "3:3":null,"9":{"0:0":{"value":"no"}}},"other":{"deep":[1,2]}},null,{"id":"c","cells":null}]})",
           R"({"sheets":null})",
           R"(null)",
           // Wrong shapes fail with the same paths.
           R"({"sheets":[{"cells":{"0:0":{"0:0":{"value":5}}}}]})",
           R"({"sheets":[{"cells":{"0:0":{"0:0":{"style":{"bold":"yes"}}}}}]})",
           R"({"sheets":[{"cells":{"0:0":7}}]})",
           R"({"sheets":[{"cells":[]}]})",
           R"({"sheets":{}})",
           R"({"sheets":[{"cells":{"0:0":{"0:0":{"value":"x"}}})",
       })
    EXPECT_EQ(ReadCompact(text), ReadAsRecords(text)) << text;
}

TEST(SpreadsheetRead, DocumentTextExportsAsItsTreeDoes) {
  const std::string sheets = R"({"activeSheetId":"s2","sheets":[{"id":"s1","name":"Uno","cells":{"0:0":{
      "0:0":{"value":"1"},"1:0":{"value":"=A1*2"},"0:1":{"value":"texto","style":{"bold":true,"fillColor":"#1e90ff"}},
      "2:2":{"value":"TRUE","style":{"numberFormat":"currency"}}}},
      "styleRanges":[{"startRow":0,"endRow":3,"startColumn":0,"endColumn":1,"style":{"italic":true}}],
      "borderRanges":[{"startRow":1,"endRow":2,"startColumn":0,"endColumn":2,"insideHorizontal":{"style":"thin"}}],
      "columnWidths":{"1":90},"rowHeights":{"2":30}},{"id":"s2","name":"Dos","cells":{"0:0":{"0:0":{"value":"b"}}}}]})";
  // The second extension is there to show that only the workbook payload is taken out of the
  // document.
  auto text = [&](std::string_view payload) {
    return fmt::format(R"({{"schemaVersion":2,"kind":"spreadsheet","metadata":{{"title":"Libro"}},
        "blocks":[{{"id":"b1","type":"paragraph"}}],"extensions":{{"otra":{{"n":[1,2]}},"spreadsheet":{}}}}})",
                       payload);
  };
  // The ordinary route: the whole text becomes a document with the payload left as a JSON tree. It
  // is the reference for the results below.
  auto tree = [&](std::string_view payload) {
    auto d = workdoc::DecodeNativeDocument(text(payload));
    EXPECT_TRUE(d.has_value());
    return d ? *d : NativeDocument{};
  };
  // Generic, so one helper serves both document types through the exporter's overloads. Errors
  // become text so that failures can be compared like output.
  auto exported = [](const auto& doc) {
    StringSink sink;
    auto st = Exporter{}.ExportNativeToWriter(sink, doc);
    return st ? sink.data : "error " + st.error().Message();
  };
  auto csv = [](const auto& doc) {
    StringSink sink;
    auto st = Exporter{}.ExportCSVToWriter(sink, doc);
    return st ? sink.data : "error " + st.error().Message();
  };

  auto read = ReadSpreadsheet(text(sheets));
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  // A non-null workbook proves that the one-pass route was taken; without this check a silent
  // fallback to the tree would pass the comparisons below.
  ASSERT_NE(read->workbook, nullptr);
  EXPECT_EQ(read->document.metadata.title, "Libro");
  EXPECT_EQ(read->document.blocks.size(), 1u);
  EXPECT_EQ(read->document.extensions.count("spreadsheet"), 0u);
  EXPECT_EQ(read->document.extensions.at("otra"), json::parse(R"({"n":[1,2]})"));
  // Whole packages are compared byte for byte, so the writer's output may depend on nothing but
  // the document, not on the clock for instance.
  EXPECT_EQ(exported(*read), exported(tree(sheets)));
  EXPECT_EQ(csv(*read), csv(tree(sheets)));
  // A fixed result is needed besides the comparison, since two identical errors would also be
  // equal.
  EXPECT_EQ(csv(*read), "b\n");

  // A payload of the wrong shape stays in the document and fails as it would.
  const std::string wrong = R"({"sheets":[{"cells":{"0:0":{"0:0":{"value":5}}}}]})";
  auto kept = ReadSpreadsheet(text(wrong));
  // Reading succeeds because a document accepts an extension of any shape; the wrong value type is
  // found only at export.
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->workbook, nullptr);
  EXPECT_EQ(kept->document.extensions.count("spreadsheet"), 1u);
  EXPECT_TRUE(exported(*kept).starts_with("error decode spreadsheet extension: ")) << exported(*kept);
  EXPECT_EQ(exported(*kept), exported(tree(wrong)));
  EXPECT_EQ(exported(*ReadSpreadsheet(text("null"))), "error spreadsheet has no sheets");

  // Text that is not valid JSON fails at reading, with the ordinary decoder's message.
  auto broken = ReadSpreadsheet(R"({"kind":"spreadsheet",)");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().Message(), workdoc::DecodeNativeDocument(R"({"kind":"spreadsheet",)").error().Message());
}

}  // namespace
}  // namespace nuvra::xlsx
