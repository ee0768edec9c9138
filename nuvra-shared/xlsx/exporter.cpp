// Spreadsheet documents to workbooks and CSV: reading the payload, resolving
// cells, styles and borders, and writing through the workbook writer.
#include "nuvra-shared/xlsx/exporter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/number.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/xlsx/workbook_writer.h"
#include "nuvra-shared/xlsx/xlsx_internal.h"

namespace nuvra::xlsx {

namespace internal {

namespace {

// Alpha comes first, as in the values excelColor returns. It is the answer for colours that cannot
// be read, the empty one included.
constexpr std::string_view kDefaultTextColor = "FF172033";

// Counts cells with both ends included: rows 0 to 1 by columns 0 to 2 give 2 * 3 = 6. Widening
// before the subtraction keeps a range with extreme ends from wrapping in 64 bits.
__int128 area(int64_t startRow, int64_t endRow, int64_t startColumn, int64_t endColumn) {
  return (static_cast<__int128>(endRow) - startRow + 1) * (static_cast<__int128>(endColumn) - startColumn + 1);
}

// True for empty text too; excelColor sorts that case out by length. The cast matters because
// isxdigit is undefined for negative char values.
bool isHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool isEmpty(const cellStyle& s) { return s == cellStyle{}; }

template <class Range>
bool contains(const Range& r, coordinate at) {
  return at.row >= r.startRow && at.row <= r.endRow && at.column >= r.startColumn && at.column <= r.endColumn;
}

// Horizontal alignments a workbook accepts; others would make it unreadable.
bool knownAlignment(std::string_view a) {
  for (std::string_view v : {"general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"})
    if (a == v) return true;
  return false;
}

// Settings that are empty or not recognised are left unset in the result instead of failing the
// export.
ExcelStyle toExcelStyle(const cellStyle& s, const borders& b) {
  ExcelStyle e;
  // A bold cell without a text colour still gets a font, whose colour is then the default from
  // excelColor.
  if (s.bold || s.italic || s.underline || !s.textColor.empty())
    e.font = ExcelFont{s.bold, s.italic, s.underline, excelColor(s.textColor)};
  if (!s.fillColor.empty()) e.fill = excelColor(s.fillColor);
  if (knownAlignment(s.align)) e.horizontal = s.align;
  if (s.numberFormat == "number") e.numberFormatId = 2;
  else if (s.numberFormat == "percent") e.numberFormatId = 10;
  else if (s.numberFormat == "currency") e.customFormat = "$#,##0.00";
  // Sides are indexed as resolvedBorders fills them: 0 top, 1 right, 2 bottom, 3 left. A side
  // marked "none" was cleared by a range and is drawn like an absent one.
  for (size_t i = 0; i < 4; ++i) {
    if (!b[i] || b[i]->style == "none") continue;
    const std::string& st = b[i]->style;
    // Any other line style falls back to "thin".
    std::string style = st == "thick" || st == "dashed" || st == "double" || st == "medium" ? st : "thin";
    e.borders[i] = ExcelBorderSide{style, excelColor(b[i]->color)};
  }
  return e;
}

// Looks with equal keys share one registered style, so a field added to cellStyle and used by
// toExcelStyle must be added here as well. An absent side is written as "-".
std::string styleKey(const cellStyle& s, const borders& b) {
  std::string k = fmt::format("{}{}{}|{}|{}|{}|{}", s.bold, s.italic, s.underline, s.align, s.textColor, s.fillColor,
                              s.numberFormat);
  for (const auto& side : b) k += side ? "|" + side->style + "/" + side->color : "|-";
  return k;
}

// Unicode White_Space at the start of the text.
bool startsWithSpace(std::string_view s) {
  if (s.empty()) return false;
  size_t n = 0;
  return text::IsSpace(text::DecodeRune(s, 0, &n));
}

// Quotes a field holding a comma, quote or line break, or starting with a space, and doubles the
// quotes inside: a"b becomes "a""b". The text \. alone is quoted as well, because PostgreSQL's
// COPY can take it as the end of the data.
std::string csvField(std::string_view f) {
  if (f.empty()) return {};
  bool quote = f.find_first_of(",\"\r\n") != std::string_view::npos || startsWithSpace(f) || f == "\\.";
  if (!quote) return std::string(f);
  std::string out = "\"";
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool anyRangeHolds(const sheetPayload& sheet, coordinate at) {
  for (const auto& r : sheet.styleRanges)
    if (contains(r, at)) return true;
  for (const auto& r : sheet.borderRanges)
    if (contains(r, at)) return true;
  return false;
}

// A lone "=" is not a formula and ends up as text. Everything else is typed by NativeValue, so
// "42" is stored as a number and "007" as text.
Status setValue(Workbook& wb, size_t index, const sheetCell& c, std::string_view v) {
  if (v.size() > 1 && v[0] == '=') return wb.SetFormula(index, c.row, c.column, v);
  nativeValue value = NativeValue(v);
  if (auto* d = std::get_if<double>(&value)) return wb.SetNumber(index, c.row, c.column, *d);
  if (auto* b = std::get_if<bool>(&value)) return wb.SetBool(index, c.row, c.column, *b);
  return wb.SetText(index, c.row, c.column, std::get<std::string>(value));
}

// Writes one sheet in three steps: expand the formatted ranges into addresses, merge them with the
// cells while setting values and styles, then apply column widths and row heights. The index must
// be that of a sheet already in the workbook.
Status exportSheet(Workbook& wb, size_t index, const sheetPayload& sheet) {
  coordinate bounds = usedBoundsWithFormatting(sheet);

  // Addresses past the workbook's grid can carry no style.
  coordinate last{std::min(bounds.row, kMaxRows - 1), std::min(bounds.column, kMaxColumns - 1)};
  std::vector<coordinate> ranged;
  auto addRange = [&](int64_t r0, int64_t r1, int64_t c0, int64_t c1) {
    // Clamping comes before the size test, so a range is measured by the part lying on the used
    // grid. One that is still too large is skipped whole, and its style then reaches only
    // addresses that have a cell.
    r0 = std::max<int64_t>(r0, 0), c0 = std::max<int64_t>(c0, 0);
    r1 = std::min(r1, last.row), c1 = std::min(c1, last.column);
    if (r0 > r1 || c0 > c1 || area(r0, r1, c0, c1) > kMaxExpandedCells) return;
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c) ranged.push_back({r, c});
  };
  for (const auto& r : sheet.styleRanges) addRange(r.startRow, r.endRow, r.startColumn, r.endColumn);
  for (const auto& r : sheet.borderRanges) addRange(r.startRow, r.endRow, r.startColumn, r.endColumn);
  // Overlapping ranges yield the same address several times. Sorting makes the duplicates adjacent
  // for unique and gives the order the merge below depends on.
  std::sort(ranged.begin(), ranged.end());
  ranged.erase(std::unique(ranged.begin(), ranged.end()), ranged.end());
  // An upper bound: an address that has a cell and also lies in a range is counted twice.
  wb.Reserve(index, sheet.cells.size() + ranged.size());

  // Outside every range a cell's look is its own style alone.
  std::vector<int64_t> byOwnStyle(sheet.styles.size(), -1);
  // Maps a style key to its registered id, so equal looks within this sheet are registered once.
  std::unordered_map<std::string, int64_t> styleIds;
  // Returns the style id for an address, where 0 means no formatting and callers then skip
  // SetStyle. The cell is null for an address that only a range covers.
  auto styleOf = [&](coordinate at, const sheetCell* c) -> int64_t {
    const cellStyle* own = c ? &sheet.Style(*c) : nullptr;
    bool ranges = anyRangeHolds(sheet, at);
    // The entry is -1 until the first cell with this style index outside all ranges has been
    // resolved.
    if (!ranges && c && byOwnStyle[c->style] >= 0) return byOwnStyle[c->style];
    cellStyle style = resolvedStyle(sheet, at, own);
    borders b = resolvedBorders(sheet, at);
    int64_t id = 0;
    if (!isEmpty(style) || b[0] || b[1] || b[2] || b[3]) {
      // The 0 is a placeholder, replaced only when the key is new; a known key returns its earlier
      // id without registering again.
      auto [it, added] = styleIds.try_emplace(styleKey(style, b), 0);
      if (added) it->second = wb.RegisterStyle(toExcelStyle(style, b));
      id = it->second;
    }
    // Stored only when no range holds the address, since a range could give another cell with the
    // same own style a different look.
    if (!ranges && c) byOwnStyle[c->style] = id;
    return id;
  };

  // Cells and ranged addresses in one walk by address, each set once.
  auto next = ranged.begin();
  // Relies on the cells being in the same order as the sorted addresses; nothing sorts them here.
  for (const sheetCell& c : sheet.cells) {
    coordinate at{c.row, c.column};
    // Range-only addresses before this cell get their style first.
    for (; next != ranged.end() && *next < at; ++next)
      if (int64_t id = styleOf(*next, nullptr)) NUVRA_CHECK(wb.SetStyle(index, next->row, next->column, id));
    // The cell shares this address, and its style below already takes in the ranges, so the entry
    // is passed over.
    if (next != ranged.end() && *next == at) ++next;
    NUVRA_CHECK(setValue(wb, index, c, sheet.Value(c)));
    if (int64_t id = styleOf(at, &c)) NUVRA_CHECK(wb.SetStyle(index, c.row, c.column, id));
  }
  // Addresses after the last cell, or all of them when the sheet has no cells.
  for (; next != ranged.end(); ++next)
    if (int64_t id = styleOf(*next, nullptr)) NUVRA_CHECK(wb.SetStyle(index, next->row, next->column, id));

  for (const auto& [key, width] : sheet.columnWidths) {
    auto col = gridIndex(key);
    // Writing the test as !(width > 0) also rejects NaN. Columns past the used bounds are ignored,
    // as are keys that are not a grid index.
    if (!col || *col > last.column || !(width > 0)) continue;
    // A width of 72 becomes 10, and anything above 1836 is held at 255.
    NUVRA_CHECK(wb.SetColumnWidth(index, *col, std::min(width / 7.2, 255.0)));
  }
  for (const auto& [key, height] : sheet.rowHeights) {
    auto row = gridIndex(key);
    if (!row || *row > last.row || !(height > 0)) continue;
    // A height of 20 becomes 15, held at 409.
    NUVRA_CHECK(wb.SetRowHeight(index, *row, std::min(height * 0.75, 409.0)));
  }
  return Ok();
}

// A new workbook already has one sheet, so the first payload sheet renames it and the others are
// added. That keeps workbook indexes equal to payload positions, which exportSheet and the active
// sheet rely on.
Result<std::string> exportXLSX(const workbookPayload& payload) {
  Workbook wb;
  std::string defaultName = wb.SheetNames().front();
  // Stays on the first sheet when no id matches the active one.
  size_t active = 0;
  std::vector<std::string> used;
  for (size_t i = 0; i < payload.sheets.size(); ++i) {
    const auto& sheet = payload.sheets[i];
    std::string name = cleanSheetName(sheet.name, i + 1);
    // Equal names would make the workbook unreadable: later ones get a number.
    auto taken = [&](std::string_view n) {
      // The comparison ignores letter case, so "Data" and "data" clash and the second becomes
      // "data (2)".
      return std::any_of(used.begin(), used.end(), [&](const std::string& u) { return text::EqualFold(u, n); });
    };
    for (int k = 2; taken(name); ++k) {
      std::string suffix = fmt::format(" ({})", k);
      // Starts again from the cleaned name on each try, so numbers do not pile up. The suffix is
      // ASCII, so its byte count is also its length in characters, and the base is cut by that
      // much to keep the whole name within the limit.
      std::string base(text::FirstRunes(cleanSheetName(sheet.name, i + 1), kMaxSheetNameRunes - suffix.size()));
      name = base + suffix;
    }
    used.push_back(name);
    if (i == 0) NUVRA_CHECK(wb.RenameSheet(defaultName, name));
    else NUVRA_CHECK(wb.AddSheet(name));
    if (sheet.id == payload.activeSheetId) active = i;
    if (auto st = exportSheet(wb, i, sheet); !st) return Fail(Wrapf(st.error(), "export sheet {}", text::Quote(name)));
  }
  NUVRA_CHECK(wb.SetActiveSheet(active));
  NUVRA_CHECK(wb.SetCalcProperties(CalcProperties{"auto", true, true}));
  return wb.Write();
}

// Writes the active sheet, or the first when no id matches. At least one sheet must exist, because
// front() on an empty list is undefined.
Result<std::string> exportCSV(const workbookPayload& payload) {
  const sheetPayload* sheet = &payload.sheets.front();
  for (const auto& s : payload.sheets) {
    if (s.id == payload.activeSheetId) {
      sheet = &s;
      break;
    }
  }
  const auto& cells = sheet->cells;
  coordinate bounds;
  for (const auto& c : cells) {
    bounds.row = std::max(bounds.row, c.row);
    bounds.column = std::max(bounds.column, c.column);
  }
  // The loops below visit every address up to the bounds, so a single far-off cell is refused
  // before it can cause an enormous output.
  if (bounds.row >= kMaxRows || bounds.column >= kMaxColumns)
    return Failf("cell {} is outside the sheet", cellAddress(bounds.row, bounds.column));
  std::string out;
  auto next = cells.begin();
  // Every row gets the same number of fields: with values only in A1 and C2 the output is "a,,"
  // and then ",,c".
  for (int64_t r = 0; r <= bounds.row; ++r) {
    for (int64_t c = 0; c <= bounds.column; ++c) {
      if (c > 0) out += ',';
      // A single forward pass, which needs the cells in row order, then column order, with one per
      // address. A cell out of order would hold the iterator back and leave the later values out.
      if (next != cells.end() && next->row == r && next->column == c) {
        out += csvField(sheet->Value(*next));
        ++next;
      }
    }
    out += '\n';
  }
  return out;
}

// The path with `ext` appended when its last element has no extension.
std::string withExtension(const std::string& path, std::string_view ext) {
  // A dot counts only after the last slash: "dir.v1/report" gets the extension, while "report.txt"
  // is kept as it is.
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  return path + std::string(ext);
}

}  // namespace

// The row is zero-based, so row 4 gives an address ending in 5.
std::string cellAddress(int64_t row, int64_t column) { return ColumnLetters(column) + std::to_string(row + 1); }

// Returns the largest row and column in use, both zero-based and inclusive. Cells always count,
// while ranges count only up to kMaxExpandedCells, so a style over whole columns does not stretch
// the sheet.
coordinate usedBoundsWithFormatting(const sheetPayload& sheet) {
  coordinate b;
  for (const auto& c : sheet.cells) {
    b.row = std::max(b.row, c.row);
    b.column = std::max(b.column, c.column);
  }
  auto raise = [&](const auto& r) {
    if (area(r.startRow, r.endRow, r.startColumn, r.endColumn) > kMaxExpandedCells) return;
    b.row = std::max(b.row, r.endRow);
    b.column = std::max(b.column, r.endColumn);
  };
  for (const auto& r : sheet.styleRanges) raise(r);
  for (const auto& r : sheet.borderRanges) raise(r);
  return b;
}

// Merges the ranges in list order and the cell's own style last, so later non-empty values win.
// The bold, italic and underline flags only add up: a later style cannot switch them off. A bold
// range with a red fill followed by one with a blue fill gives bold on blue.
cellStyle resolvedStyle(const sheetPayload& sheet, coordinate at, const cellStyle* own) {
  cellStyle out;
  auto merge = [&](const cellStyle& s) {
    out.bold = out.bold || s.bold;
    out.italic = out.italic || s.italic;
    out.underline = out.underline || s.underline;
    if (!s.align.empty()) out.align = s.align;
    if (!s.textColor.empty()) out.textColor = s.textColor;
    if (!s.fillColor.empty()) out.fillColor = s.fillColor;
    if (!s.numberFormat.empty()) out.numberFormat = s.numberFormat;
  };
  for (const auto& r : sheet.styleRanges)
    if (contains(r, at)) merge(r.style);
  if (own) merge(*own);
  return out;
}

// Later ranges replace the sides set by earlier ones. Outer lines apply only to cells on that edge
// of the range.
borders resolvedBorders(const sheetPayload& sheet, coordinate at) {
  borders b;
  for (const auto& r : sheet.borderRanges) {
    if (!contains(r, at)) continue;
    // Fills in "none" instead of unsetting the sides. It runs before this range's own lines, so
    // one range can clear the old borders and draw new ones.
    if (r.clear) b.fill(borderLine{"none", ""});
    if (r.top && at.row == r.startRow) b[0] = r.top;
    if (r.bottom && at.row == r.endRow) b[2] = r.bottom;
    if (r.left && at.column == r.startColumn) b[3] = r.left;
    if (r.right && at.column == r.endColumn) b[1] = r.right;
    // An inside line is drawn as the top edge of each row after the first: for rows 2 to 4, rows 3
    // and 4 get it. The vertical one works the same way with left edges.
    if (r.insideHorizontal && at.row > r.startRow) b[0] = r.insideHorizontal;
    if (r.insideVertical && at.column > r.startColumn) b[3] = r.insideVertical;
  }
  return b;
}

// Trimming serves only to recognise the type: " 42 " becomes the number 42, but a value that stays
// text is returned with its spaces.
nativeValue NativeValue(std::string_view value) {
  std::string_view t = text::TrimSpace(value);
  if (text::EqualFold(t, "true")) return true;
  if (text::EqualFold(t, "false")) return false;
  // A zero before another digit makes a code ("007"), kept as typed.
  if (t.empty() || (t.size() > 1 && t[0] == '0' && std::isdigit(static_cast<unsigned char>(t[1]))))
    return std::string(value);
  // Decimal notation only: sign, digits, one point, an exponent.
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "+" stay
  // text.
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::string(value);
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
    // An exponent needs digits of its own, so "1e" is text.
    if (expDigits == 0) return std::string(value);
  }
  // Leftover characters make the value text, as in "12px" or "0x1F".
  if (i != t.size()) return std::string(value);
  // Overflowing values are kept as typed: a workbook cannot hold infinity.
  auto d = number::ParseDouble(t[0] == '+' ? t.substr(1) : t);
  if (!d || !std::isfinite(*d)) return std::string(value);
  return *d;
}

std::string cleanSheetName(std::string_view name, size_t index) {
  std::string s(text::TrimSpace(name));
  if (s.empty()) s = fmt::format("Hoja {}", index);
  std::string cleaned;
  // Going byte by byte does not break UTF-8, since the removed characters are ASCII and never
  // occur inside a longer sequence.
  for (char c : s)
    if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos) cleaned += c;
  if (text::RuneCount(cleaned) >= 32) cleaned = std::string(text::FirstRunes(cleaned, 31));
  if (cleaned.empty()) cleaned = fmt::format("Hoja {}", index);
  return cleaned;
}

