/*
 * Converts the assistant's HTML into the document's flat list of blocks and later puts resolved
 * images in place. nativeBlocksFromAIHTML parses a fragment with Gumbo and walks the tree: known
 * block elements become blocks, other wrappers are looked through, and nested inline markup is
 * flattened into text runs with marks. One counter passed by reference through the walk gives
 * blocks their ids. An image first becomes a placeholder paragraph, which
 * materializeImagePlaceholders swaps for an image block or a fallback text. Colours, links and
 * roles are checked against fixed rules on the way in.
 */
#include "internal/ai/document/html_blocks.h"

#include <cctype>
#include <charconv>
#include <memory>

#include <gumbo.h>

#include <fmt/format.h>

#include "internal/websearch/html_tree.h"
#include "nuvra-shared/base/html_parse.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {

using workdoc::Block;
using workdoc::Mark;
using workdoc::TableCell;
using workdoc::TableRow;
using workdoc::TextRun;

namespace {

namespace html = websearch::html;

// imagePlaceholderBlock writes this prefix, the id and a closing "]]", as in "[[image:ok-map]]",
// and imagePlaceholderID reads them back, so the two must change together.
constexpr std::string_view kPlaceholderPrefix = "[[image:";

// Reads the element member of Gumbo's node union, so n must be an element; callers test that
// first.
const GumboVector& childrenOf(const GumboNode* n) { return n->v.element.children; }
const GumboNode* childAt(const GumboNode* n, unsigned i) {
  return static_cast<const GumboNode*>(childrenOf(n).data[i]);
}

// The first attribute named `name` (any letter case), trimmed; empty if none.
std::string htmlAttribute(const GumboNode* n, std::string_view name) {
  const GumboVector& attrs = n->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (text::EqualFold(a->name, name)) return std::string(text::TrimSpace(a->value));
  }
  return {};
}

bool hasMark(const std::vector<Mark>& marks, std::string_view type) {
  for (const Mark& m : marks)
    if (m.type == type) return true;
  return false;
}

void addMark(std::vector<Mark>& marks, std::string type, std::map<std::string, std::string> attrs = {}) {
  // The outer mark of a type stays: an em inside a blockquote adds no second italic.
  if (hasMark(marks, type)) return;
  marks.push_back(Mark{std::move(type), std::move(attrs)});
}

// A textStyle joins the one already in force, later keys winning.
void mergeTextStyle(std::vector<Mark>& marks, const std::map<std::string, std::string>& style) {
  if (style.empty()) return;
  for (Mark& m : marks) {
    if (m.type != "textStyle") continue;
    // An outer color and an inner backgroundColor end up in one mark with both; an inner color
    // replaces the outer one.
    for (const auto& [k, v] : style) m.attrs[k] = v;
    return;
  }
  marks.push_back(Mark{"textStyle", style});
}

// The element's own style attribute as a textStyle mark.
std::vector<Mark> inlineNodeMarks(const GumboNode* n, std::vector<Mark> marks) {
  mergeTextStyle(marks, safeTextStyle(htmlAttribute(n, "style")));
  return marks;
}

// Elements not listed add no mark, but collectInlineRuns still descends into them, so their text
// is kept.
void addInlineElementMarks(const GumboNode* n, std::vector<Mark>& marks) {
  switch (n->v.element.tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
      addMark(marks, "bold");
      break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
      addMark(marks, "italic");
      break;
    case GUMBO_TAG_U:
      addMark(marks, "underline");
      break;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
      addMark(marks, "strike");
      break;
    case GUMBO_TAG_CODE:
      addMark(marks, "code");
      break;
    case GUMBO_TAG_A: {
      std::string href = htmlAttribute(n, "href");
      // A link whose address is refused keeps its text and just loses the mark.
      if (!href.empty() && isSafeLinkHref(href)) addMark(marks, "link", {{"href", href}});
      break;
    }
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_MARK:
      mergeTextStyle(marks, safeTextStyle(htmlAttribute(n, "style")));
      break;
    default:
      break;
  }
}

