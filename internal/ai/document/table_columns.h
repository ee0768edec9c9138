// Counts the columns each row of a table occupies, including the cells that
// row spans from earlier rows carry into it. One counter for every table
// check, so native blocks and assistant HTML agree on what is ragged.
#pragma once

#include <cstdint>
#include <map>

namespace nuvra::ai::document {

class TableColumnCounter {
 public:
  // Starts the next row: the columns carried into it by earlier row spans.
  void BeginRow();
  // Adds a cell; spans below 1 count as 1 (HTML caps them at 1000 and 65534).
  void AddCell(int64_t colSpan, int64_t rowSpan);
  // Columns of the current row so far.
  int64_t Columns() const { return carried_ + ownColumns_; }

 private:
  int64_t row_ = -1;
  int64_t carried_ = 0;     // occupied by spans of earlier rows
  int64_t ownColumns_ = 0;  // started in this row
  int64_t carryNext_ = 0;   // new carries from this row
  std::map<int64_t, int64_t> expiring_;  // first row no longer covered -> columns
};

}  // namespace nuvra::ai::document
