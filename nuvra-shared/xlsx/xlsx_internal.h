// The workbook payload a spreadsheet document carries, and the rules that
// turn it into workbook cells and styles. Internal to the writer and its tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuvra-shared/base/json.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::xlsx::internal {

using json::kOmitEmpty;

// Rectangles larger than this are never walked cell by cell.
inline constexpr int64_t kMaxExpandedCells = 200000;

struct cellStyle {
  bool bold = false, italic = false, underline = false;
  std::string align, textColor, fillColor, numberFormat;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("bold", s.bold, kOmitEmpty);
    v("italic", s.italic, kOmitEmpty);
    v("underline", s.underline, kOmitEmpty);
    v("align", s.align, kOmitEmpty);
    v("textColor", s.textColor, kOmitEmpty);
    v("fillColor", s.fillColor, kOmitEmpty);
    v("numberFormat", s.numberFormat, kOmitEmpty);
  }
  bool operator==(const cellStyle&) const = default;
};

struct cell {
  std::string value;
  cellStyle style;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("value", s.value);
    v("style", s.style);
  }
};

struct styleRange {
  int64_t startRow = 0, endRow = 0, startColumn = 0, endColumn = 0;
  cellStyle style;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("startRow", s.startRow);
    v("endRow", s.endRow);
    v("startColumn", s.startColumn);
    v("endColumn", s.endColumn);
    v("style", s.style);
  }
};

struct borderLine {
  std::string style, color;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("style", s.style);
    v("color", s.color, kOmitEmpty);
  }
  bool operator==(const borderLine&) const = default;
};

struct borderRange {
  int64_t startRow = 0, endRow = 0, startColumn = 0, endColumn = 0;
  std::optional<borderLine> top, right, bottom, left, insideHorizontal, insideVertical;
  bool clear = false;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("startRow", s.startRow);
    v("endRow", s.endRow);
    v("startColumn", s.startColumn);
    v("endColumn", s.endColumn);
    v("top", s.top, kOmitEmpty);
    v("right", s.right, kOmitEmpty);
    v("bottom", s.bottom, kOmitEmpty);
    v("left", s.left, kOmitEmpty);
    v("insideHorizontal", s.insideHorizontal, kOmitEmpty);
    v("insideVertical", s.insideVertical, kOmitEmpty);
    v("clear", s.clear, kOmitEmpty);
  }
};

// A cell as the sheet keeps it: where it is, its text (in the sheet's
// `values`) and its own style (in the sheet's `styles`, 0 none).
struct sheetCell {
  int64_t row = 0, column = 0;
  uint64_t valueStart = 0;
  uint32_t valueSize = 0;
  uint32_t style = 0;
};

// A sheet read from the payload. Its cells are not JSON records but one
// compact list, by row then column, one per address (the last one read wins).
struct sheetPayload {
  std::string id, name;
  std::vector<sheetCell> cells;
  std::string values;
  std::vector<cellStyle> styles{cellStyle{}};
  std::vector<styleRange> styleRanges;
  std::vector<borderRange> borderRanges;
  std::map<std::string, double> columnWidths, rowHeights;
  std::string_view Value(const sheetCell& c) const { return std::string_view(values).substr(c.valueStart, c.valueSize); }
  const cellStyle& Style(const sheetCell& c) const { return styles[c.style]; }
  // The fields read as records; "cells" has a reader of its own.
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("name", s.name);
    v("styleRanges", s.styleRanges, kOmitEmpty);
    v("borderRanges", s.borderRanges, kOmitEmpty);
    v("columnWidths", s.columnWidths, kOmitEmpty);
    v("rowHeights", s.rowHeights, kOmitEmpty);
  }
};

struct workbookPayload {
  std::string activeSheetId;
  std::vector<sheetPayload> sheets;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("activeSheetId", s.activeSheetId);
  }
};

struct coordinate {
  int64_t row = 0, column = 0;
  auto operator<=>(const coordinate&) const = default;
};

// Top, right, bottom, left.
using borders = std::array<std::optional<borderLine>, 4>;

// The payload as JSON text, read without building a tree of it.
Status readWorkbook(json::Reader& r, workbookPayload& out);
// The payload kept in the document's extensions.
Result<workbookPayload> spreadsheetFromDocument(const workdoc::NativeDocument& doc);

// "A1" form; the column in bijective base 26.
std::string cellAddress(int64_t row, int64_t column);
// A non-negative decimal integer; values too large for the grid saturate.
std::optional<int64_t> gridIndex(std::string_view s);
// Two of them joined by ":"; keys of any other form are skipped.
std::optional<std::pair<int64_t, int64_t>> cellKey(std::string_view key);
coordinate usedBoundsWithFormatting(const sheetPayload& sheet);

cellStyle resolvedStyle(const sheetPayload& sheet, coordinate at, const cellStyle* own);
borders resolvedBorders(const sheetPayload& sheet, coordinate at);

// A typed value: a number, a boolean or the text as given.
using nativeValue = std::variant<double, bool, std::string>;
nativeValue NativeValue(std::string_view value);

std::string cleanSheetName(std::string_view name, size_t index);
// AARRGGBB from "#RGB", "#RRGGBB" or "#RRGGBBAA"; anything else "FF172033".
std::string excelColor(std::string_view color);

}  // namespace nuvra::xlsx::internal
