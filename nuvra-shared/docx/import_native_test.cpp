/*
 * Checks how WordprocessingML turns into editor blocks, at two depths. The WordToNative tests
 * build small bodies from string helpers, walk them in memory with a fresh context and compare the
 * resulting JSON or fields, so they need no package on disk. The ImportNative tests write packages
 * to a temporary folder or open stored fixtures and run the complete importer, in several cases
 * reading the same file as HTML too. Block ids are part of the expected JSON: they are handed out
 * as blocks are opened, so a changed number means a changed order of creation or a block dropped
 * on the way. Error messages are matched word for word.
 */
#include "nuvra-shared/docx/import_native.h"

#include <gtest/gtest.h>

#include "nuvra-shared/base/json.h"
#include "nuvra-shared/docx/import_test_support.h"
#include "nuvra-shared/docx/importer.h"

namespace nuvra::docx {
namespace {

using namespace import_testing;
using workdoc::Block;

// The inner text goes in verbatim, without escaping, so a case can nest whole elements; the text
// box case puts a paragraph inside a paragraph this way.
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
// The style reference sits in the paragraph properties ahead of the content, so the walk knows the
// paragraph's style before it meets the first run.
std::string PStyle(const std::string& style, const std::string& inner = "") {
  return R"(<w:p><w:pPr><w:pStyle w:val=")" + style + R"("/></w:pPr>)" + inner + "</w:p>";
}
// The properties element is written even when props is empty, so R("", ...) also covers a run with
// an empty property list.
std::string R(const std::string& props, const std::string& content) {
  return "<w:r><w:rPr>" + props + "</w:rPr>" + content + "</w:r>";
}
// The attribute marks edge spaces as significant in WordprocessingML, which matters for texts such
// as "fuera ". The text is not escaped, so an ampersand or angle bracket has to arrive already
// encoded.
std::string T(const std::string& t) { return "<w:t xml:space=\"preserve\">" + t + "</w:t>"; }

// A new context per call restarts the block ids at b1. Its headings and numbering stay at their
// defaults, so headings are recognised here from the style id alone. A failed walk comes back as
// an "error: ..." string, which makes the comparison fail with the parser's message in view.
std::string Walk(const std::string& body, std::map<std::string, detail::docxRunStyle> styles = {}) {
  detail::nativeImportContext ctx;
  ctx.styles = std::move(styles);
  auto blocks = detail::documentXMLToNativeBlocks(Body(body), ctx);
  if (!blocks) return "error: " + blocks.error().Message();
  return *json::Marshal(*blocks);
}

// The ids trace the walk. A paragraph holding just a page break opens as b2 and is dropped, so the
// break is b3. A break inside text closes b1, takes b2, and the rest reopens as b3 with the same
// type, alignment and marks. A text box paragraph opens second but closes first, so b2 comes out
// before b1. Marks have a fixed output order whatever the input order: underline, italic, bold is
// read, and bold, italic, underline is written. Size 21 is in half points: 10.5pt, or 14px.
TEST(WordToNative, Paragraphs) {
  struct Case {
    const char* name;
    std::string body, want;
  } cases[] = {
      {"marks in order and textStyle attributes",
       P(R(R"(<w:u w:val="single"/><w:i/><w:b/><w:sz w:val="21"/><w:color w:val="C0392B"/><w:rFonts w:cs="Arial"/>)", T("x"))),
       R"([{"id":"b1","type":"paragraph","content":[{"text":"x","marks":[{"type":"bold"},{"type":"italic"},{"type":"underline"},)"
       R"({"type":"textStyle","attrs":{"color":"#C0392B","fontFamily":"Arial","fontSize":"14px"}}]}],"attrs":{}}])"},
      {"off values turn marks off", P(R(R"(<w:b w:val="0"/><w:i w:val="off"/><w:u w:val="none"/>)", T("x"))),
       R"([{"id":"b1","type":"paragraph","content":[{"text":"x"}],"attrs":{}}])"},
      {"list item and alignment",
       P(R"(<w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="3"/></w:numPr><w:jc w:val="distribute"/></w:pPr>)" + R("", T("a"))),
       R"([{"id":"b1","type":"listItem","level":1,"content":[{"text":"a"}],"attrs":{"textAlign":"justify"}}])"},
      {"heading wins over a list marker after it",
       P(R"(<w:pPr><w:pStyle w:val="Heading2"/><w:numPr/></w:pPr>)" + R("", T("h"))),
       R"([{"id":"b1","type":"heading","level":2,"content":[{"text":"h"}],"attrs":{}}])"},
      {"tabs and line feeds are runs; tab stops are not",
       P(R"(<w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)" + R("<w:b/>", T("a") + "<w:tab/><w:br/>")),
       R"([{"id":"b1","type":"paragraph","content":[{"text":"a","marks":[{"type":"bold"}]},{"text":"\t","marks":[{"type":"bold"}]},)"
       R"({"text":"\n","marks":[{"type":"bold"}]}],"attrs":{}}])"},
      {"page break alone",
       P(R("", T("uno"))) + P(R("", R"(<w:br w:type="page"/>)")) + P(R("", T("dos"))),
       R"([{"id":"b1","type":"paragraph","content":[{"text":"uno"}],"attrs":{}},)"
       R"({"id":"b3","type":"pageBreak","attrs":{}},{"id":"b4","type":"paragraph","content":[{"text":"dos"}],"attrs":{}}])"},
      {"page break opening a paragraph, before its text",
       P(R("", T("uno"))) + P(R"(<w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)" + R("", R"(<w:br w:type="page"/>)" + T("dos"))),
       R"([{"id":"b1","type":"paragraph","content":[{"text":"uno"}],"attrs":{}},)"
       R"({"id":"b3","type":"pageBreak","attrs":{}},{"id":"b4","type":"heading","level":1,"content":[{"text":"dos"}],"attrs":{}}])"},
      {"page break mid-paragraph keeps the rest in the same kind of block",
       P(R"(<w:pPr><w:jc w:val="center"/><w:numPr/></w:pPr>)" + R("<w:i/>", T("antes") + R"(<w:br w:type="Page"/>)" + T("después"))),
       R"([{"id":"b1","type":"listItem","content":[{"text":"antes","marks":[{"type":"italic"}]}],"attrs":{"textAlign":"center"}},)"
       R"({"id":"b2","type":"pageBreak","attrs":{}},)"
       R"({"id":"b3","type":"listItem","content":[{"text":"después","marks":[{"type":"italic"}]}],"attrs":{"textAlign":"center"}}])"},
      {"breaks in a row each give one break; the rest keeps its kind",
       P(R"(<w:pPr><w:jc w:val="center"/><w:numPr/></w:pPr>)" +
         R("<w:i/>", T("antes") + R"(<w:br w:type="page"/><w:br w:type="page"/>)" + T("después"))),
       R"([{"id":"b1","type":"listItem","content":[{"text":"antes","marks":[{"type":"italic"}]}],"attrs":{"textAlign":"center"}},)"
       R"({"id":"b2","type":"pageBreak","attrs":{}},{"id":"b3","type":"pageBreak","attrs":{}},)"
       R"({"id":"b4","type":"listItem","content":[{"text":"después","marks":[{"type":"italic"}]}],"attrs":{"textAlign":"center"}}])"},
      {"text outside t, fields and deleted text are left out",
       P(R("", "<w:instrText>PAGE</w:instrText><w:delText>borrado</w:delText>" + T("1"))),
       R"([{"id":"b1","type":"paragraph","content":[{"text":"1"}],"attrs":{}}])"},
      {"one branch of alternate content",
       P("<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + T("uno") + "</mc:Choice><mc:Fallback>" + T("dos") +
         "</mc:Fallback></mc:AlternateContent></w:r>"),
       R"([{"id":"b1","type":"paragraph","content":[{"text":"uno"}],"attrs":{}}])"},
      {"a text box paragraph does not cut the paragraph holding it",
       P(R("<w:b/>", T("fuera ")) + "<w:r><w:txbxContent>" + P(R("", T("caja"))) + "</w:txbxContent></w:r>" +
         R("", T("sigue"))),
       R"([{"id":"b2","type":"paragraph","content":[{"text":"caja"}],"attrs":{}},)"
       R"({"id":"b1","type":"paragraph","content":[{"text":"fuera ","marks":[{"type":"bold"}]},{"text":"sigue"}],"attrs":{}}])"},
  };
  // The case name is streamed because several expected strings look alike and differ by an id or
  // one attribute.
  for (const auto& c : cases) EXPECT_EQ(Walk(c.body), c.want) << c.name;
}

// The level comes from the digit that follows a known heading name, and 1 to 6 are accepted.
// Heading12 reads as level 1 and not 12, Heading7 stays a paragraph, and Title needs a digit to
// count: Title3 is a heading, Title alone is not.
TEST(WordToNative, HeadingRule) {
  struct Case {
    std::string styleId, type;
    int64_t level;
  } cases[] = {
      {"Heading1", "heading", 1}, {"heading2", "heading", 2},   {"Heading3", "heading", 3},
      {"Heading4", "heading", 4}, {"Heading6", "heading", 6}, {"Heading7", "paragraph", 0}, {"Heading12", "heading", 1}, {"Titulo2", "heading", 2},
      {"Title3", "heading", 3},   {"Title", "paragraph", 0},    {"TituloPrincipal", "paragraph", 0},
      {"Caption", "paragraph", 0},
  };
  // With an empty context no style definitions are loaded, so the outcome depends on nothing but
  // the spelling of the style id.
  for (const auto& c : cases) {
    detail::nativeImportContext ctx;
    auto blocks = detail::documentXMLToNativeBlocks(Body(PStyle(c.styleId, R("", T("x")))), ctx);
    // The checks below index the first block, so a failed walk has to stop the test here.
    ASSERT_TRUE(blocks.has_value());
    EXPECT_EQ((*blocks)[0].type, c.type) << c.styleId;
    EXPECT_EQ((*blocks)[0].level, c.level) << c.styleId;
  }
  // Heading7 is no heading, so the numbering after it decides and the paragraph becomes a list
  // item. Compare Heading2 with numbering in the Paragraphs cases, where the heading wins.
  detail::nativeImportContext ctx;
  auto list = detail::documentXMLToNativeBlocks(Body(P(R"(<w:pPr><w:pStyle w:val="Heading7"/><w:numPr/></w:pPr>)")), ctx);
  EXPECT_EQ((*list)[0].type, "listItem");
}

// Covers which style definitions are kept and how they combine with a run's own properties. The
// last style lacks its closing rPr tag, so parsing stops before that style is complete and it adds
// no entry; the three kept are Normal, Cita and Untyped.
TEST(WordToNative, StylesGiveTheBaseOfEveryRun) {
  auto styles = detail::readNativeDocxStyles(
      R"(<w:styles xmlns:w="urn:w"><w:docDefaults><w:rPrDefault><w:rPr><w:b/></w:rPr></w:rPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:styleId="Normal"><w:rPr><w:rFonts w:ascii="Calibri"/><w:sz w:val="22"/></w:rPr></w:style>)"
      R"(<w:style w:type="Paragraph" w:styleId="Cita"><w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:i/><w:color w:val="336699"/></w:rPr></w:style>)"
      R"(<w:style w:type="character" w:styleId="Strong"><w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:styleId="Untyped"><w:rPr><w:u w:val="single"/></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Broken"><w:rPr><w:b/></w:style>)");
  EXPECT_EQ(styles.size(), 3u);  // the damaged tail keeps what came before it
  // A character style belongs to runs, and this map holds the base look of paragraphs.
  EXPECT_FALSE(styles.contains("Strong"));
  // The comparison covers the whole struct, so it also proves that the bold of the document
  // defaults did not leak into Normal. Size 22 is 11pt, 11 * 96 / 72 = 14.67, rounded to 15px.
  EXPECT_EQ(styles["Normal"], (detail::docxRunStyle{.fontSize = "15px", .fontFamily = "Calibri"}));
  EXPECT_EQ(styles["Cita"], (detail::docxRunStyle{.italic = true, .color = "#336699"}));
  // A style without a type attribute is read as a paragraph style. Had it been skipped, the index
  // would insert a blank entry with underline off and this check would fail.
  EXPECT_TRUE(styles["Untyped"].underline);

  // Three layers meet in the second paragraph: font and size from Normal, italic and colour from
  // Cita, bold from the run. The run's "auto" colour counts as not set, so it leaves the #336699
  // of the style in place. The first paragraph names no style and still gets Normal.
  EXPECT_EQ(Walk(P(R("", T("n"))) + PStyle("Cita", R(R"(<w:b/><w:color w:val="auto"/>)", T("c"))), styles),
            R"([{"id":"b1","type":"paragraph","content":[{"text":"n","marks":[{"type":"textStyle","attrs":{"fontFamily":"Calibri","fontSize":"15px"}}]}],"attrs":{}},)"
            R"({"id":"b2","type":"paragraph","content":[{"text":"c","marks":[{"type":"bold"},{"type":"italic"},)"
            R"({"type":"textStyle","attrs":{"color":"#336699","fontFamily":"Calibri","fontSize":"15px"}}]}],"attrs":{}}])");
  // A heading takes the look of its level: only its runs' own formatting is kept.
  styles["Heading1"] = {.bold = true, .color = "#2F5496", .fontSize = "21px"};
  // Neither the bold, colour and size of Heading1 nor the font and size of Normal may reach the
  // run; writing them as marks would override the look the editor gives the level.
  EXPECT_EQ(Walk(PStyle("Heading1", R("<w:i/>", T("h"))), styles),
            R"([{"id":"b1","type":"heading","level":1,"content":[{"text":"h","marks":[{"type":"italic"}]}],"attrs":{}}])");
  // A package without a style part can be read as empty text: no styles and no error.
  EXPECT_TRUE(detail::readNativeDocxStyles("").empty());
}

// Every table in the output has at least one row, every row a cell and every cell a paragraph, so
// that the editor has somewhere to put the cursor. The cases leave out each of these levels in
// turn and look for the filler.
TEST(WordToNative, Tables) {
  std::string tbl =
      R"(<w:tbl><w:tr><w:trPr><w:trHeight w:val="450"/><w:cantSplit/><w:tblHeader w:val="1"/></w:trPr>)"
      "<w:tc>" + P(R("", T("a"))) + "</w:tc><w:tc></w:tc></w:tr>"
      R"(<w:tr><w:trPr><w:cantSplit w:val="false"/><w:tblHeader w:val="0"/></w:trPr></w:tr></w:tbl>)";
  // Height 450 is in twentieths of a point: 22.5pt, or 30px. The second row has no cells and
  // receives one with paragraph b4. Its cantSplit of "false" is reported as breaking allowed,
  // while the first row's element without a value means on. A tblHeader of "0" leaves repeatHeader
  // out altogether.
  EXPECT_EQ(Walk(tbl),
            R"([{"id":"b1","type":"table","rows":[)"
            R"({"cells":[{"blocks":[{"id":"b2","type":"paragraph","content":[{"text":"a"}],"attrs":{}}]},)"
            R"({"blocks":[{"id":"b3","type":"paragraph","attrs":{}}]}],"rowHeight":30,"allowBreakAcrossPages":false,"repeatHeader":true},)"
            R"({"cells":[{"blocks":[{"id":"b4","type":"paragraph","attrs":{}}]}],"allowBreakAcrossPages":true}],"attrs":{}}])");
  // The extreme case: no rows at all still gives one row, one cell and one paragraph.
  EXPECT_EQ(Walk("<w:tbl></w:tbl>"),
            R"([{"id":"b1","type":"table","rows":[{"cells":[{"blocks":[{"id":"b2","type":"paragraph","attrs":{}}]}]}],"attrs":{}}])");
  // A table inside a cell stays inside it; the outer table keeps its rows.
  EXPECT_EQ(Walk("<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + P(R("", T("in"))) + "</w:tc></w:tr></w:tbl>" + P("") +
                 "</w:tc></w:tr><w:tr><w:tc>" + P(R("", T("out"))) + "</w:tc></w:tr></w:tbl>"),
            R"([{"id":"b1","type":"table","rows":[{"cells":[{"blocks":[)"
            R"({"id":"b2","type":"table","rows":[{"cells":[{"blocks":[{"id":"b3","type":"paragraph","content":[{"text":"in"}],"attrs":{}}]}]}],"attrs":{}},)"
            R"({"id":"b4","type":"paragraph","attrs":{}}]}]},)"
            R"({"cells":[{"blocks":[{"id":"b5","type":"paragraph","content":[{"text":"out"}],"attrs":{}}]}]}],"attrs":{}}])");
}

// Rows as "text+colSpan^rowSpan" cells; "-" is an empty cell.
std::string Grid(const Block& table) {
  // The text form lets a merged grid be compared at a glance. It shows texts and spans but not
  // block ids or marks, so the cases using it say nothing about those.
  std::string out;
  for (const auto& row : table.rows) {
    if (!out.empty()) out += " | ";
    std::string cells;
    for (const auto& cell : row.cells) {
      std::string t;
      // Runs are joined with a slash across all blocks of the cell. That makes moved content
      // visible: "C/extra" means the text of a continuing cell was added to the cell that started
      // the merge.
      for (const Block& b : cell.blocks)
        for (const auto& run : b.content) t += (t.empty() ? "" : "/") + run.text;
      // The dash is put in before the span suffixes, so an empty cell two columns wide reads "-+2"
      // and not a bare "+2".
      if (t.empty()) t = "-";
      // A span of 1 prints nothing, which keeps ordinary cells down to their text.
      if (cell.colSpan > 1) t += "+" + std::to_string(cell.colSpan);
      if (cell.rowSpan > 1) t += "^" + std::to_string(cell.rowSpan);
      cells += (cells.empty() ? "" : " ") + t;
    }
    out += cells;
  }
  return out;
}

// Word keeps a cell in every row of a vertical merge, while the editor's model has one cell with a
// rowSpan and leaves the covered places out. These cases check the conversion, including the
// layouts where it must not take place.
TEST(WordToNative, MergedCellsCoverTheGrid) {
  // An empty text gives a paragraph without runs, the usual content of a continuing cell, so Grid
  // shows nothing for it.
  auto tc = [](const std::string& props, const std::string& text) {
    return "<w:tc><w:tcPr>" + props + "</w:tcPr>" + P(text.empty() ? "" : R("", T(text))) + "</w:tc>";
  };
  auto tr = [](const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; };
  // A vMerge without a value means "continue", the same as the spelled-out form used in the first
  // case.
  const std::string span2 = R"(<w:gridSpan w:val="2"/>)", restart = R"(<w:vMerge w:val="restart"/>)",
                    cont = "<w:vMerge/>";
  // In the first case C starts at column 0 and the continuing cells of the next two rows sit there
  // too, so C gets rowSpan 3 and those rows lose their first cell. A row made up of nothing but
  // continuing cells would end up empty, so its merge is given up and both rows keep their cells.
  // A continuing cell joins just when the cell above it started a merge with the same width: u
  // spans 2 under s of width 1 and stays on its own. Widths are capped at 1000, and an unreadable
  // one counts as 1.
  struct Case {
    const char* name;
    std::string rows, want;
  } cases[] = {
      {"spans across and down",
       tr(tc(span2, "A") + tc("", "B")) + tr(tc(restart, "C") + tc("", "D") + tc("", "E")) +
           tr(tc(cont, "") + tc("", "F") + tc("", "G")) +
           tr(tc(R"(<w:vMerge w:val="continue"/>)", "extra") + tc(span2, "H")) + tr(tc("", "I") + tc("", "J") + tc("", "K")),
       "A+2 B | C/extra^3 D E | F G | H+2 | I J K"},
      {"merge down a spanned column",
       tr(tc("", "a") + tc(span2 + restart, "b")) + tr(tc("", "c") + tc(span2 + cont, "")),
       "a b+2^2 | c"},
      {"a row only of continuing cells keeps them",
       tr(tc(restart, "X") + tc(restart, "Y")) + tr(tc(cont, "") + tc(cont, "")) + tr(tc("", "Z") + tc("", "W")),
       "X Y | - - | Z W"},
      {"a continuing cell with nothing above, or under another width",
       tr(tc(span2, "p")) + tr(tc(cont, "q") + tc("", "r")) + tr(tc(restart, "s") + tc("", "t")) + tr(tc(span2 + cont, "u")),
       "p+2 | q r | s t | u+2"},
      {"span values", tr(tc(R"(<w:gridSpan w:val="5000"/>)", "v")) + tr(tc(R"(<w:gridSpan w:val="x"/>)", "w")),
       "v+1000 | w"},
  };
  for (const auto& c : cases) {
    detail::nativeImportContext ctx;
    auto blocks = detail::documentXMLToNativeBlocks(Body("<w:tbl>" + c.rows + "</w:tbl>"), ctx);
    ASSERT_TRUE(blocks) << c.name;
    // One block means that no cell paragraph escaped to the top level next to its table.
    ASSERT_EQ(blocks->size(), 1u) << c.name;
    EXPECT_EQ(Grid((*blocks)[0]), c.want) << c.name;
  }
}

// Converting a double beyond the int64 range is undefined behaviour in C++, so the height has to
// be clamped before the cast. Twentieths of a point become pixels by dividing by 15, which leaves
// 9.3e22 at 6.2e21, still far above the limit of about 9.22e18.
TEST(WordToNative, HugeRowHeightSaturates) {
  for (const char* h : {"1e308", "9.3e22"}) {
    std::string got = Walk(std::string(R"(<w:tbl><w:tr><w:trPr><w:trHeight w:val=")") + h + R"("/></w:trPr><w:tc>)" +
                           P("") + "</w:tc></w:tr></w:tbl>");
    // A search is enough here, since the rest of the table's JSON is covered by the Tables test.
    EXPECT_NE(got.find(R"("rowHeight":9223372036854775807)"), std::string::npos) << got;
  }
}

TEST(WordToNative, LayoutFromSections) {
  // A section directly in the body is the document's last one.
  auto sect = [](const std::string& inner) { return Body("<w:sectPr>" + inner + "</w:sectPr>"); };
  // An earlier section keeps its properties inside the paragraph that ends it, so the reader must
  // look at paragraph properties as well as at the end of the body.
  auto sections = [](const std::string& first, const std::string& last) {
    return Body("<w:p><w:pPr><w:sectPr>" + first + "</w:sectPr></w:pPr></w:p><w:sectPr>" + last + "</w:sectPr>");
  };
  // Sizes are in twentieths of a point and match with a tolerance of 24 a side: for A4, width
  // 11882 is 24 short of 11906 and passes, while 11881 is 25 short and leaves the default letter.
  // Sides may be swapped, and then the larger width makes the page landscape. An orient attribute
  // does the same without swapped sides. A width that is not a number matches no size. One
  // landscape section is enough to make the document landscape, even when the last section is
  // portrait.
  struct Case {
    std::string doc;
    std::string pageSize, orientation;
  } cases[] = {
      {sect(R"(<w:pgSz w:w="12250" w:h="15830"/>)"), "letter", "portrait"},
      {sect(R"(<w:pgSz w:w="12240" w:h="15840" w:orient="landscape"/>)"), "letter", "landscape"},
      {sect(R"(<w:pgSz w:w="15840" w:h="12240"/>)"), "letter", "landscape"},
      {sect(R"(<w:pgSz w:w="8000" w:h="10000"/>)"), "letter", "portrait"},
      {sect(R"(<w:pgSz w:w="11906" w:h="16838"/>)"), "a4", "portrait"},
      {sect(R"(<w:pgSz w:w="11882" w:h="16862"/>)"), "a4", "portrait"},
      {sect(R"(<w:pgSz w:w="11881" w:h="16838"/>)"), "letter", "portrait"},
      {sect(R"(<w:pgSz w:w="12240" w:h="20160"/>)"), "legal", "portrait"},
      // Two sections: the last one's size, a landscape one's orientation.
      {sections(R"(<w:pgSz w:w="11906" w:h="16838"/>)", R"(<w:pgSz w:w="12240" w:h="15840"/>)"), "letter", "portrait"},
      {sections(R"(<w:pgSz w:w="16838" w:h="11906"/>)", R"(<w:pgSz w:w="11906" w:h="16838"/>)"), "a4", "landscape"},
      {sect(R"(<w:pgSz w:w="abc" w:h="16838"/>)"), "letter", "portrait"},
  };
  // The document is streamed because the cases have no names.
  for (const auto& c : cases) {
    auto l = detail::nativeLayoutFromDocx(c.doc);
    EXPECT_EQ(l.pageSize, c.pageSize) << c.doc;
    EXPECT_EQ(l.orientation, c.orientation) << c.doc;
  }
  // Twentieths of a point become points: 1440 / 20 = 72 and 1134 / 20 = 56.7, so margins are not
  // rounded to whole numbers. The header distance is read past, and the preset name stays "normal"
  // beside the explicit margins.
  auto l = detail::nativeLayoutFromDocx(
      sect(R"(<w:pgMar w:top="1440" w:right="1800" w:bottom="720" w:left="1134" w:header="708"/><w:pgNumType w:start="5" w:fmt="upperRoman"/>)"));
  EXPECT_EQ(*json::Marshal(l),
            R"({"pageSize":"letter","orientation":"portrait","marginPreset":"normal","margins":{"top":72,"right":90,"bottom":36,"left":56.7},)"
            R"("pageNumberStart":5,"pageNumberFormat":"upperRoman"})");
  // Values that cannot be used leave the defaults: a single zero side discards the whole set of
  // margins, a start of 0 keeps 1, and a number format outside the accepted ones keeps "decimal".
  auto zeroSide = detail::nativeLayoutFromDocx(
      sect(R"(<w:pgMar w:top="0" w:right="1800" w:bottom="720" w:left="1134"/><w:pgNumType w:start="0" w:fmt="upperLetter"/>)"));
  EXPECT_FALSE(zeroSide.margins.has_value());
  EXPECT_EQ(zeroSide.pageNumberStart, 1);
  EXPECT_EQ(zeroSide.pageNumberFormat, "decimal");
}

// Word's named highlights and run shading read as the editor's highlight;
// a fill that is not six hex digits is no colour, never text for the page.
TEST(WordToNative, HighlightsFromNamesAndShading) {
  // Names match without regard to case, and hex digits are written in capitals. An empty color
  // here stands for no mark at all, as with "none" and "auto".
  struct Case {
    std::string props, color;
  } cases[] = {
      {R"(<w:highlight w:val="yellow"/>)", "#FFFF00"},
      {R"(<w:highlight w:val="DarkBlue"/>)", "#000080"},
      {R"(<w:highlight w:val="none"/>)", ""},
      {R"(<w:shd w:val="clear" w:fill="dDeEfF"/>)", "#DDEEFF"},
      {R"(<w:shd w:val="clear" w:fill="auto"/>)", ""},
      {R"(<w:shd w:fill="12ab3"/>)", ""},
      {R"(<w:shd w:fill="F00;x"/>)", ""},
  };
  for (const auto& c : cases) {
    detail::nativeImportContext ctx;
    auto blocks = detail::documentXMLToNativeBlocks(Body(P(R(c.props, T("x")))), ctx);
    ASSERT_TRUE(blocks.has_value()) << c.props;
    ASSERT_EQ(blocks->size(), 1u);
    // The bounds-checked access makes a lost run a test failure and not a read past the end.
    const auto& marks = (*blocks)[0].content.at(0).marks;
    // The whole list is compared, so an extra mark or an extra attribute beside the highlight
    // fails too.
    if (c.color.empty()) EXPECT_TRUE(marks.empty()) << c.props;
    else EXPECT_EQ(marks, (workdoc::Marks{workdoc::Mark{.type = "highlight", .attrs = {{"color", c.color}}}})) << c.props;
  }
}

// Inline code is a character style under Word's built-in name, whatever its
// id; the font that style sets is the code's look, not a font of the text.
TEST(WordToNative, InlineCodeFromItsCharacterStyle) {
  // Each style probes one part of the rule. MiCodigo is code through basedOn, and Codigo has a
  // similar name but not the built-in one. HTMLPre has the right name on a paragraph style, so it
  // does not count. Bucle is based on itself, so following basedOn must stop at a style already
  // seen.
  auto styles = detail::headingStyles::Read(
      R"(<w:styles xmlns:w="urn:w">)"
      R"(<w:style w:type="character" w:styleId="CdigoHTML"><w:name w:val="HTML Code"/>)"
      R"(<w:rPr><w:rFonts w:ascii="Courier New" w:hAnsi="Courier New"/><w:sz w:val="20"/></w:rPr></w:style>)"
      R"(<w:style w:type="character" w:styleId="MiCodigo"><w:name w:val="Mi código"/><w:basedOn w:val="CdigoHTML"/>)"
      R"(<w:rPr><w:rFonts w:ascii="Fira Code"/></w:rPr></w:style>)"
      R"(<w:style w:type="character" w:styleId="Codigo"><w:name w:val="Código"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="HTMLPre"><w:name w:val="HTML Code"/></w:style>)"
      R"(<w:style w:type="character" w:styleId="Bucle"><w:name w:val="Bucle"/><w:basedOn w:val="Bucle"/></w:style>)"
      R"(</w:styles>)");
  // A run's font is dropped when it equals the font its own code style sets and kept when it
  // differs. For MiCodigo that font is Fira Code, so Courier New, the font of the style it is
  // based on, is kept as the writer's choice. The style's size of 20 does not show up as a text
  // size either.
  struct Case {
    std::string props, want;
  } cases[] = {
      {R"(<w:rStyle w:val="CdigoHTML"/>)", "code"},
      {R"(<w:rStyle w:val="CdigoHTML"/><w:rFonts w:ascii="Courier New"/><w:b/>)", "bold code"},
      {R"(<w:rStyle w:val="CdigoHTML"/><w:rFonts w:ascii="Georgia"/>)", "code textStyle(fontFamily=Georgia)"},
      {R"(<w:rStyle w:val="MiCodigo"/><w:rFonts w:ascii="Fira Code"/>)", "code"},
      {R"(<w:rStyle w:val="MiCodigo"/><w:rFonts w:ascii="Courier New"/>)", "code textStyle(fontFamily=Courier New)"},
      {R"(<w:rStyle w:val="Codigo"/><w:rFonts w:ascii="Courier New"/>)", "textStyle(fontFamily=Courier New)"},
      {R"(<w:rStyle w:val="HTMLPre"/>)", ""},
      {R"(<w:rStyle w:val="Bucle"/>)", ""},
      {R"(<w:rStyle w:val="Ausente"/>)", ""},
  };
  for (const auto& c : cases) {
    detail::nativeImportContext ctx;
    // Character styles reach the walk through the headings member. ctx.styles stays empty, so
    // fonts in the result come from the run's own properties.
    ctx.headings = styles;
    // The run after the code one takes none of it.
    auto blocks = detail::documentXMLToNativeBlocks(Body(P(R(c.props, T("x")) + R("", T("y")))), ctx);
    ASSERT_TRUE(blocks.has_value()) << c.props;
    const auto& runs = blocks->at(0).content;
    // Two runs are expected even where x and y have the same formatting: the walk does not join
    // neighbours.
    ASSERT_EQ(runs.size(), 2u) << c.props;
    std::string got;
    // Marks are flattened to text such as "code textStyle(fontFamily=Georgia)", which also checks
    // their order.
    for (const auto& m : runs[0].marks) {
      got += (got.empty() ? "" : " ") + m.type;
      for (const auto& [k, v] : m.attrs) got += "(" + k + "=" + v + ")";
    }
    EXPECT_EQ(got, c.want) << c.props;
    EXPECT_TRUE(runs[1].marks.empty()) << c.props;
  }
}

// These small readers decide what happens to malformed attribute values, so most of the inputs are
// odd on purpose.
TEST(WordToNative, ValueReaders) {
  // Half points become pixels by n * 2 / 3, rounded to the nearest: 23 gives 15.33 and so 15px, 25
  // gives 16.67 and so 17px. A trailing unit is tolerated, so "28pt" counts as 28. Zero, negative,
  // unreadable and overflowing sizes give an empty text, which means "not set".
  struct Case {
    std::string in, px;
  } px[] = {{"24", "16px"}, {"21", "14px"}, {"23", "15px"}, {"25", "17px"}, {"28pt", "19px"},
            {"0", ""},      {"-4", ""},     {"", ""},       {"x", ""},       {"99999999999999999999", ""}};
  for (const auto& c : px) EXPECT_EQ(detail::halfPointsToPx(c.in), c.px) << c.in;
  // Spaces around the number are trimmed, but the rest must be a number in full: "12pt" gives 0
  // here, unlike in halfPointsToPx. "nan" gives 0 as well, so it cannot spread through later
  // arithmetic.
  EXPECT_EQ(detail::xmlFloatValue(" 12.5 "), 12.5);
  EXPECT_EQ(detail::xmlFloatValue("1e3"), 1000);
  EXPECT_EQ(detail::xmlFloatValue("12pt"), 0);
  EXPECT_EQ(detail::xmlFloatValue("nan"), 0);
  // The two readers differ on values they do not know. This one is true for the listed words and
  // false for the rest, including an empty value.
  for (std::string v : {"1", " ON ", "yes", "True"}) EXPECT_TRUE(detail::xmlBoolValue(v)) << v;
  for (std::string v : {"0", "", "2", "off"}) EXPECT_FALSE(detail::xmlBoolValue(v)) << v;
  // Here the default is on, because a bare toggle such as w:b without a value switches the
  // property on. Just the listed off words turn it off.
  for (std::string v : {"", "1", "true", "x"}) EXPECT_TRUE(detail::xmlOnOffEnabled(v)) << v;
  for (std::string v : {"0", " No", "off", "FALSE"}) EXPECT_FALSE(detail::xmlOnOffEnabled(v)) << v;
  EXPECT_EQ(detail::firstNonEmpty({" ", "", "  Arial ", "x"}), "Arial");
  // Relationship targets are relative to the word folder of the document part. A leading slash
  // starts at the package root, "..", "." and doubled slashes are resolved, and a target that
  // already begins with word/ does not get the folder twice.
  EXPECT_EQ(detail::resolveTarget("media/image1.png"), "word/media/image1.png");
  EXPECT_EQ(detail::resolveTarget("word/media/x.png"), "word/media/x.png");
  EXPECT_EQ(detail::resolveTarget("../media/x.png"), "media/x.png");
  EXPECT_EQ(detail::resolveTarget("/word/media/x.png"), "word/media/x.png");
  EXPECT_EQ(detail::resolveTarget("./media//a.png"), "word/media/a.png");
}

// Ten bytes that no decoder would accept as a picture; the tests need them just to be stored,
// encoded and compared. The P ends the hex escape because it is not a hex digit.
const std::string kPNG = "\x89PNG-bytes";

TEST(ImportNative, MinimalPackages) {
  TempDir dir;
  // The fixed clock makes the timestamps comparable. Its 750 milliseconds check that fractions of
  // a second are cut off: the expected text ends in 09:30:00Z.
  FakeClock clock(*ParseRFC3339("2026-03-01T09:30:00.750Z"));
  Importer imp{.clock = &clock};
  // The extension is accepted in mixed case, and the title is the file name without it.
  auto doc = imp.ImportNative(WriteDocx(dir, "Informe final.DocX", Body("")));
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  // An empty body still gives one paragraph, so the editor has a block to start in.
  EXPECT_EQ(*workdoc::EncodeNativeDocument(*doc),
            R"({"schemaVersion":2,"kind":"document","metadata":{"title":"Informe final","createdAt":"2026-03-01T09:30:00Z",)"
            R"("updatedAt":"2026-03-01T09:30:00Z"},"layout":{"pageSize":"letter","orientation":"portrait","marginPreset":"normal",)"
            R"("pageNumberStart":1,"pageNumberFormat":"decimal"},"blocks":[{"id":"b1","type":"paragraph","attrs":{}}]})");
  // A name of nothing but spaces falls back to a default title. The next check shows that a name
  // with real text keeps its outer spaces, so trimming is used for the test and not for the title.
  auto blank = imp.ImportNative(WriteDocx(dir, "   .docx", Body(P(R("", T("x"))))));
  ASSERT_TRUE(blank.has_value()) << blank.error().Message();
  EXPECT_EQ(blank->metadata.title, "Documento");
  EXPECT_EQ(imp.ImportNative(WriteDocx(dir, " a b .docx", Body("")))->metadata.title, " a b ");

  // Pictures: relative, absolute and missing targets; one asset for the same bytes.
  std::string body = P(InlinePicture("rId1") + InlinePicture("rId2")) + P(InlinePicture("rId3") + InlinePicture("rId4"));
  // The two PNG entries have different names and the same bytes, the target of rId3 has no entry,
  // and the SVG is in the package without being referred to.
  auto pics = imp.ImportNative(WriteDocx(
      dir, "fotos.docx", Body(body),
      {{"word/_rels/document.xml.rels",
        Rels({{"rId1", "media/a.png"}, {"rId2", "/word/media/copy.PNG"}, {"rId3", "media/gone.png"}, {"rId4", "media/b.gif"}})},
       {"word/media/a.png", kPNG}, {"word/media/copy.PNG", kPNG}, {"word/media/b.gif", "GIF89a"},
       {"word/media/c.svg", "<svg/>"}}));
  ASSERT_TRUE(pics.has_value()) << pics.error().Message();
  // One asset for both PNG entries and one for the GIF; the unreferenced SVG gets none.
  ASSERT_EQ(pics->assets.size(), 2u);
  EXPECT_EQ(pics->assets["a1"], (workdoc::Asset{.mime = "image/png", .storage = "embedded", .data = "iVBORy1ieXRlcw=="}));
  EXPECT_EQ(pics->assets["a2"].mime, "image/gif");
  ASSERT_EQ(pics->blocks[0].content.size(), 2u);
  EXPECT_EQ(pics->blocks[0].content[0].image->assetId, "a1");
  EXPECT_EQ(pics->blocks[0].content[1].image->assetId, "a1");
  // The picture with the missing entry leaves no run behind, so the GIF is the first and only run
  // of its paragraph.
  ASSERT_EQ(pics->blocks[1].content.size(), 1u);
  EXPECT_EQ(pics->blocks[1].content[0].image->assetId, "a2");
}

// Packages saved by real programs hold markup that the handwritten bodies do not, so this test
// checks chosen details of them and not the complete output.
TEST(ImportNative, IndependentWriters) {
  Importer imp;
  auto doc = imp.ImportNative(kOfficeFixtures + "report-python-docx.docx");
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  EXPECT_EQ(doc->metadata.title, "report-python-docx");
  EXPECT_EQ(doc->layout.pageSize, "a4");
  EXPECT_EQ(doc->layout.orientation, "landscape");
  EXPECT_EQ(doc->layout.margins, (workdoc::PageMargins{72, 72, 72, 72}));
  const auto& b = doc->blocks;
  // Stops here if the document came out short, since the checks below use fixed positions near its
  // start.
  ASSERT_GE(b.size(), 14u);
  EXPECT_EQ(b[0].type, "heading");
  EXPECT_EQ(b[0].level, 1);
  EXPECT_EQ(b[0].content[0].text, "Informe de ventas 2026");
  ASSERT_EQ(b[1].content.size(), 3u);
  // Entities are decoded, and the space at the start of the run survives.
  EXPECT_EQ(b[1].content[2].text, " en la región norte & sur <2026>.");
  EXPECT_EQ(*json::Marshal(b[1].content[2].marks),
            R"([{"type":"underline"},{"type":"textStyle","attrs":{"fontFamily":"Arial","fontSize":"19px"}}])");
  // Both pointers refer to elements of doc->blocks and stay valid as long as that vector is left
  // unchanged. The first match of each kind is kept.
  const Block* table = nullptr;
  const Block* picture = nullptr;
  for (const auto& x : b) {
    if (x.type == "table" && table == nullptr) table = &x;
    if (!x.content.empty() && x.content[0].image && picture == nullptr) picture = &x;
  }
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows.size(), 3u);
  // The header row has two cells, the first two columns wide, against three cells in the next row.
  EXPECT_EQ(table->rows[0].cells.size(), 2u);  // the merged header cell is one cell
  EXPECT_EQ(table->rows[0].cells[0].colSpan, 2);
  EXPECT_EQ(table->rows[1].cells[2].blocks[0].content[0].text, "42");
  ASSERT_NE(picture, nullptr);
  const auto& img = *picture->content[0].image;
  EXPECT_EQ(img.width, 192);
  EXPECT_EQ(img.height, 96);
  ASSERT_TRUE(img.caption.has_value());
  EXPECT_EQ(*img.caption, (workdoc::ImageCaption{.label = "Figura", .text = "Ventas por región", .number = 1, .position = "below"}));
  EXPECT_EQ(doc->assets.at(img.assetId).data.substr(0, 8), "iVBORw0K");
  // The caption paragraph is folded into the picture; the page break follows "Antes del salto."
  std::vector<std::string> texts;
  for (const auto& x : b) texts.push_back(x.type + ":" + (x.content.empty() ? "" : x.content[0].text));
  auto at = std::find(texts.begin(), texts.end(), "paragraph:Antes del salto.");
  ASSERT_NE(at, texts.end());
  EXPECT_EQ(*(at + 1), "pageBreak:");
  // The caption text must be gone from the block texts; otherwise it would appear twice, in the
  // picture and below it.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](auto& t) { return t.find("Figura") != std::string::npos; }), 0);

  auto lo = imp.ImportNative(kOfficeFixtures + "libreoffice-writer.docx");
  ASSERT_TRUE(lo.has_value()) << lo.error().Message();
  EXPECT_TRUE(lo->assets.empty());  // its picture links to an outside file
  // Looks just one level down, at blocks directly inside a cell of a top-level table.
  bool nested = false;
  for (const auto& x : lo->blocks) {
    for (const auto& row : x.rows)
      for (const auto& cell : row.cells)
        for (const auto& inner : cell.blocks) nested = nested || inner.type == "table";
  }
  EXPECT_TRUE(nested);

  // This package has to open rather than be refused, and to give as many blocks as the report.
  auto bomb = imp.ImportNative(kOfficeFixtures + "bomb.docx");
  ASSERT_TRUE(bomb.has_value()) << bomb.error().Message();
  EXPECT_EQ(bomb->blocks.size(), doc->blocks.size());
}

// Styles and numbering as templates write them: list styles based on one
// another, bullets on numId 1 and decimals on numId 2.
const std::string kListStyles =
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListNumber"><w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Pasos"><w:basedOn w:val="ListNumber"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/></w:style></w:styles>)";
// Numbering takes two steps: numId 1 leads to definition 7, bullets, and numId 2 to definition 8.
// The second level of definition 8 is a bullet, so whether an item is numbered depends on its
// level as well as on its numId.
const std::string kListNumbering =
    R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:abstractNum w:abstractNumId="7"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="8"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="7"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="8"/></w:num>)"
    "</w:numbering>";

// Reads one file through both imports, so that they agree on what is a list item and whether it is
// numbered.
TEST(ImportNative, ListsFromStylesAndNumberingFormats) {
  TempDir dir;
  auto numPr = [](const char* numId, const char* ilvl = "0") {
    return std::string(R"(<w:numPr><w:ilvl w:val=")") + ilvl + R"("/><w:numId w:val=")" + numId + R"("/></w:numPr>)";
  };
  // The cases share one document and depend on their order: the three numbered items all use numId
  // 2 and so count 1, 2, 3, by whichever way they reach it. A new numbered case in between would
  // shift the later ones. numId 0 cancels the numbering of the style, an unknown numId falls back
  // to bullets, and a numbered heading shows no number. A and B are based on each other, so the
  // search for numbering has to end without a result.
  struct Case {
    const char* name;
    std::string pPr;
    const char* kind;  // type, then "+" when ordered
    const char* html;  // the paragraph the HTML import writes
  } cases[] = {
      {"bullet style", R"(<w:pStyle w:val="ListBullet"/>)", "listItem", "<p>• x</p>"},
      {"numbered style", R"(<w:pStyle w:val="ListNumber"/>)", "listItem+", "<p>1. x</p>"},
      {"style based on a numbered one", R"(<w:pStyle w:val="Pasos"/>)", "listItem+", "<p>2. x</p>"},
      {"own decimal numbering", numPr("2"), "listItem+", "<p>3. x</p>"},
      {"own second level of it", numPr("2", "1"), "listItem", "<p>• x</p>"},
      {"own bullets", numPr("1"), "listItem", "<p>• x</p>"},
      {"numbering removed from a list style", R"(<w:pStyle w:val="ListNumber"/>)" + numPr("0"), "paragraph", "<p>x</p>"},
      {"unknown definition", numPr("9"), "listItem", "<p>• x</p>"},
      {"heading numbered by its style", R"(<w:pStyle w:val="Heading1"/>)", "heading", "<h1>x</h1>"},
      {"styles based on each other", R"(<w:pStyle w:val="A"/>)", "paragraph", "<p>x</p>"},
  };
  std::string body;
  for (const auto& c : cases) body += P("<w:pPr>" + c.pPr + "</w:pPr>" + R("", T("x")));
  std::string path = WriteDocx(dir, "listas.docx", Body(body),
                               {{"word/styles.xml", kListStyles}, {"word/numbering.xml", kListNumbering}});
  auto doc = Importer{}.ImportNative(path);
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  auto html = Importer{}.ImportHTML(path);
  ASSERT_TRUE(html.has_value()) << html.error().Message();
  // The loop below indexes blocks by case number, so a differing count must stop the test first.
  ASSERT_EQ(doc->blocks.size(), std::size(cases));
  std::string paragraphs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Block& b = doc->blocks[i];
    EXPECT_EQ(b.type + (b.ordered ? "+" : ""), cases[i].kind) << cases[i].name;
    // The expected HTML is collected piece by piece and compared once, because the HTML import
    // returns a single string for the whole body.
    paragraphs += cases[i].html;
  }
  EXPECT_EQ(*html, paragraphs);
}

// The plus sign puts text and ordering into one string, so a bullet read as a number shows up in
// the comparison.
TEST(ImportNative, ListsOfIndependentWriters) {
  struct Case {
    const char* file;
    std::vector<std::string> items;  // list item texts, "+" before numbered ones
  } cases[] = {
      {"report-python-docx.docx", {"Primera viñeta", "Segunda viñeta", "+Paso uno", "+Paso dos"}},
  };
  for (const auto& c : cases) {
    auto doc = Importer{}.ImportNative(kOfficeFixtures + c.file);
    ASSERT_TRUE(doc.has_value()) << doc.error().Message();
    std::vector<std::string> items;
    for (const auto& b : doc->blocks)
      if (b.type == "listItem") items.push_back((b.ordered ? "+" : "") + b.content.at(0).text);
    EXPECT_EQ(items, c.items) << c.file;
  }
  // LibreOffice numbers the outer list and bullets the nested one.
  auto lo = Importer{}.ImportNative(kOfficeFixtures + "libreoffice-writer.docx");
  ASSERT_TRUE(lo.has_value());
  std::vector<bool> ordered;
  for (const auto& b : lo->blocks)
    if (b.type == "listItem") ordered.push_back(b.ordered);
  // Two numbered items, then a bulleted one: ordering is decided for each item and not once for
  // the whole list.
  EXPECT_EQ(ordered, (std::vector<bool>{true, true, false}));
}

// A small package can grow on import, by repeating one picture or by Base64 making each a third
// larger. The limit has to hold for what is built, not just for what is read.
TEST(ImportNative, AmplifyingPackagesAreBounded) {
  TempDir dir;
  const std::string tooLarge = "el documento es demasiado grande para abrirlo";
  // 48 * 1024 bytes * 4 / 3 = 65,536 characters.
  const std::string picture(48 * 1024, 'p');  // 64 KiB as Base64
  // With a limit of 1 MiB a few dozen small pictures are enough to pass it, which keeps the test
  // quick.
  Importer small{.maxImportBytes = 1 << 20};
  std::string echoes;
  // Forty copies of 64 KiB come to 2.5 MiB when each use is written out, against 64 KiB when the
  // picture is stored once.
  for (int i = 0; i < 40; ++i) echoes += InlinePicture("rId1");
  std::vector<std::pair<std::string, std::string>> many;
  std::string distinct;
  for (int i = 0; i < 20; ++i) {
    std::string rid = "rId" + std::to_string(i + 1);
    many.push_back({rid, "media/p" + std::to_string(i) + ".png"});
    distinct += InlinePicture(rid);
  }
  std::vector<std::pair<std::string, std::string>> entries{{"word/_rels/document.xml.rels", Rels(many)}};
  // The added letter makes each picture's bytes different; otherwise they would share one asset
  // and the native import would open. The raw pictures total 983,060 bytes, under the limit of
  // 1,048,576, but their Base64 text of about 1.25 MiB is over it.
  for (int i = 0; i < 20; ++i) entries.push_back({"word/media/p" + std::to_string(i) + ".png", picture + char('a' + i)});
  struct Case {
    std::string name, body;
    std::vector<std::pair<std::string, std::string>> entries;
    bool nativeOpens, htmlOpens;
  } cases[] = {
      // One picture used 40 times: stored once natively, repeated in HTML.
      {"echoes.docx", Body(P(echoes)),
       {{"word/_rels/document.xml.rels", Rels({{"rId1", "media/a.png"}})}, {"word/media/a.png", picture}}, true, false},
      {"distinct.docx", Body(P(distinct)), entries, false, false},
  };
  for (const auto& c : cases) {
    std::string path = WriteDocx(dir, c.name, c.body, c.entries);
    auto native = small.ImportNative(path);
    auto html = small.ImportHTML(path);
    EXPECT_EQ(native ? "" : native.error().Message(), c.nativeOpens ? "" : tooLarge) << c.name;
    EXPECT_EQ(html ? "" : html.error().Message(), c.htmlOpens ? "" : tooLarge) << c.name;
    if (native) {
      // One asset for the forty uses shows that the document opened thanks to sharing.
      EXPECT_EQ(native->assets.size(), 1u) << c.name;
    }
    EXPECT_TRUE(Importer{}.ImportHTML(path).has_value()) << c.name;  // well within the real bound
  }
}

// Each case stops the import at a different point, and the message has to name that point.
TEST(ImportNative, Failures) {
  TempDir dir;
  std::string bigPicture = (dir / "big.docx");
  // A listed picture type that inflates past the cap fails the import instead of being read.
  WriteZip(bigPicture, {{"word/document.xml", Body("")}, {"word/media/huge.png", std::string(129u << 20, '\0')}});
  // Entry names are compared with their case, so word/Document.xml does not count as the document
  // part.
  WriteZip((dir / "nodoc.docx"), {{"word/Document.xml", Body("")}});
  // The PDF is never created: its extension is refused before the file is opened. The entity nbsp
  // belongs to HTML and is not among the five that XML defines. A broken relationships part is
  // fatal.
  struct Case {
    std::string path, want;
  } cases[] = {
      {(dir / "a.pdf"), "solo se pueden importar documentos .docx"},
      {kOfficeFixtures + "not-a-zip.docx", "open docx: zip: not a valid zip file"},
      {kOfficeFixtures + "truncated.docx", "open docx: zip: not a valid zip file"},
      {kOfficeFixtures + "doctype.docx", "parse document.xml: XML syntax error on line 1: DOCTYPE is not allowed"},
      {(dir / "nodoc.docx"), "word/document.xml not found in docx"},
      {WriteDocx(dir, "bad.docx", Body("<w:p><w:r></w:p>")), "parse document.xml: XML syntax error on line 1: mismatched tag"},
      {WriteDocx(dir, "ent.docx", Body("<w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p>")),
       "parse document.xml: XML syntax error on line 1: undefined entity"},
      {WriteDocx(dir, "rels.docx", Body(""), {{"word/_rels/document.xml.rels", "<Relationships><x></Relationships>"}}),
       "parse relationships: XML syntax error on line 1: mismatched tag"},
      {bigPicture, "zip entry word/media/huge.png inflates to more than 134217728 bytes"},
  };
  for (const auto& c : cases) {
    auto got = Importer{}.ImportNative(c.path);
    // Reading error() from a result that holds a value is not allowed, so the test must stop here
    // if an import succeeds.
    ASSERT_FALSE(got.has_value()) << c.path;
    EXPECT_EQ(got.error().Message(), c.want) << c.path;
  }
  // A damaged style part is not fatal.
  auto styles = Importer{}.ImportNative(WriteDocx(dir, "styles.docx", Body(P(R("", T("x")))), {{"word/styles.xml", "<w:styles><"}}));
  EXPECT_TRUE(styles.has_value());
}

}  // namespace
}  // namespace nuvra::docx