// Turns a web-style colour into alpha-first hex: "#abc" becomes "FFAABBCC". Unreadable digits or
// another length give the default text colour.
std::string excelColor(std::string_view color) {
  std::string_view t = color;
  if (!t.empty() && t[0] == '#') t.remove_prefix(1);
  t = text::TrimSpace(t);
  std::string v(t);
  if (!isHex(v)) return std::string(kDefaultTextColor);
  if (v.size() == 3) v = {v[0], v[0], v[1], v[1], v[2], v[2]};
  if (v.size() == 6) return "FF" + text::ToUpper(v);
  // Eight digits carry alpha at the end, which moves to the front: "11223380" becomes "80112233".
  if (v.size() == 8) return text::ToUpper(v.substr(6) + v.substr(0, 6));
  return std::string(kDefaultTextColor);
}

}  // namespace internal

using namespace internal;

namespace {

// `read` is the payload when it was read already; without it the payload is
// decoded from the document's extensions.
Result<std::string> buildWorkbook(const workbookPayload* read, const workdoc::NativeDocument& doc) {
  if (doc.kind != "spreadsheet") return Failf("xlsx export requires a spreadsheet document");
  if (read) {
    if (read->sheets.empty()) return Failf("spreadsheet has no sheets");
    return exportXLSX(*read);
  }
  NUVRA_TRY(workbookPayload payload, spreadsheetFromDocument(doc));
  return exportXLSX(payload);
}

Result<std::string> buildCSV(const workbookPayload* read, const workdoc::NativeDocument& doc) {
  if (doc.kind != "spreadsheet") return Failf("csv export requires a spreadsheet document");
  if (read) {
    // exportCSV takes the first sheet without checking, so an empty list has to be stopped here.
    if (read->sheets.empty()) return Failf("spreadsheet has no sheets");
    return exportCSV(*read);
  }
  NUVRA_TRY(workbookPayload payload, spreadsheetFromDocument(doc));
  return exportCSV(payload);
}

}  // namespace

