// The packages the writers produce, opened by independent readers: python-docx,
// xmllint on every XML part, and LibreOffice converting each to PDF.
#include <gtest/gtest.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/export_test_support.h"
#include "nuvra-shared/docx/exporter.h"

namespace nuvra::docx {
namespace {

using namespace testing;

// One document with a sample of many block kinds. The tests below assert its texts, sizes and
// order literally, so an edit here needs the matching edit there. Asset a1 is stored once and used
// by three pictures: one inside a paragraph, one as a captioned block and one floating.
std::string RichNativeJSON() {
  std::string png = base64::Encode(MakePNG(120, 80));
  return R"({"schemaVersion":2,"kind":"document","metadata":{"title":"Informe"},
  "layout":{"pageSize":"a4","orientation":"landscape","marginPreset":"narrow","columns":1,
            "headerText":"Informe anual","footerText":"Página {PAGE}","pageNumberStart":3},
  "blocks":[
    {"id":"h1","type":"heading","level":1,"content":[{"text":"Título & más"}]},
    {"id":"p1","type":"paragraph","attrs":{"textAlign":"center","lineHeight":"1.5"},"content":[
      {"text":"Negrita","marks":[{"type":"bold"}]},{"text":" y "},
      {"text":"enlace","marks":[{"type":"link","attrs":{"href":"https://example.com"}}]},
      {"image":{"assetId":"a1","width":24,"height":16}}]},
    {"id":"l1","type":"listItem","content":[{"text":"uno"}]},
    {"id":"l2","type":"listItem","ordered":true,"content":[{"text":"dos"}]},
    {"id":"i1","type":"image","image":{"assetId":"a1","width":120,"height":80,"alt":"gráfico",
       "caption":{"label":"Figura","text":"Ventas","number":1}}},
    {"id":"i2","type":"image","image":{"assetId":"a1","width":120,"height":80,"wrap":"square","float":"right",
       "transform":{"rotationDeg":15,"crop":{"top":5,"right":0,"bottom":0,"left":5}}}},
    {"id":"pb","type":"pageBreak"},
    {"id":"t1","type":"table","attrs":{"columnWidths":[2,1]},"rows":[
      {"cells":[{"blocks":[{"id":"c1","type":"paragraph","content":[{"text":"A"}]}]},
                {"blocks":[{"id":"c2","type":"paragraph","content":[{"text":"B"}]}]}],"repeatHeader":true},
      {"cells":[{"colSpan":2,"blocks":[{"id":"c3","type":"table","rows":[{"cells":[
         {"blocks":[{"id":"c4","type":"paragraph","content":[{"text":"anidada"}]}]}]}]}]}]}]},
    {"id":"k1","type":"component","componentId":"chart","version":1}
  ],
  "assets":{"a1":{"mime":"image/png","storage":"embedded","data":")" + png + R"("}}})";
}

// Includes awkward input on purpose: a list nested in an item, loose text outside any paragraph,
// and a table whose second row is one cell short.
std::string RichHTML() {
  return "<h2>Capítulo</h2><p style=\"text-align:right\">texto <b>negrita</b> <span style=\"color:#c00\">rojo</span></p>"
         "<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul>suelto<br>texto"
         "<table><thead><tr><th>x</th><th>y</th></tr></thead><tr><td>1</td></tr></table>"
         "<img src=\"data:image/png;base64," + base64::Encode(MakePNG(40, 20)) + "\" data-wrap=\"tight\">";
}

// Writes one export of each kind once for the whole suite, since the readers are separate programs
// and slow to start. The tests share these three files and must not change them; anything they
// produce goes into subfolders of the same directory.
class WordReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    auto doc = workdoc::DecodeNativeDocument(RichNativeJSON());
    ASSERT_TRUE(doc) << doc.error().Message();
    ASSERT_TRUE(Exporter{}.ExportNative(*dir_ / "native.docx", *doc));
    ASSERT_TRUE(Exporter{}.ExportHTML(*dir_ / "html.docx", RichHTML()));
    ASSERT_TRUE(Exporter{}.Export(*dir_ / "plain.docx", {"uno", "dos & tres"}));
  }
  static void TearDownTestSuite() { delete dir_; }
  // Static because gtest makes a new fixture object for each test, while the files must last from
  // the first test to the last.
  static TempDir* dir_;
};
TempDir* WordReaders::dir_ = nullptr;

