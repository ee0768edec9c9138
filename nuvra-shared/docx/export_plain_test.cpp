/*
 * Exports plain paragraph lists to disk and checks them at two levels: the raw package entries,
 * for exact markup, and what python-docx reads back through Inspect. Each test works in a TempDir
 * of its own, so their order does not matter. Failed exports are recognised by the wording of the
 * returned error.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "nuvra-shared/docx/export_test_support.h"
#include "nuvra-shared/docx/exporter.h"

namespace nuvra::docx {
namespace {

using namespace testing;

TEST(WordPlainExport, EmptyListGivesOneEmptyParagraphAndFixedParts) {
  TempDir dir;
  std::string path = dir / "deep/er/plain.docx";  // folders are created
  ASSERT_TRUE(Exporter{}.Export(path, {}));
  auto entries = Unzip(ReadFile(path));
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                      "word/_rels/document.xml.rels", "word/styles.xml", "docProps/core.xml",
                                      "docProps/app.xml"}));
  std::string doc = Part(entries, "word/document.xml");
  EXPECT_EQ(BodyOf(doc), "<w:p><w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p>");
  // Twips, 1440 to the inch: 12240 by 15840 is 8.5 by 11 inches, US Letter.
  EXPECT_NE(doc.find("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos);
  EXPECT_NE(Part(entries, "docProps/core.xml").find("<dc:title>Nuvra Document</dc:title>"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat((dir / "deep").c_str(), &st), 0);
  // Keeps just the permission bits outside 0755, so a stricter umask still passes: 0700 gives 0,
  // while 0775 leaves 020 and fails.
  EXPECT_EQ(st.st_mode & 0777 & ~0755u, 0u);

  auto summary = Inspect(path);
  ASSERT_FALSE(summary.is_null());
  ASSERT_EQ(summary["paragraphs"].size(), 1u);
  EXPECT_EQ(summary["paragraphs"][0]["text"], "");
  for (const auto& e : summary["entries"]) {
    // Method 8 is deflate.
    EXPECT_EQ(e["method"], 8) << e["name"];
    // The earliest date a ZIP entry can hold, so entry headers carry no export time.
    EXPECT_EQ(e["date"], nlohmann::json::parse("[1980,1,1,0,0,0]")) << e["name"];
  }
  EXPECT_EQ(summary["core"]["title"], "Nuvra Document");
  EXPECT_EQ(summary["core"]["creator"], "Nuvra");
}

TEST(WordPlainExport, TextIsEscapedOnceAndReadBackExactly) {
  TempDir dir;
  std::string path = dir / "p.docx";
  std::vector<std::string> paras = {"Tom & Jerry <3 \"quotes\"", "tab\there", "line\nbreak", "ñandú 😀"};
  ASSERT_TRUE(Exporter{}.Export(path, paras));
  std::string body = BodyOf(Part(Unzip(ReadFile(path)), "word/document.xml"));
  // Escaping twice would turn the ampersand into &amp;amp; and this search would miss it.
  EXPECT_NE(body.find("Tom &amp; Jerry &lt;3 &#34;quotes&#34;"), std::string::npos);
  EXPECT_NE(body.find("tab&#x9;here"), std::string::npos);
  EXPECT_NE(body.find("line&#xA;break"), std::string::npos);
  // The closing bracket keeps w:pPr out of the count. Four also shows that the line feed did not
  // split its paragraph.
  EXPECT_EQ(Count(body, "<w:p>"), 4);
  auto summary = Inspect(path);
  ASSERT_EQ(summary["paragraphs"].size(), 4u);
  EXPECT_EQ(summary["paragraphs"][0]["text"], paras[0]);
  EXPECT_EQ(summary["paragraphs"][3]["text"], paras[3]);
  EXPECT_EQ(summary["paragraphs"][0]["style"], "Normal");
}

TEST(WordPlainExport, TwoExportsDifferOnlyInTheirTimes) {
  TempDir dir;
  ASSERT_TRUE(Exporter{}.Export(dir / "a.docx", {"x", "y"}));
  ASSERT_TRUE(Exporter{}.Export(dir / "b.docx", {"x", "y"}));
  auto a = Unzip(ReadFile(dir / "a.docx")), b = Unzip(ReadFile(dir / "b.docx"));
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // This part records the creation and modification times, so it may differ between the two
    // exports.
    if (a[i].name == "docProps/core.xml") continue;
    EXPECT_EQ(a[i].data, b[i].data) << a[i].name;
  }
  std::string core = Part(a, "docProps/core.xml");
  EXPECT_NE(core.find("<dcterms:created xsi:type=\"dcterms:W3CDTF\">"), std::string::npos);
  EXPECT_NE(core.find("Z</dcterms:modified>"), std::string::npos);
}

TEST(WordPlainExport, FolderAndFileFailures) {
  TempDir dir;
  // A plain file stands where a folder is needed, so mkdir fails below it.
  WriteFile(dir / "blocker", "not a folder");
  auto st = Exporter{}.Export(dir / "blocker/sub/x.docx", {"a"});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("create output directory: mkdir ")) << st.error().Message();
  EXPECT_NE(st.error().Message().find("not a directory"), std::string::npos);

  // A folder already holds the target's name. The export gets as far as its final rename, which
  // cannot put a file over a folder.
  std::filesystem::create_directory(dir / "x.docx");
  st = Exporter{}.Export(dir / "x.docx", {"a"});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("create docx: replace file: rename ")) << st.error().Message();
  EXPECT_TRUE(st.error().Message().ends_with(": is a directory")) << st.error().Message();
}

}  // namespace
}  // namespace nuvra::docx