// The workbook is built completely in memory, so the writer receives nothing until the build has
// succeeded.
Status Exporter::ExportNativeToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const {
  NUVRA_TRY(std::string bytes, buildWorkbook(nullptr, doc));
  return writer.Write(bytes);
}

// The ".xlsx" ending is added only to a path without an extension; another extension is kept.
Status Exporter::ExportNative(const std::string& path, const workdoc::NativeDocument& doc) const {
  NUVRA_TRY(std::string bytes, buildWorkbook(nullptr, doc));
  return fs::WriteFileAtomic(fs::Local(), withExtension(path, ".xlsx"), bytes);
}

// Uses the payload already read when there is one. A null workbook makes buildWorkbook decode the
// document instead.
Status Exporter::ExportNativeToWriter(ByteSink& writer, const Spreadsheet& s) const {
  NUVRA_TRY(std::string bytes, buildWorkbook(s.workbook.get(), s.document));
  return writer.Write(bytes);
}

Status Exporter::ExportNative(const std::string& path, const Spreadsheet& s) const {
  NUVRA_TRY(std::string bytes, buildWorkbook(s.workbook.get(), s.document));
  return fs::WriteFileAtomic(fs::Local(), withExtension(path, ".xlsx"), bytes);
}

Status Exporter::ExportCSVToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const {
  NUVRA_TRY(std::string bytes, buildCSV(nullptr, doc));
  return writer.Write(bytes);
}

// Only one sheet reaches the file, the one exportCSV selects.
Status Exporter::ExportCSV(const std::string& path, const workdoc::NativeDocument& doc) const {
  NUVRA_TRY(std::string bytes, buildCSV(nullptr, doc));
  return fs::WriteFileAtomic(fs::Local(), withExtension(path, ".csv"), bytes);
}

Status Exporter::ExportCSVToWriter(ByteSink& writer, const Spreadsheet& s) const {
  NUVRA_TRY(std::string bytes, buildCSV(s.workbook.get(), s.document));
  return writer.Write(bytes);
}

// Shares the payload choice of the workbook export, so a spreadsheet that was already read is not
// decoded again.
Status Exporter::ExportCSV(const std::string& path, const Spreadsheet& s) const {
  NUVRA_TRY(std::string bytes, buildCSV(s.workbook.get(), s.document));
  return fs::WriteFileAtomic(fs::Local(), withExtension(path, ".csv"), bytes);
}

}  // namespace nuvra::xlsx