TEST_F(WordReaders, PythonDocxReadsTheNativeExport) {
  auto s = Inspect(*dir_ / "native.docx");
  ASSERT_FALSE(s.is_null());
  std::vector<std::pair<std::string, std::string>> paragraphs;
  for (const auto& p : s["paragraphs"]) paragraphs.emplace_back(p["style"], p["text"]);
  // Guards the fixed indexes up to 5 used below.
  ASSERT_GE(paragraphs.size(), 6u);
  EXPECT_EQ(paragraphs[0], std::make_pair(std::string("Heading 1"), std::string("Título & más")));
  EXPECT_EQ(paragraphs[1].second, "Negrita y ");  // the link sits in a field python-docx skips
  EXPECT_EQ(paragraphs[2], std::make_pair(std::string("List Paragraph"), std::string("uno")));
  EXPECT_EQ(paragraphs[3], std::make_pair(std::string("List Paragraph"), std::string("dos")));
  // Index 4 is passed over because the captioned picture's own paragraph comes before its caption.
  // The number 1 is missing from the text python-docx returns, which leaves the gap before the
  // colon.
  EXPECT_EQ(paragraphs[5], std::make_pair(std::string("Caption"), std::string("Figura : Ventas")));
  ASSERT_EQ(s["tables"].size(), 1u);
  // The second row's cell spans both columns and is reported once, with the text of the table
  // nested in it. That inner table is not counted among the document's tables.
  EXPECT_EQ(s["tables"][0], nlohmann::json::parse(R"([["A","B"],["anidada"]])"));
  ASSERT_EQ(s["sections"].size(), 1u);
  const auto& sec = s["sections"][0];
  // An inch is 914400 EMU or 1440 twips, hence 635. A4 is 11906 by 16838 twips, and landscape puts
  // the longer side in the width.
  EXPECT_EQ(sec["width"], 16838 * 635);  // EMU per twip
  EXPECT_EQ(sec["height"], 11906 * 635);
  // python-docx numbers landscape as 1.
  EXPECT_EQ(sec["orientation"], 1);
  // The narrow margin is 720 twips, half an inch.
  EXPECT_EQ(sec["top"], 720 * 635);
  EXPECT_EQ(sec["header"], nlohmann::json::parse(R"(["Informe anual"])"));
  // The {PAGE} placeholder leaves no literal text behind, so the string ends at the space before
  // it.
  EXPECT_EQ(sec["footer"], nlohmann::json::parse(R"(["Página "])"));
  // two inline pictures (the anchored one is not an inline shape)
  EXPECT_EQ(s["inlineShapes"], nlohmann::json::parse("[[228600,152400],[1143000,762000]]"));
  // No block uses Heading 6, so this also covers styles defined without being needed.
  for (const char* style : {"Caption", "Heading 6", "Hyperlink", "List Paragraph", "Normal"})
    EXPECT_TRUE(std::find(s["styles"].begin(), s["styles"].end(), style) != s["styles"].end()) << style;
}

TEST_F(WordReaders, PythonDocxReadsTheHTMLExport) {
  auto s = Inspect(*dir_ / "html.docx");
  ASSERT_FALSE(s.is_null());
  std::vector<std::string> texts;
  for (const auto& p : s["paragraphs"]) texts.push_back(p["text"]);
  EXPECT_EQ(s["paragraphs"][0]["style"], "Heading 2");
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[0], "Capítulo");
  EXPECT_EQ(texts[1], "texto negritarojo");  // white space alone between elements is dropped
  // List markers from HTML are literal text in the paragraph, unlike the native export above,
  // where the item reads just "uno".
  EXPECT_EQ(texts[2], "• a");
  EXPECT_EQ(texts[3], "• b");
  // The nested ordered list has its own count and starts at 1.
  EXPECT_EQ(texts[4], "1. c");
  // Loose text gets a paragraph of its own, and the br stays inside it as a line break.
  EXPECT_EQ(texts[5], "suelto\ntexto");
  // The short second row is filled up with an empty cell.
  EXPECT_EQ(s["tables"], nlohmann::json::parse(R"([[["x","y"],["1",""]]])"));
}