namespace nuvra::docx {
namespace {

// python-docx writes explicit off values, tab stops and breaks inside paragraphs.
TEST(ImportNative, WriterCasesFromPythonDocx) {
  // The last checks of this test read the same file as HTML, so both imports are held to one set
  // of writer habits.
  auto doc = Importer{}.ImportNative(std::string(NUVRA_SOURCE_DIR) + "/nuvra-shared/docx/testdata/writer-cases.docx");
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  std::vector<std::string> got;
  for (const auto& b : doc->blocks) {
    std::string s = b.type + ":";
    for (const auto& r : b.content) {
      s += "[" + r.text;
      // textStyle is left out of the text, so fonts and sizes do not matter here. Any other mark
      // would add a bar and its name; the expected strings have none, which shows that the off
      // values were obeyed.
      for (const auto& m : r.marks) s += m.type == "textStyle" ? "" : "|" + m.type;
      s += "]";
    }
    got.push_back(s);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"heading:[Título ][sin negrita]", "paragraph:[subrayado apagado]",
                                           "paragraph:[a][\t][b]", "paragraph:[uno]", "pageBreak:", "paragraph:[dos]"}));
  auto html = Importer{}.ImportHTML(std::string(NUVRA_SOURCE_DIR) + "/nuvra-shared/docx/testdata/writer-cases.docx");
  ASSERT_TRUE(html.has_value());
  // HTML has no tab character that shows, so the tab becomes an em space. The two runs of the
  // heading close up into plain text because neither carries formatting.
  EXPECT_EQ(*html,
            "<h1>Título sin negrita</h1><p>subrayado apagado</p><p>a&emsp;b</p><p>uno</p>"
            "<hr data-page-break=\"true\" /><p>dos</p>");
}

