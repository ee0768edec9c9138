/*
 * Exports short HTML texts to .docx files in a temporary directory, unzips them and examines the
 * parts. Expected fragments are searched in order with gaps allowed, so a case states only the
 * markup it is about, while StructureProblems looks at the document part as a whole. Pictures are
 * built in memory and passed as data URLs, which makes their pixel sizes known to the test.
 */
#include <gtest/gtest.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/docx/export_test_support.h"
#include "nuvra-shared/docx/exporter.h"

namespace nuvra::docx {
namespace {

using namespace testing;

// The body is cut out of word/document.xml for the text searches; the entries stay at hand for
// checks on the other parts.
struct Exported {
  std::vector<Entry> entries;
  std::string body;
};

// A failed export is recorded without ending the test, with its message. Loops over cases pass a
// different name each time, so every file belongs to one case.
Exported ExportHTMLText(const TempDir& dir, const std::string& html, const std::string& name = "h.docx") {
  auto st = Exporter{}.ExportHTML(dir / name, html);
  EXPECT_TRUE(st) << (st ? "" : st.error().Message());
  Exported e;
  e.entries = Unzip(ReadFile(dir / name));
  e.body = BodyOf(Part(e.entries, "word/document.xml"));
  return e;
}

// Each expected piece must appear, in this order.
void ExpectInOrder(const std::string& body, const std::vector<std::string>& pieces, const std::string& html) {
  size_t at = 0;
  for (const auto& p : pieces) {
    size_t found = body.find(p, at);
    // ASSERT leaves only this helper; the calling test goes on with its remaining checks and
    // cases.
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << p << "\nhtml: " << html << "\nbody: " << body;
    // Continues behind the match, so two equal pieces need two occurrences in the body.
    at = found + p.size();
  }
}

std::string PNGDataURL(int w, int h) { return "data:image/png;base64," + base64::Encode(MakePNG(w, h)); }

TEST(WordHTMLExport, StylingAndStructure) {
  // The start of a run without w:rPr. A piece that begins with it therefore also shows that the
  // text carries no formatting, as for text under font-weight:normal inside a b element.
  const std::string R = "<w:r><w:t xml:space=\"preserve\">";
  // Besides the plain mappings the cases hold edge rules: weight 500 keeps the bold of an
  // enclosing b, a short table row gains an empty cell, and text after a nested block goes on in a
  // paragraph of its own.
  struct Case {
    std::string html;
    // Fragments in document order. For the table of two columns they include the grid widths, 9000
    // / 2 = 4500 each.
    std::vector<std::string> pieces;
    // Fragments that must occur nowhere in the body, such as a drawing for a picture that is only
    // linked, or w:jc on an aligned heading. Empty for the cases that need no such check.
    std::vector<std::string> absent = {};
  } cases[] = {
      {"<p style=\"text-align:center\">plain <b>bold</b></p>",
       {"<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>", R + "plain </w:t></w:r>",
        "<w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space=\"preserve\">bold</w:t></w:r>", "<w:r/></w:p>"}},
      {"<p>a</p>\n   <p> <i>lead</i></p>", {R + "a</w:t>", "<w:i/><w:iCs/></w:rPr><w:t xml:space=\"preserve\">lead"},
       {R + "\n"}},
      {"<ol><li>one</li><li>two</li></ol><ul><li>dot</li></ul>",
       {R + "1. </w:t></w:r>" + R + "one", R + "2. </w:t></w:r>" + R + "two", R + "\u2022 </w:t></w:r>" + R + "dot"}},
      {"<p><mark>m</mark><mark style=\"background-color:#ff0\">y</mark></p>",
       {"w:fill=\"FFF2CC\"/></w:rPr><w:t xml:space=\"preserve\">m", "w:fill=\"FFFF00\"/></w:rPr><w:t xml:space=\"preserve\">y"}},
      {"<p><span style=\"font-weight:700;color:rgb(255,0,0)\">r</span><b><span style=\"font-weight:500\">k</span></b></p>",
       {"<w:b/><w:bCs/><w:color w:val=\"FF0000\"/></w:rPr><w:t xml:space=\"preserve\">r",
        "<w:b/><w:bCs/></w:rPr><w:t xml:space=\"preserve\">k"}},
      {"<p><b><span style=\"font-weight:normal\">n</span></b><span style=\"font-family: 'Times New Roman', serif; "
       "font-size:16px\">f</span></p>",
       {R + "n</w:t>", "w:ascii=\"Times New Roman&#39;, serif\"", "<w:sz w:val=\"24\"/>"}},
      {"<p><span style=\"text-decoration: underline line-through\">u</span><u><span style=\"text-decoration:none\">x</span></u>"
       "<span style=\"font-style:italic; bogus; color\">i</span></p>",
       {"<w:strike/><w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">u", R + "x</w:t>",
        "<w:i/><w:iCs/></w:rPr><w:t xml:space=\"preserve\">i"}},
      {"<h1>T</h1><h6 style=\"text-align:right\">six</h6>",
       {"<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + R + "T</w:t></w:r><w:r/></w:p>",
        "<w:pStyle w:val=\"Heading6\"/></w:pPr>" + R + "six"},
       {"w:jc"}},
      {"<p>x<br>y</p>", {R + "x</w:t></w:r><w:r><w:br/></w:r>" + R + "y"}},
      {"<p><code>c</code><a href=\"https://e.com\">link</a></p>",
       {"w:ascii=\"Consolas\"", R + "link</w:t>"}, {"HYPERLINK", "w:hyperlink"}},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       {"w:color=\"000000\"", "<w:gridCol w:w=\"4500\"/><w:gridCol w:w=\"4500\"/></w:tblGrid>",
        R + "c</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc></w:tr>"}},
      {"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td> </td></tr></tbody></table>",
       {R + "h</w:t>", "<w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc>"}},
      // stray inline content: grouped into paragraphs of its own
      {"loose <b>text</b><div style=\"text-align:justify\">in div<br>more</div><p>para</p>tail",
       {"<w:p>" + R + "loose", "text</w:t></w:r></w:p>", "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>" + R + "in div",
        "<w:br/>", "more</w:t></w:r></w:p>", "para", "<w:p>" + R + "tail"}},
      {"<table><tr><td>cell <i>text</i><p>inner</p>after</td></tr></table>",
       {R + "cell ", "text", "</w:p><w:p>" + R + "inner", "</w:p><w:p>" + R + "after"}},
      {"<ul><li>item<ul><li>nested</li></ul>rest</li></ul>",
       {R + "\u2022 </w:t></w:r>" + R + "item</w:t></w:r></w:p>", R + "\u2022 </w:t></w:r>" + R + "nested",
        "<w:p>" + R + "rest"}},
      {"<p>before<table><tr><td>t</td></tr></table>after</p>", {"before", "</w:tbl>", "<w:p>" + R + "after"}},
      {"<table><tr><td><table><tr><td>deep</td></tr></table></td></tr></table>", {"deep", "</w:tbl><w:p/></w:tc>"}},
      {"<p><img src=\"https://example.com/x.png\">text</p>", {R + "text"}, {"w:drawing"}},
  };
  TempDir dir;
  int i = 0;
  for (const auto& c : cases) {
    auto e = ExportHTMLText(dir, c.html, "case" + std::to_string(i++) + ".docx");
    ExpectInOrder(e.body, c.pieces, c.html);
    for (const auto& a : c.absent) EXPECT_EQ(e.body.find(a), std::string::npos) << a << " in " << c.html;
    // An empty text means that no problem was found; the whole part is checked here, not just the
    // body.
    EXPECT_EQ(StructureProblems(Part(e.entries, "word/document.xml")), "") << c.html << "\n" << e.body;
  }
}

TEST(WordHTMLExport, PicturesSizeCapsAndWrapping) {
  struct Case {
    std::string attrs;
    // Extents are in EMU, 9525 to the pixel: the 20 x 10 picture measures 190500 x 95250 by
    // itself. With a width of 40px and an unusable height only the width changes, to 381000; the
    // height stays at the picture's own 10 pixels.
    std::vector<std::string> pieces;
  } cases[] = {
      {"width=\"800\" height=\"600\"", {"<wp:inline distT=\"0\"", "<wp:extent cx=\"5486400\" cy=\"4114800\"/>"}},
      {"width=\"40px\" height=\"auto\"", {"<wp:extent cx=\"381000\" cy=\"95250\"/>"}},  // height sniffed: 10
      {"width=\"50%\"", {"<wp:extent cx=\"190500\" cy=\"95250\"/>"}},                     // all sniffed: 20 x 10
      {"data-wrap=\"square\" data-float=\"right\"",
       {"behindDoc=\"0\"", "<wp:align>right</wp:align>", "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
        "<wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"2\" name=\"Image 2\"/>"}},
      {"data-wrap=\"behind\"", {"behindDoc=\"1\"", "<wp:align>left</wp:align>", "<wp:wrapNone/>"}},
      {"data-wrap=\"tight\"",
       {"<wp:wrapTight wrapText=\"bothSides\"><wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" y=\"0\"/>",
        "<wp:lineTo x=\"0\" y=\"0\"/></wp:wrapPolygon></wp:wrapTight>"}},
      {"data-wrap=\"top-bottom\"", {"<wp:wrapTopAndBottom/>"}},
  };
  TempDir dir;
  int i = 0;
  for (const auto& c : cases) {
    // The same picture serves every case, so a different extent or wrapping can only come from the
    // attributes.
    std::string html = "<p>text</p><img src=\"" + PNGDataURL(20, 10) + "\" " + c.attrs + ">";
    auto e = ExportHTMLText(dir, html, "pic" + std::to_string(i++) + ".docx");
    ExpectInOrder(e.body, c.pieces, c.attrs);
    // The styles part holds rId1, so the only picture gets rId2 whatever its attributes.
    EXPECT_NE(e.body.find("<a:blip r:embed=\"rId2\"/>"), std::string::npos);
    EXPECT_EQ(StructureProblems(Part(e.entries, "word/document.xml")), "") << c.attrs;
  }
}

TEST(WordHTMLExport, PackageListsPicturesInStoreOrder) {
  TempDir dir;
  // The middle picture cannot be stored and must use up no number: the GIF after it becomes image2
  // with rId3. The explicit length of 10 keeps the zero bytes in the GIF's header, where a plain C
  // string would end.
  std::string html = "<p>a<img src=\"" + PNGDataURL(3, 3) + "\">b</p><img src=\"nope\"><img src=\"" +
                     "data:image/gif;base64," + base64::Encode(std::string("GIF89a\x02\x00\x02\x00", 10) + std::string(20, '\0')) +
                     "\">";
  auto e = ExportHTMLText(dir, html);
  // Compares the complete list, so an extra or missing part fails too. The fixed parts come first,
  // then the media in the order the pictures were met.
  EXPECT_EQ(Names(e.entries),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                      "word/_rels/document.xml.rels", "word/styles.xml", "docProps/core.xml",
                                      "docProps/app.xml", "word/media/image1.png", "word/media/image2.gif"}));
  std::string types = Part(e.entries, "[Content_Types].xml");
  // The fragment runs on to the closing tag, which shows that nothing follows the two overrides.
  EXPECT_NE(types.find("<Default Extension=\"webp\" ContentType=\"image/webp\"/>"
                       "<Override PartName=\"/word/media/image1.png\" ContentType=\"image/png\"/>"
                       "<Override PartName=\"/word/media/image2.gif\" ContentType=\"image/gif\"/></Types>"),
            std::string::npos);
  std::string rels = Part(e.entries, "word/_rels/document.xml.rels");
  EXPECT_NE(rels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                      "Target=\"media/image2.gif\""),
            std::string::npos);
  // the picture splits the paragraph: a, picture, b
  ExpectInOrder(e.body, {"a</w:t></w:r></w:p>", "<w:p><w:r><w:drawing>", "</w:p><w:p>", "b</w:t>"}, html);
  EXPECT_EQ(StructureProblems(Part(e.entries, "word/document.xml")), "");
}

TEST(WordHTMLExport, HeadTextIsWrittenAndBrokenMarkupStillExports) {
  TempDir dir;
  // The title stands in the head and is expected in the output as well. The parser closes the
  // first p when the second begins, as HTML5 lays down, and only the texts and their order are
  // checked, not the formatting.
  auto e = ExportHTMLText(dir, "<html><head><title>Título</title></head><body><p>unclosed <b>bold<p>next");
  ExpectInOrder(e.body, {"Título", "unclosed", "bold", "next"}, "");
  EXPECT_EQ(StructureProblems(Part(e.entries, "word/document.xml")), "");
}

}  // namespace
}  // namespace nuvra::docx