TEST_F(WordReaders, EveryXMLPartIsWellFormedForXmllint) {
  for (const char* name : {"native.docx", "html.docx", "plain.docx"}) {
    auto entries = Unzip(ReadFile(*dir_ / name));
    std::string files;
    std::filesystem::create_directories(std::filesystem::path(dir_->path()) / "parts" / name);
    int i = 0;
    for (const auto& e : entries) {
      if (!e.name.ends_with(".xml") && !e.name.ends_with(".rels")) continue;
      // Entry names contain slashes and brackets, so parts are saved under their position among
      // the XML parts. In the plain package word/document.xml is the third and becomes 2.xml,
      // which is the name xmllint reports.
      auto p = std::filesystem::path(dir_->path()) / "parts" / name / (std::to_string(i++) + ".xml");
      WriteFile(p, e.data);
      files += " " + ShellQuote(p.string());
    }
    // With --nonet nothing is fetched from the network. The list already begins with a space.
    auto r = testing::Run("xmllint --noout --nonet" + files);
    EXPECT_EQ(r.status, 0) << name << ": " << r.output;
  }
}

TEST_F(WordReaders, LibreOfficeOpensEveryExport) {
  auto out = std::filesystem::path(dir_->path()) / "pdf";
  // A private profile keeps this run apart from the user's settings and from an office instance
  // already running, which would otherwise take over the request.
  std::string profile = "file://" + (std::filesystem::path(dir_->path()) / "lo-profile").string();
  // If the office hangs, timeout ends it after 240 seconds with a nonzero status, so the test
  // fails instead of blocking.
  std::string cmd = "timeout 240 soffice --headless --norestore -env:UserInstallation=" + ShellQuote(profile) +
                    " --convert-to pdf --outdir " + ShellQuote(out.string());
  for (const char* name : {"native.docx", "html.docx", "plain.docx"}) cmd += " " + ShellQuote(*dir_ / name);
  auto r = testing::Run(cmd);
  ASSERT_EQ(r.status, 0) << r.output;
  // One status covers all three conversions, so each PDF is checked by itself for its signature
  // and a plausible size.
  for (const char* name : {"native.pdf", "html.pdf", "plain.pdf"}) {
    std::string pdf = ReadFile(out / name);
    EXPECT_TRUE(pdf.starts_with("%PDF-")) << name << "\n" << r.output;
    EXPECT_GT(pdf.size(), 1000u) << name;
  }
}

// The paragraph between the two pairs ends the first list. If both shared one numbering, the last
// items would come out as 3 and 4. List numbers are worked out when the document is laid out, so
// the test converts to text and reads them there.
TEST(WordReaderLists, LibreOfficeStartsEachSeparateNumberedListAtOne) {
  TempDir dir;
  auto doc = workdoc::DecodeNativeDocument(R"({"schemaVersion":2,"kind":"document","metadata":{"title":"Listas"},
  "blocks":[
    {"id":"a","type":"listItem","ordered":true,"content":[{"text":"uno"}]},
    {"id":"b","type":"listItem","ordered":true,"content":[{"text":"dos"}]},
    {"id":"p","type":"paragraph","content":[{"text":"entre"}]},
    {"id":"c","type":"listItem","ordered":true,"content":[{"text":"tres"}]},
    {"id":"d","type":"listItem","ordered":true,"content":[{"text":"cuatro"}]}]})");
  ASSERT_TRUE(doc) << doc.error().Message();
  ASSERT_TRUE(Exporter{}.ExportNative(dir / "lists.docx", *doc));
  std::string profile = "file://" + (dir / "lo-profile");
  auto r = testing::Run("timeout 240 soffice --headless --norestore -env:UserInstallation=" + ShellQuote(profile) +
                        " --convert-to txt:Text --outdir " + ShellQuote(dir.path()) + " " +
                        ShellQuote(dir / "lists.docx"));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string txt = ReadFile(dir / "lists.txt");
  // Drops a UTF-8 byte order mark, which would otherwise stick to the first line and spoil the
  // comparison.
  if (txt.starts_with("\xEF\xBB\xBF")) txt.erase(0, 3);
  std::vector<std::string> lines;
  // Skips blank lines and reduces the spacing between number and text to one space, so the layout
  // of the text output does not matter.
  for (auto line : text::Split(txt, "\n"))
    if (auto words = text::Fields(line); !words.empty()) lines.push_back(text::Join(words, " "));
  EXPECT_EQ(lines, (std::vector<std::string>{"1. uno", "2. dos", "entre", "1. tres", "2. cuatro"})) << txt;
}

}  // namespace
}  // namespace nuvra::docx
