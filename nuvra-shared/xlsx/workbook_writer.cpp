// SpreadsheetML parts of the workbook writer, each compressed as it is written.
#include "nuvra-shared/xlsx/workbook_writer.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/base/office_package.h"

namespace nuvra::xlsx::internal {

using office::AppendEscaped;
using office::kXMLHeader;
using office::Relationship;

namespace {

constexpr std::string_view kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// A macro rather than a constant, like NUVRA_REL below, because Write() joins it to neighbouring
// string literals, which the preprocessor and compiler can do only with literals.
#define NUVRA_SML_TYPE "application/vnd.openxmlformats-officedocument.spreadsheetml."
#define NUVRA_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"

// Two styles get the same id from RegisterStyle() exactly when this text is equal, so a field
// added to ExcelStyle has to be added here too; otherwise styles differing only in that field
// would collapse into one.
std::string styleKey(const ExcelStyle& s) {
  std::string k;
  if (s.font) k += fmt::format("f{}{}{}{};", s.font->bold, s.font->italic, s.font->underline, s.font->color);
  if (s.fill) k += "p" + *s.fill + ";";
  k += "h" + s.horizontal + ";n" + std::to_string(s.numberFormatId) + ";c" + s.customFormat + ";";
  // A missing side still writes "-;" to hold its place. Without it a lone top border and a lone
  // left border of the same style and colour would give the same key.
  for (const auto& b : s.borders) k += b ? "b" + b->style + b->color + ";" : "-;";
  return k;
}

// An absent font gives the plain 11-point Calibri entry. A font with no flags and no colour
// produces the same text, so stylesXML() interns both to font 0.
std::string fontXML(const std::optional<ExcelFont>& f) {
  std::string s = "<font>";
  if (f && f->bold) s += "<b/>";
  if (f && f->italic) s += "<i/>";
  if (f && f->underline) s += "<u/>";
  s += "<sz val=\"11\"/>";
  if (f && !f->color.empty()) s += fmt::format("<color rgb=\"{}\"/>", f->color);
  s += "<name val=\"Calibri\"/><family val=\"2\"/></font>";
  return s;
}

std::string borderXML(const std::array<std::optional<ExcelBorderSide>, 4>& b) {
  // Top, right, bottom, left in; the part wants left, right, top, bottom.
  auto side = [&](std::string_view name, const std::optional<ExcelBorderSide>& line) {
    // A side without a line still gets an empty element, so a style with no borders yields the
    // same text as the default border and interns to index 0.
    if (!line) return fmt::format("<{}/>", name);
    return fmt::format("<{0} style=\"{1}\"><color rgb=\"{2}\"/></{0}>", name, line->style, line->color);
  };
  return "<border>" + side("left", b[3]) + side("right", b[1]) + side("top", b[0]) + side("bottom", b[2]) +
         "<diagonal/></border>";
}

void appendInt(std::string& s, int64_t v) {
  // The longest int64_t takes 20 characters including the sign, so to_chars always fits and its
  // error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

void appendColumnLetters(std::string& s, int64_t column) {
  char buf[16];
  char* p = buf + sizeof buf;
  // Letters are base 26 without a zero digit, hence the extra minus one in each step, and are
  // filled in from the end of the buffer. Column 27 starts with n = 28: 27 % 26 = 1 gives 'B',
  // then n = 27 / 26 = 1 gives 'A', so the result is "AB".
  for (int64_t n = column + 1; n > 0; n = (n - 1) / 26) *--p = char('A' + (n - 1) % 26);
  s.append(p, buf + sizeof buf);
}

// Interns `value` into `list`, returning its index.
size_t intern(std::vector<std::string>& list, std::unordered_map<std::string, size_t>& index, std::string value) {
  // The key is passed as an lvalue and so copied into the index, which leaves `value` intact to be
  // moved into the list when it was new. Taking list.size() before the push makes the stored
  // number the position the entry is about to get.
  auto [it, inserted] = index.try_emplace(value, list.size());
  if (inserted) list.push_back(std::move(value));
  return it->second;
}

}  // namespace

std::string ColumnLetters(int64_t column) {
  std::string letters;
  appendColumnLetters(letters, column);
  return letters;
}

// A new workbook already holds one sheet, so a caller wanting its own first name renames "Sheet1"
// and calls AddSheet() only for the sheets after it.
Workbook::Workbook() { sheets_.push_back(Sheet{"Sheet1", {}, {}, {}, {}}); }

std::vector<std::string> Workbook::SheetNames() const {
  std::vector<std::string> names;
  for (const auto& s : sheets_) names.push_back(s.name);
  return names;
}

// `except` is the sheet being renamed, left out of the duplicate check so that a change of letter
// case alone, such as "data" to "Data", is accepted. Names of different sheets must differ by more
// than case.
Status Workbook::checkName(std::string_view name, const Sheet* except) const {
  if (name.empty()) return Failf("sheet name cannot be empty");
  if (text::RuneCount(name) > kMaxSheetNameRunes) return Failf("sheet name cannot exceed 31 characters");
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos)
    return Failf("sheet name cannot contain any of the characters []:*?/\\");
  if (name.front() == '\'' || name.back() == '\'') return Failf("sheet name cannot begin or end with an apostrophe");
  for (const auto& s : sheets_)
    if (&s != except && text::EqualFold(s.name, name)) return Failf("sheet name {} is already used", text::Quote(name));
  return Ok();
}

// The current name must match exactly, unlike the case-insensitive duplicate check. The sheet
// keeps its index, so cells, sizes and the active sheet are unaffected.
Status Workbook::RenameSheet(std::string_view from, std::string_view to) {
  for (auto& s : sheets_) {
    if (s.name != from) continue;
    NUVRA_CHECK(checkName(to, &s));
    s.name = std::string(to);
    return Ok();
  }
  return Failf("sheet {} does not exist", text::Quote(from));
}

Status Workbook::AddSheet(std::string_view name) {
  NUVRA_CHECK(checkName(name, nullptr));
  sheets_.push_back(Sheet{std::string(name), {}, {}, {}, {}});
  return Ok();
}

// Finds the cell or creates it, keeping the sheet's cells sorted by key with no duplicates, which
// sheetXML() relies on. The pointer refers into the cell list, so it is good only until the next
// cell is added to that sheet.
Result<Workbook::Cell*> Workbook::cellAt(size_t sheet, int64_t row, int64_t column) {
  if (sheet >= sheets_.size()) return Failf("sheet {} does not exist", sheet);
  if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
    return Failf("cell at row {} and column {} is outside the sheet", row + 1, column + 1);
  // Row-major order packed into one number: row 2, column 3 becomes 2 * kMaxColumns + 3. As the
  // column is below kMaxColumns, two addresses cannot share a key, and sheetXML() recovers both
  // parts by division and remainder.
  uint64_t key = static_cast<uint64_t>(row) * kMaxColumns + static_cast<uint64_t>(column);
  auto& cells = sheets_[sheet].cells;
  // Row-major callers only ever touch the last cell or add one after it.
  if (cells.empty() || cells.back().key < key) {
    cells.push_back(Cell{});
    cells.back().key = key;
    return &cells.back();
  }
  if (cells.back().key == key) return &cells.back();
  // Reached only when the address lies before the last cell. An insertion here shifts all later
  // cells, so filling a large sheet out of order costs far more than filling it row by row.
  auto it = std::lower_bound(cells.begin(), cells.end(), key, [](const Cell& c, uint64_t k) { return c.key < k; });
  if (it == cells.end() || it->key != key) {
    it = cells.insert(it, Cell{});
    it->key = key;
  }
  return &*it;
}

// Only an allocation hint: a sheet index out of range is ignored rather than reported, and cells
// beyond the reserved number can still be added.
void Workbook::Reserve(size_t sheet, size_t cells) {
  if (sheet < sheets_.size()) sheets_[sheet].cells.reserve(cells);
}

// Open addressing with linear probing. A slot holds the string's index plus one, so 0 can mean
// empty; the characters lie end to end in bytes_, with starts_ marking the boundaries. Indexes are
// handed out in order of first use and do not change when the table grows.
size_t Workbook::StringTable::Intern(std::string_view s) {
  // Keeps at least half the slots empty, so the probe below ends at a free slot when the string is
  // absent. With 1024 slots and 512 strings, 513 * 2 exceeds 1024 and the table doubles. The first
  // call also lands here, since there are no slots yet.
  if ((Size() + 1) * 2 > slots_.size()) grow();
  size_t mask = slots_.size() - 1;
  for (size_t i = std::hash<std::string_view>{}(s) & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == 0) {
      bytes_.append(s);
      starts_.push_back(bytes_.size());
      // Size() already counts the string just added, so it is the new index plus one, the form a
      // slot needs.
      slots_[i] = static_cast<uint32_t>(Size());
      return Size() - 1;
    }
    if (At(slot - 1) == s) return slot - 1;
  }
}

