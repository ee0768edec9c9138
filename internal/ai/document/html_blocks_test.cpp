/*
 * Checks the HTML to block conversion and the small rules beside it, mostly from tables of input
 * and expected output. Blocks runs the converter and Describe flattens a block into one line of
 * text, so a whole result can be compared as strings. Level, indent, spans and keep flags are
 * missing from that text and are asserted on the blocks themselves. The depth test calls the
 * converter directly because it expects an error, and the placeholder tests work on hand-built or
 * freshly converted blocks.
 */
#include "internal/ai/document/html_blocks.h"

#include <gtest/gtest.h>

namespace nuvra::ai::document {
namespace {

using workdoc::Block;
using workdoc::Mark;

// A failed conversion records a non-fatal failure with its message and yields an empty vector.
// Tests that index into the result therefore assert its size first.
std::vector<Block> Blocks(std::string_view html) {
  auto r = nativeBlocksFromAIHTML(html);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : std::vector<Block>{};
}

// "type#id[role]: text{marks}|text{marks}" for a compact comparison.
std::string Describe(const Block& b) {
  // A block without runs stops at the colon, as in "heading#ai-b4:", while an unmarked run still
  // prints "{}". Table rows are not descended into, so cells have to be described one by one.
  std::string s = b.type + "#" + b.id;
  if (!b.attrs->styleRole.empty()) s += "[" + b.attrs->styleRole + "]";
  s += ":";
  for (size_t i = 0; i < b.content.size(); ++i) {
    if (i) s += "|";
    s += b.content[i].text + "{";
    for (size_t j = 0; j < b.content[i].marks.size(); ++j) {
      const Mark& m = b.content[i].marks[j];
      if (j) s += ",";
      s += m.type;
      for (const auto& [k, v] : m.attrs) s += " " + k + "=" + v;
    }
    s += "}";
  }
  return s;
}

std::vector<std::string> DescribeAll(std::string_view html) {
  std::vector<std::string> out;
  // The range-for keeps the returned vector alive until the loop ends, so the reference stays
  // valid.
  for (const Block& b : Blocks(html)) out.push_back(Describe(b));
  return out;
}

// Ids are part of the expected text, which pins numbering as well as content. In the blank
// paragraph case the three dropped paragraphs still use up ai-b1 to ai-b3, so the empty heading,
// which is kept, comes out as ai-b4.
TEST(AIHTML, ElementTable) {
  struct Case {
    const char* name;
    const char* html;
    // One string per top-level block, in order, so a missing or surplus block fails the comparison
    // too.
    std::vector<std::string> want;
  };
  // Some results are easy to misread. An inner colour replaces the outer one instead of adding a
  // second textStyle mark. A rejected link keeps its text, which merges with the plain spaces
  // around it into the single run " j ". An unaccepted role falls back to pull-quote on a
  // blockquote but to no role on a paragraph. Inline pieces directly inside a div become separate
  // paragraphs, and a nested list is folded into the text of its parent item.
  const Case cases[] = {
      {"heading then bold word", "<h2>Título</h2><p>Una <b>palabra</b></p>",
       {"heading#ai-b1:Título{}", "paragraph#ai-b2:Una {}|palabra{bold}"}},
      {"adjacent strong merge", "<p><strong>a</strong><strong>b</strong></p>", {"paragraph#ai-b1:ab{bold}"}},
      {"own style keeps only safe colour",
       "<p style=\"color: #1F2937; font-size: 20px\">x</p><p style=\"color:red\">y</p><p style=\"color:#12345\">z</p>",
       {"paragraph#ai-b1:x{textStyle color=#1F2937}", "paragraph#ai-b2:y{}", "paragraph#ai-b3:z{}"}},
      {"nested colours stay inside",
       "<p><span style=\"color:#f00\">a<span style=\"color:#0f0\">b</span></span>c</p>",
       {"paragraph#ai-b1:a{textStyle color=#f00}|b{textStyle color=#0f0}|c{}"}},
      {"blockquote roles",
       "<blockquote data-nuvra-role=\"key-stat\">a</blockquote><blockquote data-nuvra-role=\"hero\">b</blockquote>"
       "<p data-nuvra-role=\"hero\">c</p><p data-nuvra-role=\" Callout \">d</p>",
       {"paragraph#ai-b1[key-stat]:a{italic}", "paragraph#ai-b2[pull-quote]:b{italic}", "paragraph#ai-b3:c{}",
        "paragraph#ai-b4[callout]:d{}"}},
      {"page break attribute is case sensitive",
       "<div data-page-break=\" true \">ignored</div><div data-page-break=\"TRUE\"><p>kept</p></div>",
       {"pageBreak#ai-b1:", "paragraph#ai-b2:kept{}"}},
      {"loose text in a div then bold", "<div>  suelto  <b>negrita</b></div>",
       {"paragraph#ai-b1:suelto{}", "paragraph#ai-b2:negrita{}"}},
      {"img at block level vs inside p", "<img alt=\" hero \"><p><img data-nuvra-image=\"x\"></p>",
       {"paragraph#ai-b1:[[image:hero]]{}"}},
      {"list keeps only li", "<ul><li>uno</li>suelto<li>dos <ul><li>anidado</li></ul></li></ul><ol><li>tres</li></ol>",
       {"listItem#ai-b1:uno{}", "listItem#ai-b2:dos anidado{}", "listItem#ai-b3:tres{}"}},
      {"blank paragraphs dropped", "<p>   </p><p>&nbsp;</p><p><img alt=\"a\"></p><h3></h3>", {"heading#ai-b4:"}},
      {"hr and pre", "<hr><pre>  a &lt; b\n  c  </pre>",
       {"paragraph#ai-b1[separator]:────────────{}", "paragraph#ai-b2[code]:a < b\n  c{code}"}},
      {"br gives a line feed with marks", "<p><i>a<br>b</i></p>", {"paragraph#ai-b1:a\nb{italic}"}},
      {"links only for safe schemes",
       "<p><a href=\" https://x.org/a \">w</a> <a href=\"javascript:alert(1)\">j</a> <a href=\"#s2\">s</a> "
       "<a href=\"MAILTO:a@b.c\">m</a> <a href=\"data:text/html,x\">d</a></p>",
       {"paragraph#ai-b1:w{link href=https://x.org/a}| j {}|s{link href=#s2}| {}|m{link href=MAILTO:a@b.c}| d{}"}},
      {"marks in nesting order", "<p><a href=\"http://a\"><b><strong>x</strong></b></a></p>",
       {"paragraph#ai-b1:x{link href=http://a,bold}"}},
      {"wrapper closing tags do not end the content", "<p>a</p></main></body></html><p>b</p>",
       {"paragraph#ai-b1:a{}", "paragraph#ai-b2:b{}"}},
      {"comments give nothing", "<!-- nota --><p>a</p>", {"paragraph#ai-b1:a{}"}},
  };
  for (const Case& c : cases) {
    // Rows share one assertion, so the trace is what names the failing case; EXPECT lets the
    // remaining rows run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribeAll(c.html), c.want);
  }
}

TEST(AIHTML, BlockAttributes) {
  auto blocks = Blocks("<h3>t</h3><hr><pre>x</pre><blockquote>q</blockquote><ol><li>o</li></ol>");
  ASSERT_EQ(blocks.size(), 5u);
  // The meaning of level depends on the block type: 3 comes from h3 here, while the top-level list
  // item below has 0.
  EXPECT_EQ(blocks[0].level, 3);
  EXPECT_TRUE(blocks[0].attrs->keepWithNext);
  EXPECT_EQ(blocks[1].attrs->textAlign, "center");
  EXPECT_TRUE(blocks[2].attrs->keepTogether);
  EXPECT_EQ(blocks[3].attrs->indent, 1);
  EXPECT_TRUE(blocks[3].attrs->keepTogether);
  EXPECT_TRUE(blocks[4].ordered);
  EXPECT_EQ(blocks[4].level, 0);
}

// Numbering trace: "antes" takes 1, the header cells 2 and 3, the second row's cells 4 to 6, the
// table 7 and "después" 8. Neither the empty row nor the nested table uses up an id.
TEST(AIHTML, TableCellsThenTable) {
  auto blocks = Blocks(
      "<p>antes</p><table><tr><th>A</th><th colspan=\"2\">B</th></tr><tr></tr>"
      "<tr><td rowspan=\" 3 \">x <b>y</b></td><td colspan=\"1\">z<table><tr><td>n</td></tr></table></td>"
      "<td colspan=\"dos\">w</td></tr></table><p>después</p>");
  ASSERT_EQ(blocks.size(), 3u);
  const Block& t = blocks[1];
  EXPECT_EQ(t.type, "table");
  EXPECT_EQ(t.id, "ai-b7");  // after its five cells
  EXPECT_EQ(blocks[2].id, "ai-b8");
  EXPECT_TRUE(t.attrs->keepTogether);
  EXPECT_TRUE(t.attrs->avoidPageBreak);
  EXPECT_EQ(t.attrs->styleRole, "table");
  ASSERT_EQ(t.rows.size(), 2u);  // the empty row is dropped
  ASSERT_EQ(t.rows[0].cells.size(), 2u);
  // Header cells gain a bold mark although the source has no bold element.
  EXPECT_EQ(Describe(t.rows[0].cells[0].blocks[0]), "paragraph#ai-b2:A{bold}");
  EXPECT_EQ(t.rows[0].cells[1].colSpan, 2);
  const auto& row = t.rows[1].cells;
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(Describe(row[0].blocks[0]), "paragraph#ai-b4:x {}|y{bold}");
  EXPECT_EQ(row[0].rowSpan, 3);
  // Zero means no span was stored: both colspan 1 and the non-numeric "dos" lead to it, while the
  // padded rowspan " 3 " above is read as 3.
  EXPECT_EQ(row[1].colSpan, 0);
  EXPECT_EQ(Describe(row[1].blocks[0]), "paragraph#ai-b5:zn{}");  // nested table gives its text
  EXPECT_EQ(row[2].colSpan, 0);
}

// A dropped table takes no id: in the second case the paragraph after it is ai-b2. In the third,
// ai-b1 went to the cell of the first table.
TEST(AIHTML, TableWithoutRowsDropped) {
  struct Case {
    const char* html;
    const char* described;  // ids and types, in order
  } cases[] = {
      {"<table></table>", ""},
      {"<p>a</p><table><tr></tr><tbody></tbody></table><p>b</p>", "ai-b1:paragraph ai-b2:paragraph "},
      {"<table><tr><td>x</td></tr></table><table> </table>", "ai-b2:table "},
  };
  for (const auto& c : cases) {
    std::string described;
    for (const Block& b : Blocks(c.html)) described += b.id + ":" + b.type + " ";
    EXPECT_EQ(described, c.described) << c.html;
  }
}

TEST(AIHTML, DeepRepliesFailInsteadOfCrashing) {
  auto repeat = [](std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // Unclosed tags keep nesting, so these inputs go far beyond 512 levels through blocks, inline
  // elements and tables in turn.
  for (const std::string& html : {repeat("<div>", 10000), repeat("<span>", 40000), repeat("<table><tr><td>", 7000)}) {
    auto blocks = nativeBlocksFromAIHTML(html);
    // Fatal on purpose, since error() may be read only from a failed result.
    ASSERT_FALSE(blocks.has_value());
    EXPECT_EQ(blocks.error().Message(), "el HTML anida elementos a más de 512 niveles");
  }
  // An li start tag closes the li still open before it, so these 40000 items are siblings. The
  // limit is on depth, and a long flat list must still convert.
  auto items = nativeBlocksFromAIHTML("<ul>" + repeat("<li>x", 40000));
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(items->size(), 40000u);
}

// The prefix matches in any case and outer spaces are trimmed, but the id keeps its own case, as
// in "Hero Uno". "[[image:]]" yields a present, empty id, which differs from no placeholder at
// all.
TEST(AIHTML, PlaceholderIDs) {
  struct Case {
    std::string text;
    std::optional<std::string> id;
  } cases[] = {
      {"[[image:hero]]", "hero"},
      {"  [[IMAGE:  Hero Uno ]] ", "Hero Uno"},
      {"[[image:]]", ""},
      {"[[image:a]] extra", std::nullopt},
      {"texto [[image:a]]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Block b;
    b.type = "paragraph";
    // The bold mark shows that marks on the run do not prevent a match.
    b.content = {workdoc::TextRun{c.text, {Mark{"bold", {}}}, {}}};
    EXPECT_EQ(imagePlaceholderID(b), c.id);
  }
  // The joined text would read "[[image:a]]", but a placeholder split over two runs does not
  // count.
  Block two;
  two.type = "paragraph";
  two.content = {workdoc::TextRun{"[[image:", {}, {}}, workdoc::TextRun{"a]]", {}, {}}};
  EXPECT_EQ(imagePlaceholderID(two), std::nullopt);
}

// Covers a resolved id, an unresolved one, a repeated one and one inside a table cell, all in one
// pass.
TEST(AIHTML, MaterializePlaceholders) {
  auto blocks = Blocks(
      "<img data-nuvra-image=\"mapa\"><p>[[image:perdida]]</p><img alt=\"mapa\">"
      "<table><tr><td>[[image:mapa]]</td></tr></table>");
  ResolvedImage img;
  img.intent.id = "mapa";
  img.intent.placement = " Right ";
  img.assetId = "ai-mapa";
  img.asset.mime = "image/png";
  img.asset.storage = "embedded";
  img.asset.data = "AAAA";
  img.image.assetId = "ai-mapa";
  // No placeholder refers to this second image, so its asset must stay out of the result.
  ResolvedImage unused = img;
  unused.assetId = "ai-otra";
  auto out = materializeImagePlaceholders(blocks, {{"mapa", img}, {"otra", unused}});
  ASSERT_EQ(out.blocks.size(), 4u);
  EXPECT_EQ(out.blocks[0].type, "image");
  // The image block takes over the placeholder's id, so references to that block still hold.
  EXPECT_EQ(out.blocks[0].id, "ai-b1");
  // Comes from the placement " Right ", trimmed and lower-cased on the way.
  EXPECT_EQ(out.blocks[0].attrs->textAlign, "right");
  EXPECT_EQ(out.blocks[0].attrs->styleRole, "image");
  EXPECT_TRUE(out.blocks[0].attrs->keepTogether && out.blocks[0].attrs->avoidPageBreak);
  EXPECT_EQ(Describe(out.blocks[1]), "paragraph#ai-b2[image-fallback]:Imagen no disponible: perdida{italic}");
  EXPECT_EQ(out.blocks[2].type, "image");  // a second placeholder for the same intent
  EXPECT_EQ(out.blocks[3].rows[0].cells[0].blocks[0].content[0].text, "[[image:mapa]]");  // cells stay text
  // Two image blocks share one asset, stored under its asset id "ai-mapa" and not under the intent
  // id "mapa".
  ASSERT_EQ(out.assets.size(), 1u);
  EXPECT_TRUE(out.assets.contains("ai-mapa"));
}

TEST(AIHTML, SmallRules) {
  EXPECT_EQ(imageAlignment(" LEFT "), "left");
  EXPECT_EQ(imageAlignment("full"), "center");
  for (const char* ok : {"#abc", "#A1B2C3", "#a1b2c3d4", " #fff "}) EXPECT_TRUE(isSafePlanColor(ok)) << ok;
  for (const char* bad : {"red", "#12345", "#ggg", "abc", "#", "rgb(0,0,0)"}) EXPECT_FALSE(isSafePlanColor(bad)) << bad;
  // Property names match in any case. The later "blue" is rejected without erasing the earlier
  // "#111".
  EXPECT_EQ(safeTextStyle("COLOR: #111; background-color:#222 ; color:blue; font-weight:bold"),
            (std::map<std::string, std::string>{{"backgroundColor", "#222"}, {"color", "#111"}}));
  // Between two accepted values for the same property, the last one wins.
  EXPECT_EQ(safeTextStyle("color:#111;color:#222").at("color"), "#222");
}

}  // namespace
}  // namespace nuvra::ai::document
