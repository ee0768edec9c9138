// Documents written by the Word writer read back through the importer.
#include <gtest/gtest.h>

#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/docx/import_package.h"
#include "nuvra-shared/docx/import_test_support.h"
#include "nuvra-shared/docx/importer.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/nuvradoc/store.h"
#include "nuvra-shared/base/testing/python_docx.h"

#include <algorithm>
#include <tuple>

namespace nuvra::docx {
namespace {

using namespace import_testing;
using workdoc::Block;
using testing::ReadFile;
using testing::ShellQuote;

// Level stays 0 for anything that is not a heading here, and the shape strings of the tests print
// a level only when it is not 0, so a paragraph reads "paragraph:" and a second-level heading
// "heading2:".
Block Para(const std::string& id, const std::string& type, std::vector<workdoc::TextRun> runs, int64_t level = 0) {
  return Block{.id = id, .type = type, .level = level, .content = std::move(runs)};
}

TEST(WordRoundTrip, NativeExportReadsBack) {
  auto doc = workdoc::NewNativeDocument("Ida y vuelta");
  doc.layout.pageSize = "a4";
  doc.layout.orientation = "landscape";
  // Neighbouring values differ, so a reader or writer that mixed up two adjacent fields would fail
  // the comparison of margins below.
  doc.layout.margins = workdoc::PageMargins{72, 54, 72, 54};
  // The assetId has to match the key under which the picture is put in doc.assets further down;
  // the block holds only this name, not the bytes.
  workdoc::ImageBlock img{.assetId = "foto", .width = 96, .height = 48};
  img.caption = workdoc::ImageCaption{.label = "Figura", .text = "Vista general", .number = 1};
  doc.blocks = {
      Para("h", "heading", {{.text = "Título"}}, 2),
      Para("p", "paragraph",
           {{.text = "negrita", .marks = {{.type = "bold"}}},
            {.text = " & <rojo>", .marks = {{.type = "italic"}, {.type = "textStyle", .attrs = {{"color", "#C0392B"}}}}}}),
      Para("l1", "listItem", {{.text = "uno"}}),
      Block{.id = "l2", .type = "listItem", .ordered = true, .content = {{.text = "dos"}}},
      Block{.id = "pb", .type = "pageBreak"},
      Para("f", "paragraph", {{.image = img}}),
      Block{.id = "t", .type = "table",
            .rows = {workdoc::TableRow{.cells = {workdoc::TableCell{.blocks = {Para("c1", "paragraph", {{.text = "celda"}})}},
                                                 workdoc::TableCell{.blocks = {Para("c2", "paragraph", {})}}}}}},
  };
  doc.assets["foto"] = workdoc::Asset{.mime = "image/png", .storage = "embedded", .data = "iVBORw0KGgo="};

  // The file name has spaces in it, as a user's document may.
  TempDir dir;
  std::string path = (dir / "Ida y vuelta.docx");
  auto written = Exporter{}.ExportNative(path, doc);
  // An ASSERT and not an EXPECT: the lines after it use the result, which holds no document when
  // the call failed.
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  auto back = Importer{}.ImportNative(path);
  ASSERT_TRUE(back.has_value()) << back.error().Message();

  EXPECT_EQ(back->metadata.title, "Ida y vuelta");
  EXPECT_EQ(back->layout.pageSize, "a4");
  EXPECT_EQ(back->layout.orientation, "landscape");
  EXPECT_EQ(back->layout.margins, doc.layout.margins);
  // One string sums up a block, so a mismatch shows the whole document at once. The heading gives
  // "heading" + "2" + ":" + "[Título]", the numbered item "listItem+:[dos]". Ids are left out, and
  // so are the attributes of marks: a textStyle counts here only by its type.
  std::vector<std::string> shape;
  // Points into `back`, so `back` must stay unchanged while it is used. With several pictures the
  // last one would win; this document has one.
  const workdoc::ImageBlock* picture = nullptr;
  for (const auto& b : back->blocks) {
    std::string s = b.type + (b.level ? std::to_string(b.level) : "") + (b.ordered ? "+" : "") + ":";
    for (const auto& r : b.content) {
      if (r.image) picture = &*r.image;
      s += r.image ? "[img]" : "[" + r.text + "]";
      // Marks are written in the order the importer gives them, so the expected
      // "|italic|textStyle" also fixes that order.
      for (const auto& m : r.marks) s += "|" + m.type;
    }
    // The column count comes from the first row alone, "1x2" here; what the cells hold is not
    // compared.
    if (b.type == "table") s += std::to_string(b.rows.size()) + "x" + std::to_string(b.rows[0].cells.size());
    shape.push_back(s);
  }
  // Runs carry only the marks they had: no fonts of the writer's styles.
  EXPECT_EQ(shape, (std::vector<std::string>{"heading2:[Título]",
                                             "paragraph:[negrita]|bold[ & <rojo>]|italic|textStyle",
                                             "listItem:[uno]", "listItem+:[dos]", "pageBreak:",
                                             "paragraph:[img]", "table:1x2"}));
  // Stops before the lines below would go through a null pointer when no run came back with a
  // picture.
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 96);
  EXPECT_EQ(picture->height, 48);
  // The caption has to return as part of the picture. Had it come back as a paragraph of its own,
  // the shape list above would already have one block too many.
  ASSERT_TRUE(picture->caption.has_value());
  EXPECT_EQ(picture->caption->text, "Vista general");
  EXPECT_EQ(picture->caption->number, 1);
  // Looked up by the id the imported picture carries, not by "foto", so the importer is free to
  // name its assets otherwise. The data is compared as the Base64 text it was given as.
  EXPECT_EQ(back->assets.at(picture->assetId).data, "iVBORw0KGgo=");
}

// Inside a TEST body this must be called as docx::Run: the body is a member of a class derived
// from GoogleTest's Test, whose own Run member would be found first and hide this one. Free
// functions such as EditorDocument can use the short name.
workdoc::TextRun Run(const std::string& text, std::vector<workdoc::Mark> marks = {}) {
  return {.text = text, .marks = std::move(marks)};
}
workdoc::Mark Link(const std::string& href) { return {.type = "link", .attrs = {{"href", href}}}; }
// The text doubles as the id, so two items of one document should not share a text.
Block Item(const std::string& text, bool ordered, int64_t level) {
  return Block{.id = text, .type = "listItem", .level = level, .ordered = ordered, .content = {Run(text)}};
}
// A span of 0 stands for an ordinary cell: those written with it show neither a gridSpan above 1
// nor a vMerge when python-docx reads them.
workdoc::TableCell Cell(const std::string& text, int64_t colSpan = 0, int64_t rowSpan = 0) {
  return {.blocks = {Para("c" + text, "paragraph", {Run(text)})}, .colSpan = colSpan, .rowSpan = rowSpan};
}

// Every block and mark the editor makes.
workdoc::NativeDocument EditorDocument() {
  // Shared by the importer's test and the python-docx one, which both spell out or derive what
  // they expect from it: a change here has to be carried over to the lists of headings, items,
  // links and cells there.
  auto doc = workdoc::NewNativeDocument("Estructura");
  for (int64_t level = 1; level <= 6; ++level)
    doc.blocks.push_back(Para("h" + std::to_string(level), "heading", {Run("Nivel " + std::to_string(level))}, level));
  // The address with "&" has to survive XML escaping on the way out and back, and "fuerte" puts
  // two marks and a link on a single run. The three links cover a web address, a mail address and
  // an anchor in the document.
  doc.blocks.push_back(Para("p", "paragraph",
                            {Run("negrita", {{.type = "bold"}}), Run("cursiva", {{.type = "italic"}}),
                             Run("subrayado", {{.type = "underline"}}), Run("tachado", {{.type = "strike"}}),
                             Run("rojo", {{.type = "textStyle", .attrs = {{"color", "#C0392B"}}}}),
                             Run("sitio", {Link("https://example.com/a?b=1&c=2")}),
                             Run("fuerte", {{.type = "bold"}, {.type = "strike"}, Link("https://example.com/a?b=1&c=2")}),
                             Run("correo", {Link("mailto:ana@example.com")}), Run("aquí", {Link("#seccion")})}));
  // The order matters: a bullet two levels deep sits between two numbered items of level 1, so the
  // numbered list is interrupted and taken up again, and "viñeta" starts a bullet list right after
  // a numbered item of the same level.
  for (auto [text, ordered, level] : std::vector<std::tuple<std::string, bool, int64_t>>{
           {"uno", true, 0}, {"uno.uno", true, 1}, {"punto", false, 2}, {"uno.dos", true, 1}, {"dos", true, 0},
           {"viñeta", false, 0}, {"sub", false, 1}})
    doc.blocks.push_back(Item(text, ordered, level));
  doc.blocks.push_back(Para("sep", "paragraph", {Run("tabla")}));
  workdoc::TableRow header{.cells = {Cell("Nombre"), Cell("Valor"), Cell("Nota")}, .repeatHeader = true};
  // The rows all fill three columns: 1+1+1, then 2+1, then 1+1+1. The last row lists only "w" with
  // its 2 columns, because the first column is still taken by "alta", which spans two rows.
  doc.blocks.push_back(Block{.id = "t", .type = "table",
                             .rows = {header,
                                      {.cells = {Cell("ancha", 2), Cell("z")}},
                                      {.cells = {Cell("alta", 0, 2), Cell("x"), Cell("y")}},
                                      {.cells = {Cell("w", 2)}}}});
  workdoc::ImageBlock img{.assetId = "foto", .width = 96, .height = 48};
  doc.blocks.push_back(Para("f", "paragraph", {Run("antes "), {.image = img}}));
  // Must stay the last block: the test that reads the document back replaces the last expected
  // block with a paragraph holding this picture.
  doc.blocks.push_back(Block{.id = "i", .type = "image", .image = img});
  doc.assets["foto"] = workdoc::Asset{.mime = "image/png", .storage = "embedded", .data = "iVBORw0KGgo="};
  return doc;
}

TEST(WordRoundTrip, EveryBlockAndMarkTheEditorMakesComesBack) {
  auto doc = EditorDocument();
  TempDir dir;
  std::string path = dir / "estructura.docx";
  ASSERT_TRUE(Exporter{}.ExportNative(path, doc));
  auto back = Importer{}.ImportNative(path);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  // A picture block comes back as the paragraph that holds it.
  std::vector<Block> want = doc.blocks;
  // Only the block around the picture changes, so the image is copied from the original and the
  // other expected blocks stay as they were written.
  want.back() = Para("i", "paragraph", {{.image = doc.blocks.back().image}});
  EXPECT_EQ(Shape(back->blocks), Shape(want));
  for (const auto& b : back->blocks)
    for (const auto& r : b.content)
      if (r.image) {
        // Both the picture in the middle of a text and the one that was a block arrive here, since
        // each is a run of a paragraph after the import.
        EXPECT_EQ(back->assets.at(r.image->assetId).data, "iVBORw0KGgo=");
      }
  auto table = std::find_if(back->blocks.begin(), back->blocks.end(), [](const Block& b) { return b.type == "table"; });
  // Guards the dereference below, as find_if gives end() when no table came back.
  ASSERT_NE(table, back->blocks.end());
  EXPECT_TRUE(table->rows[0].repeatHeader);
}

// The paragraph formatting and the highlight the editor sets come back as
// they were set; a text background reads back as a highlight of its colour.
// The document exported to Word and imported again.
std::optional<workdoc::NativeDocument> ReadBack(const workdoc::NativeDocument& doc) {
  TempDir dir;
  std::string path = dir / "ida.docx";
  // The ASSERT macros return without a value and so cannot be used in a function that returns one.
  // ADD_FAILURE records the error and the empty optional tells the caller to stop.
  if (auto written = Exporter{}.ExportNative(path, doc); !written) {
    ADD_FAILURE() << written.error().Message();
    return std::nullopt;
  }
  auto back = Importer{}.ImportNative(path);
  if (!back) {
    ADD_FAILURE() << back.error().Message();
    return std::nullopt;
  }
  // Moved out of the result, which ends with this call, to spare a copy of the whole document.
  return std::move(*back);
}

// Every mark of the editor's comes back as it was put in.
TEST(WordRoundTrip, MarksComeBack) {
  auto doc = workdoc::NewNativeDocument("Marcas");
  // Neighbouring sets differ, so the runs stay apart even if equal ones were joined. The two cases
  // with fonts work against each other: code in Georgia must keep both its code mark and its font,
  // while Consolas set as a plain font must not be taken for code. The size of 20px is 15 points,
  // which Word stores as 30 half-points.
  const std::vector<workdoc::Marks> marks = {
      {{.type = "bold"}},
      {{.type = "italic"}},
      {{.type = "underline"}},
      {{.type = "strike"}},
      {{.type = "code"}},
      {{.type = "bold"}, {.type = "code"}},
      {{.type = "code"}, {.type = "textStyle", .attrs = {{"fontFamily", "Georgia"}}}},
      {{.type = "textStyle", .attrs = {{"color", "#112233"}, {"fontFamily", "Consolas"}, {"fontSize", "20px"}}}},
      {{.type = "link", .attrs = {{"href", "https://example.org/a?b=1"}}}},
  };
  std::vector<workdoc::TextRun> runs;
  // The index in the text ("r6 " for code in Georgia) is what a failure below prints, to tell
  // which set was lost.
  for (size_t i = 0; i < marks.size(); ++i) runs.push_back(docx::Run("r" + std::to_string(i) + " ", marks[i]));
  doc.blocks = {Para("p", "paragraph", runs)};
  auto back = ReadBack(doc);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->blocks.size(), 1u);
  const auto& got = back->blocks[0].content;
  // Checked before the loop indexes both lists in step; a split or joined run would pair marks
  // with the wrong set.
  ASSERT_EQ(got.size(), marks.size());
  // The order of marks within a run does not matter here, so both sides are sorted by type. That
  // gives one fixed order only while a run has no two marks of the same type, which holds for the
  // sets above.
  auto sorted = [](const workdoc::Marks& marks) {
    std::vector<workdoc::Mark> m(marks.begin(), marks.end());
    std::sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.type < b.type; });
    return m;
  };
  for (size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(sorted(got[i].marks), sorted(marks[i])) << got[i].text;
}