void Workbook::StringTable::grow() {
  // The size starts at 1024 and only doubles, staying a power of two, which the `& mask` in both
  // probe loops requires.
  std::vector<uint32_t> slots(std::max<size_t>(slots_.size() * 2, 1024), 0);
  size_t mask = slots.size() - 1;
  for (size_t n = 0; n < Size(); ++n) {
    // The stored strings are distinct, so re-inserting them needs no comparison, only the next
    // free slot.
    size_t i = std::hash<std::string_view>{}(At(n)) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = static_cast<uint32_t>(n + 1);
  }
  slots_ = std::move(slots);
}

Status Workbook::SetNumber(size_t sheet, int64_t row, int64_t column, double value) {
  // Checked before cellAt() so that a rejected value leaves no empty cell behind. NaN and the
  // infinities have no numeric form in the sheet XML.
  if (!std::isfinite(value)) return Failf("a cell cannot hold the number {}", value);
  NUVRA_TRY(Cell * c, cellAt(sheet, row, column));
  c->kind = Kind::kNumber;
  c->number = value;
  return Ok();
}

Status Workbook::SetBool(size_t sheet, int64_t row, int64_t column, bool value) {
  NUVRA_TRY(Cell * c, cellAt(sheet, row, column));
  c->kind = Kind::kBool;
  // Booleans share the number field; sheetXML() turns any nonzero value back into 1.
  c->number = value ? 1 : 0;
  return Ok();
}

