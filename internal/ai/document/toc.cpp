/*
 * Builds a numbered table of contents for a block list and fills in its page numbers.
 * buildSemanticTableOfContents drives the work: it drops an existing table, collects the eligible
 * headings, makes one entry for each, and inserts the table before the first heading that is not
 * on the cover. The joined list is then paginated, and the resulting pages are written back into
 * the entries. Page numbers have to come last because the table itself takes up space and pushes
 * the headings down.
 */
#include "internal/ai/document/toc.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/ai/document/html_blocks.h"
#include "internal/ai/document/pagination.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {

using workdoc::Block;
using workdoc::Mark;
using workdoc::TextRun;

namespace {

// Compares the normalized text as a whole, so a heading such as "Índice de figuras" does not
// match.
bool isTOCTitle(std::string_view text) {
  std::string t = normalizeSectionText(text);
  return t == "indice" || t == "índice" || t == "tabla de contenido" || t == "tabla de contenidos";
}

Mark textStyle(const std::string& color, const std::string& font, const std::string& size) {
  return Mark{"textStyle", {{"color", color}, {"fontFamily", font}, {"fontSize", size}}};
}

// n counts dots, not bytes: the middle dot takes two bytes in UTF-8, hence the doubled reserve.
std::string repeatDots(size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) out += "·";
  return out;
}

}  // namespace

// Greedy from the largest value down; the subtractive pairs sit in the table, so 1994 gives M, CM,
// XC, IV. Zero or a negative number gives an empty string, which is why formatTOCPageNumber raises
// the page to 1 first.
std::string romanPageNumber(int n) {
  static const std::pair<int, const char*> kPairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                       {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                       {5, "V"},    {4, "IV"},   {1, "I"}};
  std::string out;
  for (const auto& [v, s] : kPairs)
    while (n >= v) {
      out += s;
      n -= v;
    }
  return out;
}

std::string formatTOCPageNumber(int page, std::string_view format) {
  if (page < 2) page = 1;
  if (format == "upperRoman") return romanPageNumber(page);
  if (format == "lowerRoman") return text::ToLower(romanPageNumber(page));
  // Unknown and empty formats end up here as decimal.
  return std::to_string(page);
}

std::vector<Block> removeGeneratedTableOfContents(std::vector<Block> blocks) {
  std::vector<Block> out;
  out.reserve(blocks.size());
  bool skipping = false;
  for (Block& b : blocks) {
    // Tested before the end of a skip, so a second contents title met while skipping is dropped as
    // well instead of ending the skip.
    if (b.type == "heading" && isTOCTitle(blockText(b))) {
      skipping = true;
      continue;
    }
    // The break or heading that ends the skip is itself kept. If neither follows, the skip runs to
    // the end of the list.
    if (skipping && (b.type == "pageBreak" || b.type == "heading")) skipping = false;
    if (skipping) continue;
    out.push_back(std::move(b));
  }
  return tidyPageBreaks(std::move(out));
}

// A heading with no text still qualifies; only level, role and a contents title rule one out.
bool isTableOfContentsTarget(int deepest, const Block& b) {
  return b.type == "heading" && b.level >= 1 && b.level <= deepest && b.attrs->styleRole != "cover" &&
         b.attrs->styleRole != "toc" && !isTOCTitle(blockText(b));
}

std::vector<tocTarget> tableOfContentsTargets(const std::vector<Block>& blocks, int deepest) {
  if (deepest < 1) deepest = 3;
  int smallest = 0;
  // The shallowest eligible level becomes depth 0, so a document whose top headings are h2 is
  // still numbered 1, 2, 3.
  for (const Block& b : blocks)
    if (isTableOfContentsTarget(deepest, b)) smallest = smallest == 0 ? static_cast<int>(b.level) : std::min<int>(smallest, b.level);
  std::vector<tocTarget> out;
  if (smallest == 0) return out;
  std::vector<int> counters(static_cast<size_t>(deepest) + 1, 0);
  int depth = 0;
  for (const Block& b : blocks) {
    if (!isTableOfContentsTarget(deepest, b)) continue;
    // An entry goes at most one step deeper than the one before: after an h2 at depth 0, an h4
    // lands at depth 1, not 2. The result stays below deepest, so it is a valid index into
    // counters.
    depth = std::max(0, std::min(depth + 1, static_cast<int>(b.level) - smallest));
    counters[static_cast<size_t>(depth)]++;
    // Deeper counters restart, so the first child after "2" is "2.1" whatever came under "1".
    for (size_t d = static_cast<size_t>(depth) + 1; d < counters.size(); ++d) counters[d] = 0;
    std::vector<std::string> parts;
    // A level that has had no heading yet counts as 1: h2, h3, h1 gives "1.1", "1.1.1", "1".
    for (int d = 0; d <= depth; ++d) parts.push_back(std::to_string(std::max(1, counters[static_cast<size_t>(d)])));
    out.push_back(tocTarget{b.id, std::string(text::TrimSpace(blockText(b))), depth, text::Join(parts, ".")});
  }
  return out;
}