// The same report saved again by another writer reads as the same blocks:
// its caption style has an id of its own, and its name is Word's.
TEST(ImportNative, ReportSavedAgainByAnotherWriter) {
  // Reduces a document to what both writers should agree on: block types, texts and captions. Ids,
  // marks and layout are left out.
  auto shape = [](const workdoc::NativeDocument& doc) {
    std::vector<std::string> out;
    for (const auto& b : doc.blocks) {
      std::string s = b.type + ":";
      for (const auto& r : b.content) s += r.image ? (r.image->caption ? "[img " + r.image->caption->text + "]" : "[img]") : r.text;
      // Just paragraphs without text or pictures are skipped; an empty heading or a page break
      // stays in the comparison.
      if (s != "paragraph:") out.push_back(s);  // the first writer's section break has a paragraph of its own
    }
    return out;
  };
  auto original = Importer{}.ImportNative(kOfficeFixtures + "report-python-docx.docx");
  auto resaved = Importer{}.ImportNative(std::string(NUVRA_SOURCE_DIR) + "/nuvra-shared/docx/testdata/libreoffice-resaved.docx");
  ASSERT_TRUE(original.has_value() && resaved.has_value());
  auto blocks = shape(*resaved);
  EXPECT_EQ(blocks, shape(*original));
  // Equality alone would also hold if both imports had lost the caption, so its presence is
  // checked separately.
  EXPECT_NE(std::ranges::find(blocks, "paragraph:[img Ventas por región]"), blocks.end());
}

}  // namespace
}  // namespace nuvra::docx
