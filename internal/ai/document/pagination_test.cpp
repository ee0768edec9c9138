/*
 * Checks the page-flow estimate against heights worked out by hand in points. Small builders make
 * paragraphs, headings, tables and a portrait letter document with normal margins, and Codes
 * flattens the resulting issues into short strings, so one comparison covers code, block, page and
 * order. The height tests come first because the later flow tests rest on their figures: 27.95 for
 * an empty paragraph and 648 printable points on a letter page.
 */
#include "internal/ai/document/pagination.h"

#include <gtest/gtest.h>

namespace nuvra::ai::document {
namespace {

using workdoc::Block;
using workdoc::NativeDocument;

// Empty text adds no run at all, so such a paragraph has only its minimum height, which makes it a
// handy filler of known size.
Block Para(std::string id, std::string text = "") {
  Block b;
  b.id = std::move(id);
  b.type = "paragraph";
  if (!text.empty()) b.content.push_back({std::move(text), {}, {}});
  return b;
}

Block Heading(std::string id, std::string text = "Título") {
  Block b = Para(std::move(id), std::move(text));
  b.type = "heading";
  b.level = 2;
  return b;
}

// The rows hold no cells, so only their number can influence the estimated height.
Block Table(std::string id, int rows) {
  Block b;
  b.id = std::move(id);
  b.type = "table";
  b.rows.resize(static_cast<size_t>(rows));
  return b;
}

NativeDocument Doc(std::vector<Block> blocks, std::string pageSize = "letter") {
  NativeDocument d;
  d.layout.pageSize = std::move(pageSize);
  d.layout.orientation = "portrait";
  d.layout.marginPreset = "normal";
  d.blocks = std::move(blocks);
  return d;
}

// Each entry reads code@block:page, as in "heading_without_body@end:2", in the order the flow
// raised the issues.
std::vector<std::string> Codes(const PageFlow& f) {
  std::vector<std::string> out;
  for (const auto& i : f.issues) out.push_back(i.code + "@" + i.blockId + ":" + std::to_string(i.page));
  return out;
}

// "tabloid" gives letter-sized results: 612 - 116 is 496 and 792 - 144 is 648. "Landscape" with a
// capital stays portrait, and an empty preset gives the same box as "normal".
TEST(PageFlow, Geometry) {
  struct Case {
    const char* size;
    const char* orientation;
    const char* preset;
    double width, height;
  } cases[] = {{"letter", "portrait", "normal", 468, 648},   {"letter", "landscape", "normal", 648, 468},
               {"a4", "portrait", "wide", 355.28, 649.89},   {"legal", "portrait", "narrow", 528, 936},
               {"tabloid", "portrait", "moderate", 496, 648}, {"letter", "Landscape", "", 468, 648}};
  for (const auto& c : cases) {
    workdoc::DocumentLayout l{c.size, c.orientation, c.preset};
    PageGeometry g = pageGeometry(l);
    EXPECT_NEAR(g.contentWidth, c.width, 1e-9) << c.size << c.orientation << c.preset;
    EXPECT_NEAR(g.printableHeight, c.height, 1e-9) << c.size << c.orientation << c.preset;
  }
  workdoc::DocumentLayout explicitMargins{"letter", "portrait", "wide"};
  // Explicit margins win over the "wide" preset. The order is top, right, bottom, left: the width
  // loses 20 + 40 and the height 10 + 30, so letter's 612 by 792 becomes 552 by 752.
  explicitMargins.margins = workdoc::PageMargins{10, 20, 30, 40};
  EXPECT_EQ(pageGeometry(explicitMargins).contentWidth, 552);
  EXPECT_EQ(pageGeometry(explicitMargins).printableHeight, 752);
}

TEST(PageFlow, BlockHeights) {
  // One line is counted even without text: 11 * 1.45 is 15.95, plus 12 of spacing gives 27.95.
  EXPECT_NEAR(estimatedBlockHeight(468, Para("p")), 27.95, 1e-9);
  // The line capacity is not a whole number. 900 characters fit 11 lines and 901 need 12, whereas
  // rounding to 81 or 82 per line would break one of the two checks.
  EXPECT_NEAR(estimatedTextHeight(std::string(900, 'a'), 468, 11, 1.45), 11 * 11 * 1.45, 1e-9);
  EXPECT_NEAR(estimatedTextHeight(std::string(901, 'a'), 468, 11, 1.45), 12 * 11 * 1.45, 1e-9);
  // Code points, not bytes.
  std::string accents;
  for (int i = 0; i < 82; ++i) accents += "é";
  // 82 code points need two lines at this width. Counted as 164 bytes they would need three.
  EXPECT_NEAR(estimatedTextHeight(accents, 468, 11, 1.45), 2 * 11 * 1.45, 1e-9);
  EXPECT_NEAR(estimatedTextHeight("abc", 0, 10, 1), 10, 1e-9);
  EXPECT_NEAR(estimatedTextHeight(std::string(20, 'a'), 5, 10, 1), 20, 1e-9);  // at least 18 per line
  EXPECT_EQ(estimatedBlockHeight(468, Table("t", 0)), 36);
  // With 19 rows the table is already taller than a letter page's 648 points, which the overflow
  // test relies on.
  EXPECT_EQ(estimatedBlockHeight(468, Table("t", 19)), 664);

  Block h = Heading("h");
  h.attrs.edit().spacingBefore = 24;
  h.attrs.edit().spacingAfter = 12;
  // The 24 and 12 of explicit spacing come on top of the heading's usual 18, they do not replace
  // it.
  EXPECT_NEAR(estimatedBlockHeight(468, h), 18 * 1.3 + 18 + 36, 1e-9);

  Block img;
  img.id = "i";
  img.type = "image";
  EXPECT_EQ(estimatedBlockHeight(468, img), 220);
  img.image.emplace();
  img.image->size = workdoc::ImageSize{100, 150};
  // A known image height replaces the 220 default: 150 + 12 is 162. A caption adds 24 more, but
  // only when its text is not blank, whatever the other caption field holds.
  EXPECT_EQ(estimatedBlockHeight(468, img), 162);
  img.image->caption = workdoc::ImageCaption{"Figura", " "};
  EXPECT_EQ(estimatedBlockHeight(468, img), 162);
  img.image->caption->text = "Mapa";
  EXPECT_EQ(estimatedBlockHeight(468, img), 186);
}

// "12pxpt" reads as 12 while "12ptpx" gives 0, which pins the order in which the units are
// stripped: first pt, then px. "inf" must give 0, or an infinite size would spread into the
// heights.
TEST(PageFlow, StyleNumbers) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {{"11pt", 11}, {" 14PX ", 14}, {"10.5", 10.5}, {"12ptpx", 0}, {"12pxpt", 12},
               {"grande", 0}, {"", 0},      {"1e1", 10},   {"inf", 0}};
  for (const auto& c : cases) EXPECT_EQ(parseStyleNumber(c.text), c.want) << c.text;