Status Workbook::SetText(size_t sheet, int64_t row, int64_t column, std::string_view value) {
  NUVRA_TRY(Cell * c, cellAt(sheet, row, column));
  c->kind = Kind::kShared;
  // The cell keeps only the index into the workbook-wide table, so equal texts on different sheets
  // are stored once.
  c->text = strings_.Intern(value);
  return Ok();
}

Status Workbook::SetFormula(size_t sheet, int64_t row, int64_t column, std::string_view formula) {
  // The file format stores formulas without the leading equals sign. Only one is removed: "=A1+1"
  // becomes "A1+1".
  if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
  NUVRA_TRY(Cell * c, cellAt(sheet, row, column));
  auto& list = sheets_[sheet].formulas;
  c->kind = Kind::kFormula;
  // For a formula cell, `text` indexes this sheet's own formula list, not the shared strings, so
  // its meaning depends on the kind. It is taken before the append and is therefore the new
  // entry's position.
  c->text = list.size();
  list.emplace_back(formula);
  return Ok();
}

// Ids start at 1 because 0 stands for the default style. stylesXML() writes the default first and
// then styles_ in order, so an id is also the position in cellXfs; reordering styles_ would
// restyle existing cells.
int64_t Workbook::RegisterStyle(const ExcelStyle& style) {
  auto [it, inserted] = styleIndex_.try_emplace(styleKey(style), static_cast<int64_t>(styles_.size() + 1));
  if (inserted) styles_.push_back(style);
  return it->second;
}

Status Workbook::SetStyle(size_t sheet, int64_t row, int64_t column, int64_t styleId) {
  // The upper bound is inclusive, as ids run from 0 for the default to styles_.size(). A style
  // must be registered before any cell can use it.
  if (styleId < 0 || styleId > static_cast<int64_t>(styles_.size())) return Failf("style {} is not registered", styleId);
  NUVRA_TRY(Cell * c, cellAt(sheet, row, column));
  c->style = static_cast<int32_t>(styleId);
  return Ok();
}

Status Workbook::SetColumnWidth(size_t sheet, int64_t column, double width) {
  if (sheet >= sheets_.size()) return Failf("sheet {} does not exist", sheet);
  if (column < 0 || column >= kMaxColumns) return Failf("column {} is outside the sheet", column + 1);
  // The finite test is needed on its own, since NaN would pass both comparisons.
  if (!std::isfinite(width) || width < 0 || width > 255) return Failf("column width {} is out of range", width);
  sheets_[sheet].widths[column] = width;
  return Ok();
}

Status Workbook::SetRowHeight(size_t sheet, int64_t row, double height) {
  if (sheet >= sheets_.size()) return Failf("sheet {} does not exist", sheet);
  if (row < 0 || row >= kMaxRows) return Failf("row {} is outside the sheet", row + 1);
  if (!std::isfinite(height) || height < 0 || height > 409) return Failf("row height {} is out of range", height);
  sheets_[sheet].heights[row] = height;
  return Ok();
}