TEST(WordRoundTrip, ParagraphFormattingAndHighlightsComeBack) {
  auto doc = workdoc::NewNativeDocument("Formato");
  Block formatted = Para("f", "paragraph", {docx::Run("formato")});
  // Sets fractional values on purpose: 6.5 would not survive rounding to whole numbers, and 1.15
  // is exactly 276 in the 240ths of a line that Word uses.
  formatted.attrs = workdoc::BlockAttrs{.textAlign = "justify", .indent = 2, .lineHeight = "1.15",
                                        .backgroundColor = "#EEEEFF", .spacingBefore = 12, .spacingAfter = 6.5,
                                        .keepWithNext = true, .keepTogether = true, .pageBreakBefore = true};
  Block heading = Para("h", "heading", {docx::Run("Título")}, 2);
  // Only two fields are set, and the whole record is compared below, so spacing that comes from
  // the heading style must not be reported as the paragraph's own.
  heading.attrs = workdoc::BlockAttrs{.lineHeight = "2", .spacingAfter = 3};
  // Not one of Word's named highlight colours, so matching it to the nearest name would fail the
  // exact comparison below.
  workdoc::Mark yellow{.type = "highlight", .attrs = {{"color", "#FFF59D"}}};
  doc.blocks = {formatted, heading,
                Para("m", "paragraph",
                     {docx::Run("resaltado", {yellow}), docx::Run(" fondo", {{.type = "textStyle", .attrs = {{"backgroundColor", "#DDEEFF"}}}}),
                      docx::Run(" sin color", {{.type = "highlight"}})}),
                Item("punto", false, 0)};
  auto back = ReadBack(doc);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->blocks.size(), 4u);
  EXPECT_EQ(*back->blocks[0].attrs, *formatted.attrs);
  EXPECT_EQ(*back->blocks[1].attrs, *heading.attrs);
  auto highlight = [](const std::string& color) { return workdoc::Mark{.type = "highlight", .attrs = {{"color", color}}}; };
  const auto& runs = back->blocks[2].content;
  ASSERT_EQ(runs.size(), 3u);
  // Three ways in, one mark out: a highlight keeps its colour, a text background becomes a
  // highlight of the same colour, and a highlight without a colour comes back as "#FFFF00", Word's
  // yellow.
  EXPECT_EQ(runs[0].marks, workdoc::Marks{yellow});
  EXPECT_EQ(runs[1].marks, workdoc::Marks{highlight("#DDEEFF")});
  EXPECT_EQ(runs[2].marks, workdoc::Marks{highlight("#FFFF00")});
  EXPECT_EQ(back->blocks[3].type, "listItem");
  // Word indents a list item through its list level; that must not come back as an indent of the
  // paragraph, or a further export would add it again.
  EXPECT_EQ(back->blocks[3].attrs->indent, 0);
}

