// Tables of native documents: grid, borders, row properties, spans and shading.
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/export_native_internal.h"

namespace nuvra::docx::internal {

std::vector<int64_t> nativeTableGridWidths(size_t columns, const workdoc::Block& b) {
  const auto n = static_cast<int64_t>(columns);
  std::vector<int64_t> widths(columns, 0);
  int64_t sum = 0;
  const auto& given = b.attrs->columnWidths;
  // Only the proportions matter; the cap keeps the running sums inside int64.
  constexpr int64_t kMaxWidth = 1'000'000'000;
  for (size_t i = 0; i < columns && i < given.size(); ++i) {
    if (given[i] && *given[i] > 0) {
      widths[i] = std::min(*given[i], kMaxWidth);
      sum += widths[i];
    }
  }
  if (sum > 0) {
    for (auto& w : widths) {
      if (w > 0) continue;
      w = std::max<int64_t>(sum / n, 1);
      sum += w;
    }
    for (auto& w : widths) w = std::max<int64_t>(TruncToInt(double(w) * 9000.0 / double(sum)), 1);
    return widths;
  }
  for (auto& w : widths) w = 9000 / n;
  return widths;
}

namespace {

// One grid slot of a written row: a cell, or the continuation of a cell
// above that spans rows (null).
struct slot {
  const workdoc::TableCell* cell;
  int64_t width;
};

// Spans add grid columns up to this many; past it the grid is as wide as
// the row with the most cells, so absurd spans cannot blow the grid up.
constexpr size_t kMaxSpannedColumns = 1000;

// The rows as Word lays them out: a cell spanning rows leaves no cell in the
// rows below it in the model, while Word wants a continuing cell there.

std::vector<std::vector<slot>> tableSlots(const workdoc::Block& b, size_t& columns) {
  struct cover {
    int64_t rows, width;
  };
  std::map<int64_t, cover> covered;  // by start column, from rows above
  std::vector<std::vector<slot>> out;
  columns = 1;
  size_t spanned = 0;
  for (const auto& row : b.rows) {
    std::vector<slot> slots;
    std::map<int64_t, cover> next;
    int64_t column = 0;
    // The continuing cells of the spans from above that start at `column`.
    auto continueCovered = [&] {
      for (auto it = covered.find(column); it != covered.end(); it = covered.find(column)) {
        slots.push_back({nullptr, it->second.width});
        if (it->second.rows > 1) next[column] = {it->second.rows - 1, it->second.width};
        column += it->second.width;
        covered.erase(it);
      }
    };
    for (const auto& cell : row.cells) {
      continueCovered();
      int64_t width = std::clamp<int64_t>(cell.colSpan, 1, 1000);
      if (cell.rowSpan > 1) next[column] = {cell.rowSpan - 1, width};
      slots.push_back({&cell, width});
      column += width;
    }
    for (auto it = covered.lower_bound(column); it != covered.end(); it = covered.lower_bound(column)) {
      column = it->first;
      continueCovered();
    }
    covered = std::move(next);
    spanned = std::max(spanned, static_cast<size_t>(column));
    columns = std::max(columns, row.cells.size());
    out.push_back(std::move(slots));
  }
  columns = std::max(columns, std::min(spanned, kMaxSpannedColumns));
  return out;
}

}  // namespace

void writeNativeTable(NativeWriter& w, const workdoc::Block& b) {
  size_t columns = 1;
  auto rows = tableSlots(b, columns);
  std::string& out = w.out;
  out += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    out += fmt::format("<w:{} w:val=\"single\" w:sz=\"4\" w:color=\"CBD5E1\"/>", side);
  out += "</w:tblBorders><w:tblLayout w:type=\"autofit\"/></w:tblPr><w:tblGrid>";
  for (int64_t width : nativeTableGridWidths(columns, b)) out += fmt::format("<w:gridCol w:w=\"{}\"/>", width);
  out += "</w:tblGrid>";
  const bool outerHeader = w.headerRow;
  for (size_t r = 0; r < b.rows.size(); ++r) {
    const auto& row = b.rows[r];
    out += "<w:tr>";
    bool cantSplit = row.allowBreakAcrossPages.has_value() && !*row.allowBreakAcrossPages;
    if (row.rowHeight > 0 || row.repeatHeader || cantSplit) {
      out += "<w:trPr>";
      if (row.rowHeight > 0) out += fmt::format("<w:trHeight w:val=\"{}\" w:hRule=\"atLeast\"/>", number::ScaledWithin(row.rowHeight, 15, kMaxTwips));
      if (row.repeatHeader) out += "<w:tblHeader/>";
      if (cantSplit) out += "<w:cantSplit/>";
      out += "</w:trPr>";
    }
    w.headerRow = outerHeader || row.repeatHeader;
    for (const slot& s : rows[r]) {
      out += "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/>";
      if (s.width > 1) out += fmt::format("<w:gridSpan w:val=\"{}\"/>", s.width);
      if (s.cell == nullptr) {
        out += "<w:vMerge/></w:tcPr><w:p/></w:tc>";
        continue;
      }
      const auto& cell = *s.cell;
      if (cell.rowSpan > 1) out += "<w:vMerge w:val=\"restart\"/>";
      if (!cell.blocks.empty() && !cell.blocks.front().attrs->backgroundColor.empty()) {
        if (auto c = normalizeColor(cell.blocks.front().attrs->backgroundColor))
          out += fmt::format("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{}\"/>", *c);
      }
      out += "</w:tcPr>";
      size_t start = out.size();
      w.lists.End();  // a cell's lists are its own
      for (const auto& inner : cell.blocks) writeNativeBlock(w, inner);
      // A cell must end with a paragraph, also after a nested table.
      std::string_view written = std::string_view(out).substr(start);
      if (written.empty() || (!text::HasSuffix(written, "</w:p>") && !text::HasSuffix(written, "<w:p/>")))
        out += "<w:p/>";
      out += "</w:tc>";
    }
    out += "</w:tr>";
  }
  w.headerRow = outerHeader;
  out += "</w:tbl>";
}

}  // namespace nuvra::docx::internal
