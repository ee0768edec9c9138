/*
 * Tracks row spans by adding a spanning cell's width to the next row's carry and booking its
 * removal at the first row it no longer covers.
 */
#include "internal/ai/document/table_columns.h"

#include <algorithm>

namespace nuvra::ai::document {

namespace {
constexpr int64_t kMaxColSpan = 1000;
constexpr int64_t kMaxRowSpan = 65534;
}  // namespace

void TableColumnCounter::BeginRow() {
  ++row_;
  carried_ += carryNext_;
  carryNext_ = 0;
  ownColumns_ = 0;
  if (auto it = expiring_.find(row_); it != expiring_.end()) {
    carried_ -= it->second;
    expiring_.erase(it);
  }
}

void TableColumnCounter::AddCell(int64_t colSpan, int64_t rowSpan) {
  int64_t width = std::clamp<int64_t>(colSpan, 1, kMaxColSpan);
  int64_t height = std::clamp<int64_t>(rowSpan, 1, kMaxRowSpan);
  ownColumns_ += width;
  if (height > 1) {
    carryNext_ += width;
    // A cell of height 3 in row 0 is carried into rows 1 and 2 and leaves at row 3.
    expiring_[std::max<int64_t>(row_, 0) + height] += width;
  }
}

}  // namespace nuvra::ai::document