Status Workbook::SetActiveSheet(size_t sheet) {
  if (sheet >= sheets_.size()) return Failf("sheet {} does not exist", sheet);
  active_ = sheet;
  return Ok();
}

Status Workbook::SetCalcProperties(const CalcProperties& calc) {
  // The mode is copied into an attribute of the workbook part as it stands, so only these three
  // spellings get through.
  if (calc.mode != "auto" && calc.mode != "manual" && calc.mode != "autoNoTable")
    return Failf("unknown calculation mode {}", text::Quote(calc.mode));
  calc_ = calc;
  return Ok();
}

Status Workbook::sheetXML(size_t index, zip::PartBuffer& out) const {
  const Sheet& sh = sheets_[index];
  std::string& s = out.Text();
  s += kXMLHeader;
  s += fmt::format("<worksheet xmlns=\"{}\" xmlns:r=\"{}\"><sheetViews><sheetView ", kNsMain, kNsRel);
  if (index == active_) s += "tabSelected=\"1\" ";
  s += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  // The format fixes the order of a worksheet's children, with cols before sheetData, and an empty
  // cols element is not valid, hence the test.
  if (!sh.widths.empty()) {
    s += "<cols>";
    for (const auto& [col, width] : sh.widths)
      s += fmt::format("<col min=\"{0}\" max=\"{0}\" width=\"{1}\" customWidth=\"1\"/>", col + 1, width);
    s += "</cols>";
  }
  s += "<sheetData>";
  // Walks the row heights alongside the cells, moving forward only. With heights on rows 1 and 4
  // and cells in rows 0 and 4, it writes row 0, then an empty row 1 with its height, then row 4
  // with both.
  auto heights = sh.heights.begin();
  int64_t openRow = -1;
  auto closeRow = [&] {
    if (openRow >= 0) s += "</row>";
    openRow = -1;
  };
  auto openRowTag = [&](int64_t row, bool empty) {
    s += "<row r=\"";
    appendInt(s, row + 1);
    s += '"';
    // Advancing here is what ends the loop in flushHeightsBefore() and keeps a row from being
    // written twice.
    if (heights != sh.heights.end() && heights->first == row) {
      s += fmt::format(" ht=\"{}\" customHeight=\"1\"", heights->second);
      ++heights;
    }
    s += empty ? "/>" : ">";
  };
  // Rows that only carry a height sit between the rows with cells.
  auto flushHeightsBefore = [&](int64_t row) {
    while (heights != sh.heights.end() && heights->first < row) openRowTag(heights->first, true);
  };
  std::string rowText;  // the row number as text, for the cell references
  for (const Cell& cell : sh.cells) {
    int64_t row = static_cast<int64_t>(cell.key / kMaxColumns), col = static_cast<int64_t>(cell.key % kMaxColumns);
    if (row != openRow) {
      closeRow();
      // Handing text on at each new row keeps the buffer from having to hold the whole sheet. `s`
      // goes on referring to the same buffer afterwards.
      NUVRA_CHECK(out.Spill());
      flushHeightsBefore(row);
      openRowTag(row, false);
      openRow = row;
      rowText.clear();
      appendInt(rowText, row + 1);
    }
    s += "<c r=\"";
    appendColumnLetters(s, col);
    s += rowText;
    s += '"';
    // Style 0 is what a reader assumes when the attribute is missing, so it is left out.
    if (cell.style > 0) {
      s += " s=\"";
      appendInt(s, cell.style);
      s += '"';
    }
    switch (cell.kind) {
      // A cell without a value is still written, because it may carry a style.
      case Kind::kNone: s += "/>"; break;
      case Kind::kNumber:
        s += "><v>";
        fmt::format_to(std::back_inserter(s), "{}", cell.number);
        s += "</v></c>";
        break;
      case Kind::kBool: s += cell.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; break;
      case Kind::kShared:
        s += " t=\"s\"><v>";
        appendInt(s, static_cast<int64_t>(cell.text));
        s += "</v></c>";
        break;
      case Kind::kFormula:
        // No cached value is written beside the formula, so the result appears once the opening
        // application calculates it; the calculation properties in workbookXML() influence when
        // that happens.
        s += "><f>";
        AppendEscaped(s, sh.formulas[cell.text]);
        s += "</f></c>";
        break;
    }
  }
  closeRow();
  // Writes the heights below the last cell, or all of them when the sheet has no cells.
  // SetRowHeight() keeps rows under kMaxRows, so none is left over.
  flushHeightsBefore(kMaxRows);
  s += "</sheetData></worksheet>";
  return out.Flush();
}

