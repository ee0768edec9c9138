/*
 * Checks the HTML import at two levels. Small bodies put together from XML fragments go straight
 * to the walk with a fixed set of relationships and media, and the whole output is compared.
 * Complete packages, either fixtures or files written to a temporary directory, go through
 * Importer::ImportHTML, so that opening, part lookup and parsing take part too. Large fixtures are
 * searched for pieces of markup, while failures are compared by their full message.
 */
#include "nuvra-shared/docx/import_html.h"

#include <gtest/gtest.h>

#include "nuvra-shared/docx/import_test_support.h"
#include "nuvra-shared/docx/importer.h"

namespace nuvra::docx {
namespace {

using namespace import_testing;

// Nothing is added around `inner`, so a case with paragraph properties passes its own w:pPr, ahead
// of the runs.
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
// The rPr is written even when `props` is empty. `content` goes in as it is, so it can mix text,
// breaks and tabs in one run.
std::string R(const std::string& props, const std::string& content) {
  return "<w:r><w:rPr>" + props + "</w:rPr>" + content + "</w:r>";
}
// The preserve attribute marks spaces at the ends as significant, as in "fuera ". The text is not
// escaped here: a case wanting < in its text writes &lt; itself.
std::string T(const std::string& t) { return "<w:t xml:space=\"preserve\">" + t + "</w:t>"; }

// Gives a picture three possible fates: rId1 has both a relationship and media, rId2 names an
// entry that has no media, and an id such as rId9 has no relationship at all.
Result<std::string> Convert(const std::string& body) {
  detail::Relationships rels{{"rId1", "word/media/image1.png"}, {"rId2", "word/media/missing.png"}};
  // The payload holds +, / and =, which must reach the src attribute unchanged.
  detail::MediaAddresses media{{"word/media/image1.png", "data:image/png;base64,iVBO+/=="}};
  return detail::documentXMLToHTML(Body(body), rels, media);
}

// Sizes arrive in half-points: 24 is 12 points, which at 96 pixels to 72 points is 16px. A page
// break closes the open element and reopens the same kind after it, without a second bullet; a
// side left with no content is dropped, so a paragraph holding only a break becomes the hr alone.
// A text box paragraph comes out before the paragraph around it, whose text stays in one piece.
TEST(WordToHTML, Walk) {
  struct Case {
    const char* name;
    std::string body, want;
  } cases[] = {
      {"formatting nests strong > em > u > span",
       P(R(R"(<w:b/><w:i/><w:u w:val="single"/><w:color w:val="FF0000"/><w:sz w:val="24"/><w:rFonts w:ascii="Arial"/>)",
           T("x"))),
       R"(<p><strong><em><u><span style="color: #FF0000; font-size: 16px; font-family: Arial">x</span></u></em></strong></p>)"},
      {"runs are not merged and formatting does not leak",
       P(R("<w:b/>", T("a")) + R("", T("b")) + R(R"(<w:color w:val="auto"/>)", T("c"))),
       "<p><strong>a</strong>bc</p>"},
      {"explicit off values", P(R(R"(<w:b w:val="0"/><w:i w:val="false"/><w:u w:val="none"/>)", T("x"))), "<p>x</p>"},
      {"colour with a hash and fonts from hAnsi",
       P(R(R"(<w:color w:val="#00ff00"/><w:rFonts w:hAnsi=" Georgia "/>)", T("x"))),
       R"(<p><span style="color: #00ff00; font-family: Georgia">x</span></p>)"},
      {"centred list paragraph", P(R"(<w:pPr><w:numPr/><w:jc w:val="center"/></w:pPr>)" + R("", T("A"))),
       R"(<p style="text-align: center">• A</p>)"},
      {"empty list paragraph", P("<w:pPr><w:numPr/></w:pPr>"), "<p>• <br /></p>"},
      {"empty paragraph", P(""), "<p><br /></p>"},
      {"heading 3 justified", P(R"(<w:pPr><w:pStyle w:val="Heading3"/><w:jc w:val="both"/></w:pPr>)" + R("", T("H"))),
       R"(<h3 style="text-align: justify">H</h3>)"},
      {"heading 4 is kept", P(R"(<w:pPr><w:pStyle w:val="Heading4"/></w:pPr>)" + R("", T("H"))), "<h4>H</h4>"},
      {"heading 7 is a paragraph", P(R"(<w:pPr><w:pStyle w:val="Heading7"/></w:pPr>)" + R("", T("H"))), "<p>H</p>"},
      {"titulo1 and title2", P(R"(<w:pPr><w:pStyle w:val="Titulo1"/></w:pPr>)") + P(R"(<w:pPr><w:pStyle w:val="Title2"/></w:pPr>)"),
       "<h1><br /></h1><h2><br /></h2>"},
      {"page break between paragraphs",
       P(R("", T("uno"))) + P(R("", R"(<w:br w:type="page"/>)")) + P(R("", T("dos"))),
       R"(<p>uno</p><hr data-page-break="true" /><p>dos</p>)"},
      {"page break opening a list paragraph, before its text",
       P(R"(<w:pPr><w:numPr/></w:pPr>)" + R("", R"(<w:br w:type="page"/>)" + T("dos"))),
       R"(<hr data-page-break="true" /><p>• dos</p>)"},
      {"page break mid-paragraph keeps the rest",
       P(R"(<w:pPr><w:pStyle w:val="Heading1"/><w:numPr/></w:pPr>)" + R("", T("antes") + R"(<w:br w:type="PAGE"/>)" + T("después"))),
       R"(<h1>• antes</h1><hr data-page-break="true" /><h1>después</h1>)"},
      {"tab, line break and tab stops",
       P(R"(<w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)" + R("", T("a") + "<w:tab/>" + T("b") + "<w:br/>")),
       "<p>a&emsp;b<br /></p>"},
      {"table token order",
       "<w:tbl><w:tr><w:tc>" + P(R("", T("1"))) + "</w:tc><w:tc>" + P(R("", T("2"))) + "</w:tc></w:tr></w:tbl>",
       "<table><tbody><tr><td><p>1</p></td><td><p>2</p></td></tr></tbody></table>"},
      {"nested table", "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + P(R("", T("in"))) + "</w:tc></w:tr></w:tbl>" + P("") +
           "</w:tc></w:tr></w:tbl>",
       "<table><tbody><tr><td><table><tbody><tr><td><p>in</p></td></tr></tbody></table><p><br /></p></td></tr></tbody></table>"},
      {"escaping", P(R("", T("&lt;a href=&quot;x&quot;&gt; &amp; 'q'"))),
       "<p>&lt;a href=&#34;x&#34;&gt; &amp; &#39;q&#39;</p>"},
      {"pictures: found, missing entry, unknown id",
       P(InlinePicture("rId1") + InlinePicture("rId2") + InlinePicture("rId9")),
       R"(<p><img src="data:image/png;base64,iVBO+/==" data-wrap="inline" /></p>)"},
      {"text outside t elements is not text", P(R("", "<w:instrText> SEQ Figura </w:instrText>" + T("1"))), "<p>1</p>"},
      {"one branch of alternate content",
       P("<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + T("uno") + "</mc:Choice><mc:Fallback>" + T("uno") +
         "</mc:Fallback></mc:AlternateContent></w:r>"),
       "<p>uno</p>"},
      {"text box paragraph inside a paragraph",
       P(R("", T("fuera ")) + "<w:r><w:txbxContent>" + P(R("", T("caja"))) + "</w:txbxContent></w:r>" + R("", T("sigue"))),
       "<p>caja</p><p>fuera sigue</p>"},
  };
  for (const auto& c : cases) {
    auto got = Convert(c.body);
    // A failed conversion ends the test here, since the line below needs a value; a mere mismatch
    // lets the remaining cases run.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(WordToHTML, StyledTextDeclarationsAreEscaped) {
  EXPECT_EQ(detail::styledText("", true, false, false, "", "", ""), "");
  // The family lands inside a double-quoted style attribute, where a raw quote would end the value
  // early.
  EXPECT_EQ(detail::styledText("a", false, false, true, "", "", "\"Times\" & co"),
            R"(<u><span style="font-family: &#34;Times&#34; &amp; co">a</span></u>)");
}

TEST(ImportHTML, Packages) {
  TempDir dir;
  Importer imp;
  auto report = imp.ImportHTML(kOfficeFixtures + "report-python-docx.docx");
  ASSERT_TRUE(report.has_value()) << report.error().Message();
  for (const char* want : {"<h1>Informe de ventas 2026</h1>", "<h2>Resumen</h2>", "<h3>Tercer nivel</h3>",
                           "<strong>Crecimiento </strong>",
                           "<em><span style=\"color: #C0392B\">sostenido</span></em>",
                           "<u><span style=\"font-size: 19px; font-family: Arial\"> en la región norte &amp; sur "
                           "&lt;2026&gt;.</span></u>",
                           "<td><p>Región (combinada)</p></td>", "<img src=\"data:image/png;base64,iVBORw0KGgo",
                           "<p>Antes del salto.</p><hr data-page-break=\"true\" /><p>Después del salto, con "
                           "tabulador&emsp;aquí y salto de línea<br /></p>"}) {
    // Only the presence of each piece is checked, not its position or what surrounds it.
    EXPECT_NE(report->find(want), std::string::npos) << want;
  }
  auto lo = imp.ImportHTML(kOfficeFixtures + "libreoffice-writer.docx");
  ASSERT_TRUE(lo.has_value()) << lo.error().Message();
  EXPECT_NE(lo->find("interna"), std::string::npos);
  // Its picture is linked to an outside file, which is never followed.
  EXPECT_EQ(lo->find("<img"), std::string::npos);

  // A body with no paragraph gives a bare <p></p>, unlike one empty paragraph, which gives <p><br
  // /></p>. The name also shows that an upper-case extension is accepted.
  auto empty = WriteDocx(dir, "vacío.DOCX", Body(""));
  EXPECT_EQ(*imp.ImportHTML(empty), "<p></p>");
  // This package has to open and yield its text rather than be refused.
  auto bomb = imp.ImportHTML(kOfficeFixtures + "bomb.docx");
  ASSERT_TRUE(bomb.has_value()) << bomb.error().Message();
  EXPECT_NE(bomb->find("Informe de ventas 2026"), std::string::npos);
}

// The entry differs from word/document.xml only in its capital D, so the expected error depends on
// names being matched by case.
std::string NoDocumentPart(const TempDir& dir) {
  WriteZip((dir / "nodoc.docx"), {{"word/Document.xml", Body("")}, {"word/styles.xml", "<w:styles/>"}});
  return (dir / "nodoc.docx");
}

// The prefix of each message tells the stage that failed. The extension is judged before the file
// is opened: notas.doc and docx are never created, yet they get the extension message, while
// missing.docx passes that check and fails on opening. For cut.docx the first 300 bytes must end
// inside a tag to give "unclosed token", so a change in what Body writes can change that message.
TEST(ImportHTML, Failures) {
  TempDir dir;
  struct Case {
    std::string path, want;
  } cases[] = {
      {(dir / "notas.doc"), "solo se pueden abrir documentos .docx por ahora"},
      {(dir / "docx"), "solo se pueden abrir documentos .docx por ahora"},
      {kOfficeFixtures + "not-a-zip.docx", "open docx: zip: not a valid zip file"},
      {kOfficeFixtures + "truncated.docx", "open docx: zip: not a valid zip file"},
      {(dir / "missing.docx"), "open docx: open " + (dir / "missing.docx") + ": no such file or directory"},
      {kOfficeFixtures + "doctype.docx", "parse document.xml: XML syntax error on line 1: DOCTYPE is not allowed"},
      {WriteDocx(dir, "cut.docx", Body("<w:p>").substr(0, 300)),
       "parse document.xml: XML syntax error on line 1: unclosed token"},
      {NoDocumentPart(dir), "word/document.xml not found in docx"},
      {WriteDocx(dir, "rels.docx", Body(""), {{"word/_rels/document.xml.rels", "<Relationships>"}}),
       "parse relationships: XML syntax error on line 1: no element found"},
  };
  for (const auto& c : cases) {
    auto got = Importer{}.ImportHTML(c.path);
    // An unexpected success stops the test, because error() below needs a failure to read.
    ASSERT_FALSE(got.has_value()) << c.path;
    EXPECT_EQ(got.error().Message(), c.want) << c.path;
  }
}

}  // namespace
}  // namespace nuvra::docx
