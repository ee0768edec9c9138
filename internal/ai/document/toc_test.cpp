/*
 * Checks the table of contents from its parts up to the whole: numbering, page number text, a
 * single entry, removal of an existing table, then placement and pages together. Most cases turn a
 * short HTML string into blocks and compare the outcome as ids or numbers. The blocks get ids
 * ai-b1, ai-b2 and so on in document order, so an expected id string shows which blocks survived
 * and where the new ones went.
 */
#include "internal/ai/document/toc.h"

#include <gtest/gtest.h>

#include "internal/ai/document/html_blocks.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {
namespace {

using workdoc::Block;

// Dereferences the result unchecked, so the HTML passed in has to convert successfully.
std::vector<Block> TocBlocks(std::string_view html) { return *nativeBlocksFromAIHTML(html); }

// One string of ids checks presence, absence and order in a single comparison.
std::string Ids(const std::vector<Block>& blocks) {
  std::string s;
  for (const Block& b : blocks) s += (s.empty() ? "" : " ") + b.id;
  return s;
}

documentProfile Profile(bool toc = true, int depth = 3) { return documentProfile{"x", "academic-indigo", toc, depth, {}}; }

// Starting at 1 makes the page offset zero, so printed pages equal physical ones unless a test
// changes the start.
workdoc::DocumentLayout Letter() {
  workdoc::DocumentLayout l;
  l.pageSize = "letter";
  l.orientation = "portrait";
  l.marginPreset = "normal";
  l.pageNumberStart = 1;
  l.pageNumberFormat = "decimal";
  return l;
}

TEST(TableOfContents, Numbering) {
  auto blocks = TocBlocks("<h2>a</h2><h3>b</h3><h3>c</h3><h2>d</h2><h4>e</h4><h5>deep</h5><h2>Índice</h2>");
  // With an empty role the first heading is neither cover nor contents title, so it counts as a
  // target.
  blocks[0].attrs.edit().styleRole = "";
  std::vector<std::string> got;
  for (const tocTarget& t : tableOfContentsTargets(blocks, 4))
    got.push_back(t.number + " " + t.title + " " + std::to_string(t.level));
  // Levels 2,3,3,2,4: an entry is at most one deeper than the one before (5 is
  // below the depth, the Índice heading is never listed).
  EXPECT_EQ(got, (std::vector<std::string>{"1 a 0", "1.1 b 1", "1.2 c 1", "2 d 0", "2.1 e 1"}));
  // At depth 3 the h4 drops out too, leaving a, b, c and d.
  EXPECT_EQ(tableOfContentsTargets(blocks, 3).size(), 4u);

  // The shallowest heading comes last, so the first two are numbered under a parent that has not
  // appeared. The depth of 0 also exercises the fallback to 3.
  auto startsDeep = TocBlocks("<h2>a</h2><h3>b</h3><h1>c</h1>");
  got.clear();
  for (const tocTarget& t : tableOfContentsTargets(startsDeep, 0)) got.push_back(t.number);
  EXPECT_EQ(got, (std::vector<std::string>{"1.1", "1.1.1", "1"}));

  auto cover = TocBlocks("<h1>Portada</h1><h1></h1>");
  cover[0].attrs.edit().styleRole = "cover";
  auto targets = tableOfContentsTargets(cover, 3);
  ASSERT_EQ(targets.size(), 1u);  // a heading without text still qualifies
  EXPECT_EQ(targets[0].blockId, "ai-b2");
}

TEST(TableOfContents, PageNumberText) {
  // Pages below 1 are raised to 1 in every format, and "Roman" is not a known format name, so it
  // prints decimal.
  struct Case {
    int page;
    const char* format;
    const char* want;
  } cases[] = {{0, "decimal", "1"},     {-3, "upperRoman", "I"}, {1994, "upperRoman", "MCMXCIV"},
               {6, "lowerRoman", "vi"}, {12, "", "12"},         {4, "Roman", "4"}};
  for (const auto& c : cases) EXPECT_EQ(formatTOCPageNumber(c.page, c.format), c.want) << c.page << c.format;
}

TEST(TableOfContents, EntryRunsAndLeader) {
  const editorialTheme& t = *findEditorialTheme("research-emerald");
  Block e = tableOfContentsEntry(3, "h1", std::string(40, 'x'), 0, "1", 0, t);
  EXPECT_EQ(e.id, "ai-toc-entry-3");
  ASSERT_EQ(e.content.size(), 4u);
  EXPECT_EQ(e.content[0].text, "1  ");
  EXPECT_EQ(e.content[0].marks[0].type, "bold");
  EXPECT_EQ(e.content[1].marks[0].attrs.at("color"), "#164E63");
  // "1 " and 40 letters make 42 code points, and 62 - 42 = 20 dots; the 2 is the trailing spaces.
  EXPECT_EQ(text::RuneCount(e.content[2].text), 20u + 2);
  EXPECT_EQ(e.content[2].marks[0].attrs.at("color"), "#94A3B8");
  EXPECT_EQ(e.content[3].text, "1");
  // The number and page runs carry bold first, so their colour is in the second mark; the title
  // run has only one.
  EXPECT_EQ(e.content[3].marks[1].attrs.at("color"), "#047857");
  EXPECT_EQ(e.attrs->tocTargetId, "h1");
  EXPECT_EQ(e.attrs->styleRole, "toc-entry");

  Block deep = tableOfContentsEntry(1, "h", std::string(60, 'x'), 1, "1.2", 0, t);
  // "1.2 " and 60 letters make 64, over the 62 available, so the minimum of 12 applies.
  EXPECT_EQ(text::RuneCount(deep.content[2].text), 12u + 2);
  EXPECT_EQ(deep.content[0].marks[1].attrs.at("fontSize"), "11pt");
  EXPECT_EQ(deep.attrs->indent, 1);
  // Accented titles count in code points.
  Block acc = tableOfContentsEntry(1, "h", "Índice de energía", 0, "1", 0, t);
  // "1 Índice de energía" is 19 code points; counting bytes would give 21 and a shorter leader.
  EXPECT_EQ(text::RuneCount(acc.content[2].text), 62u - 19 + 2);
}

TEST(TableOfContents, RemovesModelTableOfContents) {
  auto blocks = TocBlocks(
      "<h1>Portada</h1><h2>  TABLA DE   Contenidos </h2><ol><li>Uno ..... 3</li></ol><p>x</p>"
      "<div data-page-break=\"true\"></div><h2>Uno</h2><p>cuerpo</p><h2>índice</h2><p>y</p>");
  // The first contents title matches despite its case and spacing, and its list and paragraph go
  // with it. The page break ai-b5 ends that skip and stays. The last title has no break or heading
  // after it, so the final paragraph goes too.
  EXPECT_EQ(Ids(removeGeneratedTableOfContents(blocks)), "ai-b1 ai-b5 ai-b6 ai-b7");
}

TEST(TableOfContents, PlacedAfterCoverWithPages) {
  auto blocks = TocBlocks("<h1>Informe</h1><p>autor</p><h1>Uno</h1><p>texto</p><h2>Detalle</h2><p>más</p>");
  // The role on this heading is what lets the table be placed after it; the paragraph would be
  // passed over anyway, not being a heading.
  blocks[0].attrs.edit().styleRole = "cover";
  blocks[1].attrs.edit().styleRole = "cover";
  const editorialTheme& t = *findEditorialTheme("academic-indigo");
  auto out = buildSemanticTableOfContents(blocks, Profile(), t, Letter());
  EXPECT_EQ(Ids(out),
            "ai-b1 ai-b2 ai-toc-start ai-toc-heading ai-toc-entry-1 ai-toc-entry-2 ai-toc-end ai-b3 ai-b4 ai-b5 ai-b6");
  EXPECT_EQ(out[3].content[0].text, "Índice");
  EXPECT_EQ(out[3].content[0].marks[0].attrs.at("fontSize"), "28pt");
  EXPECT_EQ(out[4].attrs->tocPageNumber, 3);  // cover, table, then the section
  EXPECT_EQ(out[4].content.back().text, "3");
  EXPECT_EQ(out[5].content[0].text, "1.1  ");

  auto layout = Letter();
  layout.pageNumberStart = 5;
  layout.pageNumberFormat = "lowerRoman";
  out = buildSemanticTableOfContents(blocks, Profile(), t, layout);
  // Physical page 3 plus an offset of 4.
  EXPECT_EQ(out[4].attrs->tocPageNumber, 7);
  EXPECT_EQ(out[4].content.back().text, "vii");

  // First block is a target: the table opens the document with no break before it.
  auto plain = TocBlocks("<h1>Uno</h1><p>x</p>");
  out = buildSemanticTableOfContents(plain, Profile(), t, Letter());
  EXPECT_EQ(Ids(out), "ai-toc-heading ai-toc-entry-1 ai-toc-end ai-b1 ai-b2");
  // The table fills page 1 and its closing break moves the section to page 2.
  EXPECT_EQ(out[1].attrs->tocPageNumber, 2);

  // Switched off, or with no heading to list, the blocks come back without a table.
  EXPECT_EQ(Ids(buildSemanticTableOfContents(plain, Profile(false), t, Letter())), "ai-b1 ai-b2");
  auto noTargets = TocBlocks("<p>solo texto</p>");
  EXPECT_EQ(Ids(buildSemanticTableOfContents(noTargets, Profile(), t, Letter())), "ai-b1");
}

}  // namespace
}  // namespace nuvra::ai::document