  Block b = Para("p", "x");
  // The bold mark and the 0pt size must both be passed over, so that the 20pt of a later run
  // decides. Once the block has a size of its own, 9pt, the runs no longer count.
  b.content.push_back({"y", {workdoc::Mark{"bold", {}}, workdoc::Mark{"textStyle", {{"fontSize", "0pt"}}}}, {}});
  b.content.push_back({"z", {workdoc::Mark{"textStyle", {{"fontSize", "20pt"}}}}, {}});
  EXPECT_EQ(blockFontSize(11, b), 20);
  b.attrs.edit().fontSize = "9pt";
  EXPECT_EQ(blockFontSize(11, b), 9);
  b.attrs.edit().lineHeight = "abc";
  EXPECT_EQ(blockLineHeight(1.45, b), 1.45);
  b.attrs.edit().lineHeight = " 2 ";
  EXPECT_EQ(blockLineHeight(1.45, b), 2);
}

// The limit falls between 18 and 19 rows on letter (648 points) and between 19 and 20 on A4
// (697.89 points).
TEST(PageFlow, TableOverflowByPageSize) {
  for (auto [size, rows, overflow] : {std::tuple{"letter", 18, false}, {"letter", 19, true}, {"a4", 19, false},
                                      {"a4", 20, true}}) {
    PageFlow f = paginateDocument(Doc({Para("a", "x"), Table("t", rows)}, size));
    bool got = !f.issues.empty() && f.issues[0].code == "block_overflow";
    EXPECT_EQ(got, overflow) << size << " " << rows;
    if (overflow) {
      EXPECT_EQ(f.issues[0].severity, "error");
      EXPECT_EQ(f.issues[0].page, 1);  // reported where it starts, then moved on
      EXPECT_EQ(f.pageByBlock.at("t"), 2);
    }
  }
}

TEST(PageFlow, KeepWithNextAndIssues) {
  // 21 empty paragraphs use 586.95 of 648 points.
  std::vector<Block> blocks;
  for (int i = 0; i < 21; ++i) blocks.push_back(Para("p" + std::to_string(i)));
  blocks.push_back(Heading("h"));
  blocks.push_back(Para("long", std::string(2000, 'a')));
  blocks.push_back(Heading("end"));
  // The heading would still fit in the 61.05 points left on page 1, but the 2000-character
  // paragraph after it takes 25 lines, so both go to page 2.
  PageFlow f = paginateDocument(Doc(blocks));
  EXPECT_EQ(f.pageByBlock.at("p20"), 1);
  EXPECT_EQ(f.pageByBlock.at("h"), 2);  // moved with its body
  EXPECT_EQ(f.pageByBlock.at("end"), 2);
  EXPECT_EQ(f.pageCount, 2);
  EXPECT_EQ(Codes(f), (std::vector<std::string>{"heading_without_body@end:2"}));

  // A heading that is first on its page never moves; a page break starts a page.
  PageFlow first = paginateDocument(Doc({Heading("h"), Para("long", std::string(6000, 'a'))}));
  EXPECT_EQ(first.pageByBlock.at("h"), 1);
  EXPECT_EQ(Codes(first)[0], "block_overflow@long:1");

  Block br = Para("br");
  br.type = "pageBreak";
  PageFlow breaks = paginateDocument(Doc({Para("a"), br, Para("b")}));
  EXPECT_EQ(breaks.pageByBlock.at("br"), 1);
  EXPECT_EQ(breaks.pageByBlock.at("b"), 2);

  // The orphan warning: a heading near the bottom with nothing after it.
  std::vector<Block> orphan;
  for (int i = 0; i < 22; ++i) orphan.push_back(Para("q" + std::to_string(i)));
  orphan.push_back(Heading("late"));
  orphan.push_back(br);
  // 22 empty paragraphs use 614.9 points and leave 33.1, too little for the heading. The issue
  // names page 1, where the heading was reached.
  EXPECT_EQ(Codes(paginateDocument(Doc(orphan)))[0], "heading_orphan@late:1");
}

TEST(PageFlow, ImageChecks) {
  auto image = [](std::string id) {
    Block b;
    b.id = std::move(id);
    b.type = "image";
    b.image.emplace();
    b.image->assetId = "a";
    return b;
  };
  Block noAlt = image("noalt");
  Block decorative = image("deco");
  decorative.image->accessibility = workdoc::ImageAccessibility{"", "", true};
  Block altOverridden = image("over");
  altOverridden.image->alt = "texto";
  // The accessibility entry takes precedence over the plain alt, so its blank text counts as
  // missing although alt says "texto". The decorative image above needs no text.
  altOverridden.image->accessibility = workdoc::ImageAccessibility{"  ", "", false};
  Block small = image("small");
  small.image->alt = "ok";
  // 800 by 300 is reported and 640 by 360 is not, so a generous width does not make up for a low
  // height.
  small.image->size = workdoc::ImageSize{100, 100, true, 800, 300};
  Block fine = image("fine");
  fine.image->alt = "ok";
  fine.image->size = workdoc::ImageSize{100, 100, true, 640, 360};
  PageFlow f = paginateDocument(Doc({noAlt, decorative, altOverridden, small, fine, Para("end", "x")}));
  // At 220 points each, the first three images need 660 of 648. The third is still reported on
  // page 1, as issues carry the page where a block was reached, and the next image is on page 2.
  EXPECT_EQ(Codes(f), (std::vector<std::string>{"image_missing_alt@noalt:1", "image_missing_alt@over:1",
                                                "image_low_resolution@small:2"}));
}

}  // namespace
}  // namespace nuvra::ai::document
