/*
 * Estimates which page each block lands on, without laying out any text. paginateDocument takes
 * the printable area from the layout, then walks the blocks once, adding up heights guessed from
 * text length, font size and line height, and opens a new page when the next block would not fit.
 * Blocks are placed whole, so one taller than a page stays on a single page and is reported.
 * Issues are gathered during the same walk.
 */
#include "internal/ai/document/pagination.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "internal/ai/document/html_blocks.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {

using workdoc::Block;

namespace {

// Decimal text read whole; anything else (or a non-finite value) is 0 / false.
bool parseDecimal(std::string_view s, double& out) {
  // std::from_chars does not accept a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first unusable character and accepts "inf" and "nan", hence the end
  // and finiteness checks. On failure out keeps its old value.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

domain::PreflightIssue pageIssue(const char* code, const char* severity, const char* message, const Block& b,
                                 int page) {
  return domain::PreflightIssue{code, severity, message, b.id, page};
}

}  // namespace

// An unknown page size falls back to 612 by 792, and legal changes only the height. With the
// default margins of 72 that leaves 468 by 648.
PageGeometry pageGeometry(const workdoc::DocumentLayout& layout) {
  double w = 612, h = 792;
  if (layout.pageSize == "a4") {
    w = 595.28;
    h = 841.89;
  } else if (layout.pageSize == "legal") {
    h = 1008;
  }
  // Swapped before margins are subtracted, so left and right margins apply to the turned page.
  if (layout.orientation == "landscape") std::swap(w, h);
  double top, right, bottom, left;
  // Explicit margins win over the preset.
  if (layout.margins) {
    top = layout.margins->top;
    right = layout.margins->right;
    bottom = layout.margins->bottom;
    left = layout.margins->left;
  } else if (layout.marginPreset == "wide") {
    left = right = 120;
    top = bottom = 96;
  } else if (layout.marginPreset == "narrow") {
    left = right = 42;
    top = bottom = 36;
  } else if (layout.marginPreset == "moderate") {
    left = right = 58;
    top = bottom = 72;
  } else {
    left = right = top = bottom = 72;
  }
  return {w - left - right, h - top - bottom};
}

// Units are dropped without conversion: "12pt" and "12px" both give 12. Unreadable text gives 0,
// which blockFontSize treats as not set.
double parseStyleNumber(std::string_view text) {
  std::string s = text::ToLower(text::TrimSpace(text));
  std::string_view v = s;
  if (v.ends_with("pt")) v.remove_suffix(2);
  if (v.ends_with("px")) v.remove_suffix(2);
  double out = 0;
  return parseDecimal(v, out) ? out : 0;
}

// The block's own size comes first, then the first positive size found on a run, which stands for
// the whole block even if later runs differ.
double blockFontSize(double fallback, const Block& block) {
  if (double v = parseStyleNumber(text::TrimSpace(block.attrs->fontSize)); v > 0) return v;
  for (const auto& run : block.content)
    for (const auto& m : run.marks) {
      if (m.type != "textStyle") continue;
      auto it = m.attrs.find("fontSize");
      if (it == m.attrs.end()) continue;
      if (double v = parseStyleNumber(it->second); v > 0) return v;
    }
  return fallback;
}

// A plain multiplier of the font size: "1.5" is used, while "18pt" does not parse and gives the
// fallback.
double blockLineHeight(double fallback, const Block& block) {
  double v = 0;
  if (parseDecimal(text::TrimSpace(block.attrs->lineHeight), v) && v > 0) return v;
  return fallback;
}

// For example, 200 characters at width 468 and size 11 give about 81.8 per line, so 3 lines; at
// line height 1.45 that is 47.85.
double estimatedTextHeight(std::string_view text, double width, double size, double lineHeight) {
  double perLine = width > 0 ? std::max(18.0, width / (0.52 * size)) : 450;
  double chars = static_cast<double>(text::RuneCount(text::TrimSpace(text)));
  // A hair of tolerance so an exact fit is not pushed to one more line by rounding.
  double lines = std::ceil(chars / perLine - 1e-9);
  // Empty text still takes up one line.
  return std::max(1.0, lines) * size * lineHeight;
}

double estimatedBlockHeight(double width, const Block& b) {
  double s = b.attrs->spacingBefore + b.attrs->spacingAfter;
  if (b.type == "image") {
    // Without a usable height the image counts as 220, and its caption is not added.
    if (!b.image || !b.image->size || b.image->size->heightPt <= 0) return 220 + s;
    double h = b.image->size->heightPt;
    if (b.image->caption && !text::IsBlank(b.image->caption->text)) h += 24;
    return h + 12 + s;
  }
  // Depends on the row count alone: two rows give 86, and the minimum of 36 applies only to a
  // table without rows.
  if (b.type == "table") return std::max(36.0, 18.0 + 34.0 * static_cast<double>(b.rows.size())) + s;
  std::string t = blockText(b);
  if (b.type == "heading")
    return estimatedTextHeight(t, width, blockFontSize(18, b), blockLineHeight(1.3, b)) + 18 + s;
  if (b.type == "listItem")
    return estimatedTextHeight(t, width - 20, blockFontSize(11, b), blockLineHeight(1.45, b)) + 6 + s;
  return estimatedTextHeight(t, width, blockFontSize(11, b), blockLineHeight(1.45, b)) + 12 + s;
}

PageFlow paginateDocument(const workdoc::NativeDocument& doc) {
  PageFlow flow;
  PageGeometry g = pageGeometry(doc.layout);
  const double printable = g.printableHeight;
  int page = 1;
  double used = 0;
  const auto& blocks = doc.blocks;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    if (b.type == "pageBreak") {
      // The break belongs to the page it ends, so two in a row leave an empty page between them.
      flow.pageByBlock[b.id] = page;
      ++page;
      used = 0;
      continue;
    }
    double h = estimatedBlockHeight(g.contentWidth, b);
    if ((b.type == "heading" || b.attrs->keepWithNext) && i + 1 < blocks.size() && blocks[i + 1].type != "pageBreak") {
      double next = estimatedBlockHeight(g.contentWidth, blocks[i + 1]);
      // The following block counts for at most 34% of the page, about 220 of 648, so a long one
      // does not force a move by its full height. The used > 0 test avoids leaving a blank page
      // behind.
      if (used > 0 && used + h + std::min(next, 0.34 * printable) > printable) {
        ++page;
        used = 0;
      }
    }
    // Compared with a full page, because moving such a block to a fresh page would not help.
    if (h > printable)
      flow.issues.push_back(
          pageIssue("block_overflow", "error", "El bloque es más alto que el área imprimible de una página.", b, page));
    if (b.type == "heading" && used + h > printable - 40)
      flow.issues.push_back(pageIssue("heading_orphan", "warning",
                                      "El título puede quedar aislado al final de la página.", b, page));
    if (b.type == "image" && b.image) {
      std::string alt(text::TrimSpace(b.image->alt));
      bool decorative = false;
      if (b.image->accessibility) {
        // The accessibility record replaces the plain alt text, even when its own is empty.
        alt = std::string(text::TrimSpace(b.image->accessibility->alt));
        decorative = b.image->accessibility->decorative;
      }
      if (alt.empty() && !decorative)
        flow.issues.push_back(
            pageIssue("image_missing_alt", "warning", "La imagen no tiene texto alternativo.", b, page));
      // One short side is enough: 1200 by 300 is reported. Images without positive pixel sizes are
      // skipped.
      if (b.image->size && b.image->size->originalWidthPx > 0 && b.image->size->originalHeightPx > 0 &&
          (b.image->size->originalWidthPx < 640 || b.image->size->originalHeightPx < 360))
        flow.issues.push_back(pageIssue("image_low_resolution", "warning",
                                        "La imagen puede verse pixelada en impresión.", b, page));
    }
    // An exact fit stays on the page, and so does any block that starts an empty one.
    if (used > 0 && used + h > printable) {
      ++page;
      used = 0;
    }
    // Recorded after the possible moves above, so the map holds the final page.
    flow.pageByBlock[b.id] = page;
    used += h;
    if (b.type == "heading" && i + 1 == blocks.size())
      flow.issues.push_back(pageIssue("heading_without_body", "warning",
                                      "El documento termina con un título sin contenido.", b, page));
  }
  // An empty document has one page, and a trailing page break adds an empty last page to the
  // count.
  flow.pageCount = std::max(1, page);
  return flow;
}

}  // namespace nuvra::ai::document