// Fonts, fills, borders and formats are each reduced to distinct entries, and every registered
// style becomes one xf that points at them by index. Styles with different ids may therefore share
// a font or a border.
std::string Workbook::stylesXML() const {
  std::vector<std::string> fonts{fontXML(std::nullopt)}, fills, borders{borderXML({})}, formats;
  // Readers expect fills 0 and 1 to be these two patterns whatever the file lists, so the first
  // custom fill has to land at index 2.
  fills = {"<fill><patternFill patternType=\"none\"/></fill>", "<fill><patternFill patternType=\"gray125\"/></fill>"};
  std::unordered_map<std::string, size_t> fontIndex{{fonts[0], 0}}, fillIndex{{fills[0], 0}, {fills[1], 1}},
      borderIndex{{borders[0], 0}}, formatIndex;
  std::string xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  for (const auto& st : styles_) {
    size_t font = st.font ? intern(fonts, fontIndex, fontXML(st.font)) : 0;
    size_t fill = st.fill ? intern(fills, fillIndex,
                                   fmt::format("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"{}\"/>"
                                               "<bgColor indexed=\"64\"/></patternFill></fill>",
                                               *st.fill))
                          : 0;
    size_t border = intern(borders, borderIndex, borderXML(st.borders));
    int64_t numFmt = st.numberFormatId;
    // Ids below 164 are reserved for built-in formats, so custom ones count up from there: the
    // second distinct format gets 165. A custom format takes precedence over numberFormatId.
    if (!st.customFormat.empty()) numFmt = 164 + static_cast<int64_t>(intern(formats, formatIndex, st.customFormat));
    xfs += fmt::format("<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\" xfId=\"0\"", numFmt, font,
                       fill, border);
    if (numFmt != 0) xfs += " applyNumberFormat=\"1\"";
    if (font != 0) xfs += " applyFont=\"1\"";
    if (fill != 0) xfs += " applyFill=\"1\"";
    if (border != 0) xfs += " applyBorder=\"1\"";
    if (st.horizontal.empty()) xfs += "/>";
    else xfs += fmt::format(" applyAlignment=\"1\"><alignment horizontal=\"{}\"/></xf>", st.horizontal);
  }
  std::string s(kXMLHeader);
  s += fmt::format("<styleSheet xmlns=\"{}\">", kNsMain);
  // The number formats must come before the fonts, and the whole element is dropped when there are
  // none.
  if (!formats.empty()) {
    s += fmt::format("<numFmts count=\"{}\">", formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
      s += fmt::format("<numFmt numFmtId=\"{}\" formatCode=\"", 164 + i);
      AppendEscaped(s, formats[i]);
      s += "\"/>";
    }
    s += "</numFmts>";
  }
  auto list = [&](std::string_view name, const std::vector<std::string>& items) {
    s += fmt::format("<{} count=\"{}\">", name, items.size());
    for (const auto& i : items) s += i;
    s += fmt::format("</{}>", name);
  };
  list("fonts", fonts);
  list("fills", fills);
  list("borders", borders);
  s += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  // The count is one more than the registered styles because xfs begins with the default entry.
  s += fmt::format("<cellXfs count=\"{}\">{}</cellXfs>", styles_.size() + 1, xfs);
  s += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
       "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
  return s;
}

std::string Workbook::workbookXML() const {
  std::string s(kXMLHeader);
  s += fmt::format("<workbook xmlns=\"{}\" xmlns:r=\"{}\"><bookViews><workbookView activeTab=\"{}\"/></bookViews><sheets>",
                   kNsMain, kNsRel, active_);
  for (size_t i = 0; i < sheets_.size(); ++i) {
    s += "<sheet name=\"";
    AppendEscaped(s, sheets_[i].name);
    // The relationship ids must agree with those Write() puts in the workbook's relationships:
    // sheet index 0 is rId1 and so on, with styles and shared strings numbered after the last
    // sheet.
    s += fmt::format("\" sheetId=\"{0}\" r:id=\"rId{0}\"/>", i + 1);
  }
  s += fmt::format("</sheets><calcPr calcId=\"191029\" calcMode=\"{}\"", calc_.mode);
  if (calc_.fullCalcOnLoad) s += " fullCalcOnLoad=\"1\"";
  if (calc_.forceFullCalc) s += " forceFullCalc=\"1\"";
  s += "/></workbook>";
  return s;
}

