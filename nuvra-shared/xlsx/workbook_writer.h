// A small SpreadsheetML workbook writer: sheets, cell values and formulas,
// registered cell styles, column widths, row heights, the active sheet and
// the calculation settings, serialised into one package in memory. Cells
// are kept compactly and best set in row-major order (any order works,
// out-of-order ones cost a shift); parts are compressed as they are
// written, so only the compressed package is ever whole. Formulas are
// written without cached results. One workbook per export, used from one
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/zip_stream_writer.h"

namespace nuvra::xlsx::internal {

// The largest grid a workbook can address.
inline constexpr int64_t kMaxRows = 1048576;
inline constexpr int64_t kMaxColumns = 16384;
inline constexpr size_t kMaxSheetNameRunes = 31;

struct ExcelFont {
  bool bold = false, italic = false, underline = false;
  std::string color;  // AARRGGBB
};

struct ExcelBorderSide {
  std::string style;  // thin, medium, thick, dashed, double
  std::string color;  // AARRGGBB
};

struct ExcelStyle {
  std::optional<ExcelFont> font;
  std::optional<std::string> fill;  // solid pattern of this AARRGGBB colour
  std::string horizontal;           // empty: none
  int64_t numberFormatId = 0;       // built-in id, used when `customFormat` is empty
  std::string customFormat;
  std::array<std::optional<ExcelBorderSide>, 4> borders;  // top, right, bottom, left
};

struct CalcProperties {
  std::string mode = "auto";
  bool fullCalcOnLoad = false;
  bool forceFullCalc = false;
};

class Workbook {
 public:
  // A new workbook holds one sheet, "Sheet1".
  Workbook();

  std::vector<std::string> SheetNames() const;
  // Names must be 1 to 31 characters, without []:*?/\, not begin or end
  // with an apostrophe, and differ from the other sheets' (letter case ignored).
  Status RenameSheet(std::string_view from, std::string_view to);
  Status AddSheet(std::string_view name);

  // Cells of the sheet at position `sheet`; rows and columns from 0.
  Status SetNumber(size_t sheet, int64_t row, int64_t column, double value);
  Status SetBool(size_t sheet, int64_t row, int64_t column, bool value);
  Status SetText(size_t sheet, int64_t row, int64_t column, std::string_view value);
  // `formula` as typed, with or without its leading "=".
  Status SetFormula(size_t sheet, int64_t row, int64_t column, std::string_view formula);

  // The id of an equal style registered before, or a new one.
  int64_t RegisterStyle(const ExcelStyle& style);
  Status SetStyle(size_t sheet, int64_t row, int64_t column, int64_t styleId);
  // Width in characters; height in points.
  Status SetColumnWidth(size_t sheet, int64_t column, double width);
  Status SetRowHeight(size_t sheet, int64_t row, double height);
  Status SetActiveSheet(size_t sheet);
  Status SetCalcProperties(const CalcProperties& calc);

  // The package bytes.
  Result<std::string> Write() const;
  // Expected cell count of a sheet, so its list grows once.
  void Reserve(size_t sheet, size_t cells);

 private:
  enum class Kind : uint8_t { kNone, kNumber, kBool, kShared, kFormula };
  struct Cell {
    uint64_t key = 0;  // row * kMaxColumns + column
    union {
      double number = 0;
      uint64_t text;  // shared string, or the sheet's formula list
    };
    int32_t style = 0;
    Kind kind = Kind::kNone;
  };
  // Texts in one buffer, each once, found again by hash.
  class StringTable {
   public:
    size_t Intern(std::string_view s);
    std::string_view At(size_t i) const { return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]); }
    size_t Size() const { return starts_.size() - 1; }

   private:
    void grow();
    std::string bytes_;
    std::vector<uint64_t> starts_{0};
    std::vector<uint32_t> slots_;  // index + 1; 0 free
  };
  struct Sheet {
    std::string name;
    std::vector<Cell> cells;  // by key
    std::vector<std::string> formulas;
    std::map<int64_t, double> widths;
    std::map<int64_t, double> heights;
  };

  Result<Cell*> cellAt(size_t sheet, int64_t row, int64_t column);
  Status checkName(std::string_view name, const Sheet* except) const;
  Status sheetXML(size_t index, zip::PartBuffer& out) const;
  std::string stylesXML() const;
  std::string workbookXML() const;
  Status sharedStringsXML(zip::PartBuffer& out) const;

  std::vector<Sheet> sheets_;
  StringTable strings_;
  std::vector<ExcelStyle> styles_;  // cell formats after the default one
  std::unordered_map<std::string, int64_t> styleIndex_;
  size_t active_ = 0;
  CalcProperties calc_;
};

// Column letters of a column counted from 0 (0 A, 25 Z, 26 AA).
std::string ColumnLetters(int64_t column);

}  // namespace nuvra::xlsx::internal