Block tableOfContentsEntry(int entry, const std::string& headingID, const std::string& title, int depth,
                           const std::string& number, int page, const editorialTheme& theme) {
  std::string size = depth == 0 ? "12pt" : "11pt";
  Block b;
  b.id = fmt::format("ai-toc-entry-{}", entry);
  b.type = "paragraph";
  b.attrs.edit().indent = depth;
  b.attrs.edit().styleRole = "toc-entry";
  b.attrs.edit().spacingAfter = 5;
  b.attrs.edit().keepTogether = true;
  b.attrs.edit().avoidPageBreak = true;
  b.attrs.edit().tocTargetId = headingID;
  b.attrs.edit().tocLevel = depth;
  b.attrs.edit().tocPageNumber = page;
  size_t n = text::RuneCount(text::TrimSpace(number + " " + title));
  // Number, space and title plus dots fill 62 code points, with at least 12 dots: 42 code points
  // leave 20. The subtraction is signed because a title longer than 62 would wrap around in
  // size_t.
  size_t dots = std::max<ptrdiff_t>(12, 62 - static_cast<ptrdiff_t>(n));
  // The page number must stay the last run, since buildSemanticTableOfContents rewrites
  // content.back() after pagination.
  b.content = {
      TextRun{number + "  ", {Mark{"bold", {}}, textStyle(theme.secondary, theme.font, size)}, {}},
      TextRun{title + "  ", {textStyle(theme.secondary, theme.font, size)}, {}},
      TextRun{repeatDots(dots) + "  ", {textStyle("#94A3B8", "Arial", "10pt")}, {}},
      TextRun{formatTOCPageNumber(page, "decimal"), {Mark{"bold", {}}, textStyle(theme.accent, theme.font, size)}, {}},
  };
  return b;
}

std::vector<Block> buildSemanticTableOfContents(std::vector<Block> blocks, const documentProfile& profile,
                                                const editorialTheme& theme, const workdoc::DocumentLayout& layout) {
  if (!profile.includeTOC) return blocks;
  blocks = removeGeneratedTableOfContents(std::move(blocks));
  std::vector<tocTarget> targets = tableOfContentsTargets(blocks, profile.tocMaxLevel);
  // Without targets the list comes back with no new table, but an old one has already been
  // removed.
  if (targets.empty()) return blocks;

  std::vector<Block> toc;
  Block heading;
  heading.id = "ai-toc-heading";
  heading.type = "heading";
  heading.level = 1;
  heading.attrs.edit().styleRole = "toc";
  heading.attrs.edit().spacingAfter = 20;
  heading.attrs.edit().keepWithNext = true;
  heading.content = {TextRun{"Índice", {Mark{"textStyle", {{"fontSize", "28pt"}, {"color", theme.accent}, {"fontFamily", theme.font}}}}, {}}};
  toc.push_back(std::move(heading));
  for (size_t i = 0; i < targets.size(); ++i) {
    const tocTarget& t = targets[i];
    // Page 0 stands in until pagination; the text shows "1" meanwhile.
    toc.push_back(tableOfContentsEntry(static_cast<int>(i) + 1, t.blockId, t.title, t.level, t.number, 0, theme));
  }
  Block end;
  end.id = "ai-toc-end";
  end.type = "pageBreak";
  toc.push_back(std::move(end));

  // targets is not empty, so a heading without the cover role exists and the search stops before
  // the end.
  size_t place = 0;
  while (place < blocks.size() && !(blocks[place].type == "heading" && blocks[place].attrs->styleRole != "cover"))
    ++place;
  std::vector<Block> joined;
  joined.reserve(blocks.size() + toc.size() + 1);
  for (size_t i = 0; i < place; ++i) joined.push_back(std::move(blocks[i]));
  // With nothing ahead of the table, a leading break is not needed.
  if (place > 0) {
    Block start;
    start.id = "ai-toc-start";
    start.type = "pageBreak";
    joined.push_back(std::move(start));
  }
  for (Block& b : toc) joined.push_back(std::move(b));
  for (size_t i = place; i < blocks.size(); ++i) joined.push_back(std::move(blocks[i]));
  // Tidied before pagination, so pages are measured on the same block list that is returned.
  joined = tidyPageBreaks(std::move(joined));

  workdoc::NativeDocument scratch;
  scratch.metadata.title = "Índice";
  scratch.layout = layout;
  scratch.blocks = std::move(joined);
  PageFlow flow = paginateDocument(scratch);
  // Turns a physical page into a printed one: with a start of 5 the offset is 4, and page 3 prints
  // as 7.
  int64_t offset = std::clamp<int64_t>(layout.pageNumberStart, 1, 1'000'000) - 1;
  for (Block& b : scratch.blocks) {
    if (b.attrs->styleRole != "toc-entry" || b.attrs->tocTargetId.empty()) continue;
    auto it = flow.pageByBlock.find(b.attrs->tocTargetId);
    // An entry whose heading has no page keeps the placeholder.
    if (it == flow.pageByBlock.end() || it->second <= 0) continue;
    int page = static_cast<int>(it->second + offset);
    b.attrs.edit().tocPageNumber = page;
    if (!b.content.empty()) b.content.back().text = formatTOCPageNumber(page, layout.pageNumberFormat);
  }
  return std::move(scratch.blocks);
}

}  // namespace nuvra::ai::document