Status Workbook::sharedStringsXML(zip::PartBuffer& out) const {
  std::string& s = out.Text();
  s += kXMLHeader;
  s += fmt::format("<sst xmlns=\"{}\" count=\"{}\" uniqueCount=\"{}\">", kNsMain, strings_.Size(), strings_.Size());
  for (size_t i = 0; i < strings_.Size(); ++i) {
    // Without the preserve attribute, leading and trailing spaces of a text could be lost on
    // reading. Items go out in index order, since cells refer to them by position.
    s += "<si><t xml:space=\"preserve\">";
    AppendEscaped(s, strings_.At(i));
    s += "</t></si>";
    NUVRA_CHECK(out.Spill());
  }
  s += "</sst>";
  return out.Flush();
}

// Leaves the workbook unchanged, so it can be called again after further edits. Part names appear
// in the content types, the relationships and the zip entries, and all three must agree.
Result<std::string> Workbook::Write() const {
  std::string types(kXMLHeader);
  types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" NUVRA_SML_TYPE "sheet.main+xml\"/>";
  for (size_t i = 1; i <= sheets_.size(); ++i)
    types += fmt::format("<Override PartName=\"/xl/worksheets/sheet{}.xml\" ContentType=\"" NUVRA_SML_TYPE
                         "worksheet+xml\"/>",
                         i);
  types += "<Override PartName=\"/xl/styles.xml\" ContentType=\"" NUVRA_SML_TYPE "styles+xml\"/>"
           "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" NUVRA_SML_TYPE "sharedStrings+xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>";
  std::string rels(kXMLHeader);
  rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
          Relationship("rId1", NUVRA_REL "officeDocument", "xl/workbook.xml") +
          Relationship("rId2", NUVRA_REL "extended-properties", "docProps/app.xml") + "</Relationships>";
  std::string app = std::string(kXMLHeader) +
                    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                    "<Application>Nuvra</Application></Properties>";
  std::string wbRels(kXMLHeader);
  wbRels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  size_t n = sheets_.size();
  for (size_t i = 1; i <= n; ++i)
    wbRels += Relationship(fmt::format("rId{}", i), NUVRA_REL "worksheet", fmt::format("worksheets/sheet{}.xml", i));
  wbRels += Relationship(fmt::format("rId{}", n + 1), NUVRA_REL "styles", "styles.xml");
  wbRels += Relationship(fmt::format("rId{}", n + 2), NUVRA_REL "sharedStrings", "sharedStrings.xml");
  wbRels += "</Relationships>";

  // Sheets run to megabytes of repetitive XML: the fastest level costs little in size.
  zip::StreamWriter zw(1);
  auto add = [&](std::string_view name, std::string_view data) -> Status {
    auto st = zw.Add(name, data);
    if (!st) return Fail(Wrapf(st.error(), "create zip entry {}", name));
    return Ok();
  };
  // Streams one part between Begin() and End(). After a failure the remaining steps are skipped,
  // and that first error is reported with the entry's name.
  auto part = [&](std::string_view name, auto&& write) -> Status {
    zip::PartBuffer buffer(zw);
    auto st = zw.Begin(name);
    if (st) st = write(buffer);
    if (st) st = zw.End();
    if (!st) return Fail(Wrapf(st.error(), "create zip entry {}", name));
    return Ok();
  };
  NUVRA_CHECK(add("[Content_Types].xml", types));
  NUVRA_CHECK(add("_rels/.rels", rels));
  NUVRA_CHECK(add("docProps/app.xml", app));
  NUVRA_CHECK(add("xl/workbook.xml", workbookXML()));
  NUVRA_CHECK(add("xl/_rels/workbook.xml.rels", wbRels));
  NUVRA_CHECK(add("xl/styles.xml", stylesXML()));
  for (size_t i = 0; i < n; ++i)
    NUVRA_CHECK(part(fmt::format("xl/worksheets/sheet{}.xml", i + 1),
                     [&](zip::PartBuffer& out) { return sheetXML(i, out); }));
  // Written even when no cell holds text, because the content types and relationships above name
  // this part unconditionally.
  NUVRA_CHECK(part("xl/sharedStrings.xml", [&](zip::PartBuffer& out) { return sharedStringsXML(out); }));
  auto bytes = zw.Finish();
  if (!bytes) return Fail(Error::Wrap("write workbook", bytes.error()));
  return std::move(*bytes);
}

}  // namespace nuvra::xlsx::internal