void collectInlineRuns(const GumboNode* n, const std::vector<Mark>& marks, std::vector<TextRun>& out) {
  for (unsigned i = 0; i < childrenOf(n).length; ++i) {
    const GumboNode* c = childAt(n, i);
    if (html::IsText(c)) {
      std::string_view t = c->v.text.text;
      // Not trimmed, because the spaces at run edges separate words.
      if (!t.empty()) out.push_back(TextRun{std::string(t), marks, {}});
    } else if (html::IsElement(c)) {
      if (c->v.element.tag == GUMBO_TAG_BR) {
        out.push_back(TextRun{"\n", marks, {}});
        continue;
      }
      // A copy per child, so marks opened in it do not leak to its siblings.
      std::vector<Mark> own = marks;
      addInlineElementMarks(c, own);
      collectInlineRuns(c, own, out);
    }
  }
}

// Joins neighbours with equal marks: "a", a br and "b" under the same marks become a single run of
// three characters. This also lets a placeholder typed as plain text arrive as one run, which
// imagePlaceholderID requires.
std::vector<TextRun> mergeAdjacentRuns(std::vector<TextRun> runs) {
  std::vector<TextRun> out;
  out.reserve(runs.size());
  for (TextRun& r : runs) {
    if (r.text.empty()) continue;
    if (!out.empty() && out.back().marks == r.marks) {
      out.back().text += r.text;
      continue;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TextRun> inlineRuns(const GumboNode* n, const std::vector<Mark>& marks) {
  std::vector<TextRun> runs;
  collectInlineRuns(n, marks, runs);
  return mergeAdjacentRuns(std::move(runs));
}

// Returns the current number and then advances: at 1 it gives "ai-b1" and leaves 2 for the next
// block.
std::string nextID(int& counter) { return fmt::format("ai-b{}", counter++); }

Block newTextBlock(int& counter, std::string type, int64_t level, std::vector<TextRun> runs) {
  Block b;
  b.id = nextID(counter);
  b.type = std::move(type);
  b.level = level;
  b.content = std::move(runs);
  return b;
}

Block imagePlaceholderBlock(int& counter, std::string_view id) {
  std::vector<TextRun> runs{TextRun{std::string(kPlaceholderPrefix) + std::string(id) + "]]", {}, {}}};
  return newTextBlock(counter, "paragraph", 0, std::move(runs));
}

// Whole number with an optional sign; anything else reads as 0.
int64_t parseWholeNumber(std::string_view s) {
  s = text::TrimSpace(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Stopping short of the end is refused too: "2px" gives 0, as does a number too large for 64
  // bits.
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

TableRow tableRowFromHTML(const GumboNode* tr, int& counter) {
  TableRow row;
  for (unsigned i = 0; i < childrenOf(tr).length; ++i) {
    const GumboNode* c = childAt(tr, i);
    if (!html::IsElement(c)) continue;
    GumboTag tag = c->v.element.tag;
    if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH) continue;
    std::vector<TextRun> runs = inlineRuns(c, {});
    if (tag == GUMBO_TAG_TH)
      for (TextRun& r : runs) addMark(r.marks.edit(), "bold");
    TableCell cell;
    cell.blocks.push_back(newTextBlock(counter, "paragraph", 0, std::move(runs)));
    // Spans below 2, and values that cannot be read, are left unset.
    if (int64_t span = parseWholeNumber(htmlAttribute(c, "colspan")); span >= 2) cell.colSpan = span;
    if (int64_t span = parseWholeNumber(htmlAttribute(c, "rowspan")); span >= 2) cell.rowSpan = span;
    row.cells.push_back(std::move(cell));
  }
  return row;
}

// Every tr under the table, in document order, never looking inside a row.
void collectTableRows(const GumboNode* n, int& counter, std::vector<TableRow>& rows) {
  for (unsigned i = 0; i < childrenOf(n).length; ++i) {
    const GumboNode* c = childAt(n, i);
    if (!html::IsElement(c)) continue;
    if (c->v.element.tag == GUMBO_TAG_TR) {
      TableRow row = tableRowFromHTML(c, counter);
      // A row without td or th is dropped, and as it created no cell paragraph it used up no ids.
      if (!row.cells.empty()) rows.push_back(std::move(row));
      continue;
    }
    collectTableRows(c, counter, rows);
  }
}

Block nativeTableFromHTML(const GumboNode* n, int& counter) {
  std::vector<TableRow> rows;
  collectTableRows(n, counter, rows);
  Block b;
  // Taken after the rows are collected, so cells get the lower numbers: a table with two cells at
  // the start has ai-b1 and ai-b2 inside and is itself ai-b3.
  b.id = nextID(counter);
  b.type = "table";
  b.rows = std::move(rows);
  b.attrs.edit().keepTogether = true;
  b.attrs.edit().avoidPageBreak = true;
  b.attrs.edit().styleRole = "table";
  return b;
}

void nativeBlocksFromHTMLNode(const GumboNode* n, int& counter, std::vector<Block>& out);

void childBlocks(const GumboNode* n, int& counter, std::vector<Block>& out) {
  for (unsigned i = 0; i < childrenOf(n).length; ++i) nativeBlocksFromHTMLNode(childAt(n, i), counter, out);
}

// Appends zero or more blocks for one node, in document order. Text directly in a wrapper becomes
// a paragraph of its own without marks, and whitespace between tags yields nothing.
void nativeBlocksFromHTMLNode(const GumboNode* n, int& counter, std::vector<Block>& out) {
  if (html::IsText(n)) {
    std::string_view t = text::TrimSpace(n->v.text.text);
    if (t.empty()) return;
    out.push_back(newTextBlock(counter, "paragraph", 0, {TextRun{std::string(t), {}, {}}}));
    return;
  }
  if (!html::IsElement(n)) return;
  GumboTag tag = n->v.element.tag;
  switch (tag) {
    case GUMBO_TAG_P: {
      Block b = newTextBlock(counter, "paragraph", 0, inlineRuns(n, inlineNodeMarks(n, {})));
      b.attrs.edit().styleRole = safeDocumentRole(htmlAttribute(n, "data-nuvra-role"));
      out.push_back(std::move(b));
      return;
    }
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: {
      // Relies on Gumbo listing H1 to H6 consecutively: for H3 the difference is 2 and the level
      // 3.
      Block b = newTextBlock(counter, "heading", 1 + (tag - GUMBO_TAG_H1), inlineRuns(n, inlineNodeMarks(n, {})));
      b.attrs.edit().keepWithNext = true;
      out.push_back(std::move(b));
      return;
    }
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
      // The list itself leaves no block; whether it was numbered survives only in each item's
      // ordered flag.
      for (unsigned i = 0; i < childrenOf(n).length; ++i) {
        const GumboNode* li = childAt(n, i);
        if (!html::IsElement(li) || li->v.element.tag != GUMBO_TAG_LI) continue;
        Block b = newTextBlock(counter, "listItem", 0, inlineRuns(li, inlineNodeMarks(li, {})));
        b.ordered = tag == GUMBO_TAG_OL;
        out.push_back(std::move(b));
      }
      return;
    case GUMBO_TAG_HR: {
      Block b = newTextBlock(counter, "paragraph", 0, {TextRun{"────────────", {}, {}}});
      b.attrs.edit().textAlign = "center";
      b.attrs.edit().styleRole = "separator";
      out.push_back(std::move(b));
      return;
    }
    case GUMBO_TAG_DIV:
      // The trimmed value is compared exactly; a div with any other value is looked through like a
      // plain wrapper.
      if (htmlAttribute(n, "data-page-break") == "true") {
        Block b;
        b.id = nextID(counter);
        b.type = "pageBreak";
        out.push_back(std::move(b));
        return;
      }
      childBlocks(n, counter, out);
      return;
    case GUMBO_TAG_IMG: {
      std::string id = htmlAttribute(n, "data-nuvra-image");
      if (id.empty()) id = htmlAttribute(n, "alt");
      out.push_back(imagePlaceholderBlock(counter, id));
      return;
    }
    case GUMBO_TAG_PRE: {
      // Only the text is taken: marks from elements inside the pre are lost and a single code mark
      // covers all of it.
      std::string code(text::TrimSpace(html::TextContent(n)));
      Block b = newTextBlock(counter, "paragraph", 0, {TextRun{std::move(code), {Mark{"code", {}}}, {}}});
      b.attrs.edit().styleRole = "code";
      b.attrs.edit().keepTogether = true;
      out.push_back(std::move(b));
      return;
    }
    case GUMBO_TAG_TABLE: {
      // A table without cells says nothing and would fail the document's
      // validation; models write an empty one now and then.
      Block table = nativeTableFromHTML(n, counter);
      // Gives the table's id back. One step is enough because a table without rows has created no
      // cell paragraphs, so no gap is left in the numbering.
      if (table.rows.empty()) --counter;
      else out.push_back(std::move(table));
      return;
    }
    case GUMBO_TAG_BLOCKQUOTE: {
      Block b = newTextBlock(counter, "paragraph", 0, inlineRuns(n, inlineNodeMarks(n, {Mark{"italic", {}}})));
      std::string role = safeDocumentRole(htmlAttribute(n, "data-nuvra-role"));
      b.attrs.edit().styleRole = role.empty() ? "pull-quote" : role;
      b.attrs.edit().indent = 1;
      b.attrs.edit().keepTogether = true;
      out.push_back(std::move(b));
      return;
    }
    default:
      childBlocks(n, counter, out);
      return;
  }
}

// Drops blank paragraphs only; blank headings and list items stay. Ids are not renumbered, so a
// blank p before a filled one leaves ai-b2 as the first id.
std::vector<Block> compactNativeBlocks(std::vector<Block> blocks) {
  std::vector<Block> out;
  out.reserve(blocks.size());
  for (Block& b : blocks) {
    if (b.type == "paragraph" && text::IsBlank(blockText(b))) continue;
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace

std::string blockText(const Block& block) {
  if (block.content.size() == 1) return block.content.front().text;
  std::string out;
  for (const TextRun& r : block.content) out += r.text;
  return out;
}

bool isSafePlanColor(std::string_view s) {
  s = text::TrimSpace(s);
  // Checked before front(), which an empty view does not allow. The lengths fit #rgb, #rrggbb and
  // #rrggbbaa; the five-character #rgba is refused.
  if (s.size() != 4 && s.size() != 7 && s.size() != 9) return false;
  if (s.front() != '#') return false;
  // The cast matters because std::isxdigit is undefined for negative char values.
  for (char c : s.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Roles set by the code itself, such as "code", "separator" and "image-fallback", are not in the
// list, so content cannot ask for them.
std::string safeDocumentRole(std::string_view s) {
  static const char* const kRoles[] = {"prose",     "quote",     "table",      "figure",    "callout",
                                       "process",   "summary",   "key-stat",   "comparison", "pull-quote",
                                       "references", "recommendation"};
  std::string role = text::ToLower(text::TrimSpace(s));
  for (const char* r : kRoles)
    if (role == r) return role;
  return {};
}

// Keeps only two properties and only hex colours: "color: #FFF; background-color: red" gives just
// color #FFF. When a property is repeated, the last accepted value stays.
std::map<std::string, std::string> safeTextStyle(std::string_view style) {
  std::map<std::string, std::string> out;
  for (std::string_view part : text::Split(style, ";")) {
    size_t colon = part.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = text::ToLower(text::TrimSpace(part.substr(0, colon)));
    std::string_view value = text::TrimSpace(part.substr(colon + 1));
    if (!isSafePlanColor(value)) continue;
    if (name == "color") out["color"] = std::string(value);
    else if (name == "background-color") out["backgroundColor"] = std::string(value);
  }
  return out;
}

bool isSafeLinkHref(std::string_view href) {
  // Relative addresses and other schemes fail the test; the listed schemes match in any letter
  // case.
  href = text::TrimSpace(href);
  auto startsFold = [&](std::string_view p) { return href.size() >= p.size() && text::EqualFold(href.substr(0, p.size()), p); };
  return startsFold("http://") || startsFold("https://") || startsFold("mailto:") || href.starts_with("#");
}

Result<std::vector<Block>> nativeBlocksFromAIHTML(std::string_view html) {
  // A fragment in a body context: stray closing tags of the wrapper (main,
  // body, html) cannot end the content early.
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  NUVRA_TRY(::nuvra::html::GumboTree parsed, ::nuvra::html::Parse(html, options));
  const GumboNode* root = parsed->root;
  if (root == nullptr || !html::IsElement(root)) return Failf("HTML root not found");
  // Restarts for each call, so ids are unique within one converted content only.
  int counter = 1;
  std::vector<Block> blocks;
  childBlocks(root, counter, blocks);
  return compactNativeBlocks(std::move(blocks));
}

std::optional<std::string> imagePlaceholderID(const Block& block) {
  if (block.type != "paragraph" || block.content.size() != 1) return std::nullopt;
  std::string_view t = text::TrimSpace(block.content.front().text);
  // The prefix has 8 characters, so at least 10 are needed. This keeps the prefix and "]]" from
  // overlapping and the subtraction in the return from wrapping below zero.
  if (t.size() < kPlaceholderPrefix.size() + 2) return std::nullopt;
  if (!text::EqualFold(t.substr(0, kPlaceholderPrefix.size()), kPlaceholderPrefix)) return std::nullopt;
  if (!t.ends_with("]]")) return std::nullopt;
  // For "[[image: ok-map ]]" 18 - 8 - 2 leaves 8 characters, trimmed to "ok-map".
  return std::string(text::TrimSpace(t.substr(kPlaceholderPrefix.size(), t.size() - kPlaceholderPrefix.size() - 2)));
}

std::string imageAlignment(std::string_view placement) {
  std::string p = text::ToLower(text::TrimSpace(placement));
  if (p == "left" || p == "right") return p;
  return "center";
}

MaterializedBlocks materializeImagePlaceholders(std::vector<Block> blocks,
                                                const std::map<std::string, ResolvedImage>& resolved) {
  MaterializedBlocks out;
  out.blocks.reserve(blocks.size());
  for (Block& b : blocks) {
    std::optional<std::string> id = imagePlaceholderID(b);
    if (!id) {
      out.blocks.push_back(std::move(b));
      continue;
    }
    auto it = resolved.find(*id);
    // The paragraph keeps its id and place; only its text and role are replaced, so the reader
    // sees which image is absent.
    if (it == resolved.end()) {
      b.content = {TextRun{"Imagen no disponible: " + *id, {Mark{"italic", {}}}, {}}};
      b.attrs.edit().styleRole = "image-fallback";
      out.blocks.push_back(std::move(b));
      continue;
    }
    const ResolvedImage& img = it->second;
    Block ib;
    // Takes over the placeholder's id, so the swap neither repeats nor shifts any number.
    ib.id = b.id;
    ib.type = "image";
    ib.image = img.image;
    ib.attrs.edit().textAlign = imageAlignment(img.intent.placement);
    ib.attrs.edit().styleRole = "image";
    ib.attrs.edit().keepTogether = true;
    ib.attrs.edit().avoidPageBreak = true;
    // Keyed by asset id, so an image placed twice yields two blocks that share one asset.
    out.assets[img.assetId] = img.asset;
    out.blocks.push_back(std::move(ib));
  }
  return out;
}

}  // namespace nuvra::ai::document