TEST(WordRoundTrip, ExportedStructureReadsBackInPythonDocx) {
  TempDir dir;
  std::string path = dir / "estructura.docx";
  ASSERT_TRUE(Exporter{}.ExportNative(path, EditorDocument()));
  // A second, independent reader: an error that the writer and the importer have in common would
  // cancel out in a round trip but shows here.
  auto s = testing::Inspect(path);
  ASSERT_FALSE(s.is_null());
  std::vector<std::string> headings, items;
  nlohmann::json links = nlohmann::json::array(), struck = nlohmann::json::array();
  for (const auto& p : s["paragraphs"]) {
    std::string style = p["style"];
    if (style.starts_with("Heading")) headings.push_back(style);
    // Only list paragraphs have an ilvl, which counts from 0, so "uno.uno@1" is an item of the
    // second level.
    if (!p["ilvl"].is_null()) items.push_back(p["text"].get<std::string>() + "@" + std::to_string(p["ilvl"].get<int>()));
    for (const auto& l : p["links"]) links.push_back(l);
    for (const auto& t : p["struck"]) struck.push_back(t);
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5", "Heading 6"}));
  EXPECT_EQ(items, (std::vector<std::string>{"uno@0", "uno.uno@1", "punto@2", "uno.dos@1", "dos@0", "viñeta@0", "sub@1"}));
  EXPECT_EQ(links, nlohmann::json::parse(R"([["sitio","https://example.com/a?b=1&c=2"],["fuerte","https://example.com/a?b=1&c=2"],
                                             ["correo","mailto:ana@example.com"],["aquí","#seccion"]])"));
  EXPECT_EQ(struck, nlohmann::json::parse(R"(["tachado"])"));  // "fuerte" sits in a hyperlink python-docx skips
  ASSERT_EQ(s["tableCells"].size(), 1u);
  std::vector<std::string> cells;
  for (const auto& row : s["tableCells"][0]) {
    std::string line;
    // A cell is written as its text, "*n" when it spans n columns, "^" and the vMerge value when
    // it is part of a vertical merge, and " bold". "[alta^restart]" opens a merge.
    for (const auto& c : row)
      line += "[" + c["text"].get<std::string>() + (c["gridSpan"] > 1 ? "*" + std::to_string(c["gridSpan"].get<int>()) : "") +
              (c["vMerge"].is_null() ? "" : "^" + c["vMerge"].get<std::string>()) + (c["bold"] ? " bold" : "") + "]";
    cells.push_back(line);
  }
  // The header cells are bold although their runs carry no mark: the writer adds it for the
  // repeated header row. The last row has two cells where the document lists one, since Word needs
  // an empty "[^]" to continue "alta" downwards.
  EXPECT_EQ(cells, (std::vector<std::string>{"[Nombre bold][Valor bold][Nota bold]", "[ancha*2][z]", "[alta^restart][x][y]",
                                             "[^][w*2]"}));
}

// LibreOffice's own conversion numbers nested items at their level and
// draws the header row bold.
TEST(WordRoundTrip, LibreOfficeNumbersNestedItemsAndBoldsTheHeaderRow) {
  TempDir dir;
  auto doc = workdoc::NewNativeDocument("Listas");
  for (auto [text, ordered, level] : std::vector<std::tuple<std::string, bool, int64_t>>{
           {"Pasiva", true, 0}, {"difusión", true, 1}, {"filtrado", true, 1}, {"Activa", true, 0}})
    doc.blocks.push_back(Item(text, ordered, level));
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "listas.docx", doc));
  auto table = workdoc::NewNativeDocument("Tabla");
  table.blocks = {Block{.id = "t", .type = "table",
                        .rows = {{.cells = {Cell("Cabecera")}, .repeatHeader = true}, {.cells = {Cell("cuerpo")}}}}};
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "tabla.docx", table));
  // A profile of its own keeps this run apart from a LibreOffice already open for the same user,
  // whose locked profile could make the conversion fail.
  std::string profile = "file://" + (dir / "lo-profile");
  // When the time is up, timeout ends the process with a status other than 0, so a hang turns into
  // a failed status check.
  std::string soffice = "timeout 240 soffice --headless --norestore -env:UserInstallation=" + ShellQuote(profile);
  auto r = testing::Run(soffice + " --convert-to txt:Text --outdir " + ShellQuote(dir.path()) + " " + ShellQuote(dir / "listas.docx"));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string txt = ReadFile(dir / "listas.txt");
  // LibreOffice may start the text with a UTF-8 byte order mark; left in, its three bytes would
  // stick to "1." and break the comparison of the first line.
  if (txt.starts_with("\xEF\xBB\xBF")) txt.erase(0, 3);
  std::vector<std::string> lines;
  // Blank lines are dropped and the indents and tabs around the numbers become single spaces, so
  // only numbers and texts are compared.
  for (auto line : text::Split(txt, "\n"))
    if (auto words = text::Fields(line); !words.empty()) lines.push_back(text::Join(words, " "));
  // The nested items start again at 1, and "Activa" goes on with 2: the inner list must not reset
  // or advance the outer one.
  EXPECT_EQ(lines, (std::vector<std::string>{"1. Pasiva", "1. difusión", "2. filtrado", "2. Activa"})) << txt;

  r = testing::Run(soffice + " --convert-to pdf --outdir " + ShellQuote(dir.path()) + " " + ShellQuote(dir / "tabla.docx"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto fonts = testing::Run("pdffonts " + ShellQuote(dir / "tabla.pdf"));
  ASSERT_EQ(fonts.status, 0) << fonts.output;
  // No run in this table has a bold mark, so a bold font in the PDF can only stem from the header
  // row.
  EXPECT_NE(fonts.output.find("Bold"), std::string::npos) << fonts.output;
}

// Saved again by another writer, inline code still reads as code.
TEST(WordRoundTrip, LibreOfficeKeepsInlineCode) {
  TempDir dir;
  auto doc = workdoc::NewNativeDocument("Código");
  doc.blocks = {Para("p", "paragraph", {docx::Run("llama a "), docx::Run("abrir()", {{.type = "code"}}), docx::Run(" y sigue")})};
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "codigo.docx", doc));
  std::string profile = "file://" + (dir / "lo-profile");
  // The output goes to a folder of its own because the converted file keeps the name codigo.docx
  // and would otherwise land on its source.
  auto r = testing::Run("timeout 240 soffice --headless --norestore -env:UserInstallation=" + ShellQuote(profile) +
                        " --convert-to 'docx:MS Word 2007 XML' --outdir " + ShellQuote(dir / "otra") + " " +
                        ShellQuote(dir / "codigo.docx"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto back = Importer{}.ImportNative(dir / "otra/codigo.docx");
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  ASSERT_EQ(back->blocks.size(), 1u);
  std::vector<std::string> code;
  for (const auto& run : back->blocks[0].content) {
    bool isCode = false, font = false;
    for (const auto& m : run.marks) {
      isCode = isCode || m.type == "code";
      font = font || (m.type == "textStyle" && m.attrs.contains("fontFamily"));
    }
    // A code run that also carries a font gets a suffix, which makes the comparison below fail:
    // the font belongs to the code style and must not come back as formatting of the text.
    if (isCode) code.push_back(run.text + (font ? " (con tipografía)" : ""));
  }
  EXPECT_EQ(code, std::vector<std::string>{"abrir()"});
}

// Tables inside tables, `depth` deep, around one paragraph.
std::string NestedTables(size_t depth) {
  std::string open, close;
  // The closing half can be built front to back since its levels are all alike. An empty paragraph
  // follows the inner table at every level because Word wants a cell to end with one.
  for (size_t i = 0; i < depth; ++i) {
    open += "<w:tbl><w:tr><w:tc>";
    close += "<w:p/></w:tc></w:tr></w:tbl>";
  }
  return open + "<w:p><w:r><w:t>fondo</w:t></w:r></w:p>" + close;
}

TEST(WordRoundTrip, WhatOpensAlsoSaves) {
  TempDir dir;
  const std::string refused =
      fmt::format("el documento anida tablas a más de {} niveles y no se puede abrir", detail::kMaxTableNesting);
  struct Case {
    size_t depth;
    bool opens;
  } cases[] = {{detail::kMaxTableNesting, true}, {detail::kMaxTableNesting + 1, false}, {5000, false}};
  // At 166 levels the tables take 3 * 166 = 498 elements of depth, still under the 512 of
  // kPartLimits, so the nesting rule itself has to refuse them. At 5000 the XML bound is far
  // exceeded too, yet the message must be the same.
  for (const auto& c : cases) {
    std::string path = WriteDocx(dir, "hondo.docx", Body(NestedTables(c.depth)));
    auto native = Importer{}.ImportNative(path);
    auto html = Importer{}.ImportHTML(path);
    if (!c.opens) {
      // A document that opened against expectation gives "", which differs from the message, so
      // the check fails without asking a success for its error.
      EXPECT_EQ(native ? "" : native.error().Message(), refused) << c.depth;
      EXPECT_EQ(html ? "" : html.error().Message(), refused) << c.depth;
      continue;
    }
    ASSERT_TRUE(native.has_value()) << native.error().Message();
    ASSERT_TRUE(html.has_value()) << html.error().Message();
    nuvradoc::Store store;
    std::string saved = (dir / "hondo.nuvradoc");
    // Opening is not enough: the deepest accepted document must also be saved, read again by the
    // store and exported to Word once more.
    ASSERT_TRUE(store.Save(saved, *native));
    auto reopened = store.Open(saved);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().Message();
    EXPECT_TRUE(Exporter{}.ExportNative((dir / "otra.docx"), *reopened).has_value());
  }
}

}  // namespace
}  // namespace nuvra::docx
