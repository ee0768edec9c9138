// A coarse page-flow estimate of a native document's top-level blocks, in
// points with fixed constants: the page of each block, the page count and
// the pagination issues. It measures no fonts.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/domain/action.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::document {

struct PageGeometry {
  double contentWidth = 0;
  double printableHeight = 0;
};
PageGeometry pageGeometry(const workdoc::DocumentLayout& layout);

struct PageFlow {
  std::map<std::string, int> pageByBlock;  // top-level block id -> page from 1
  int pageCount = 1;
  std::vector<domain::PreflightIssue> issues;
};
PageFlow paginateDocument(const workdoc::NativeDocument& doc);

double estimatedBlockHeight(double contentWidth, const workdoc::Block& block);
double blockFontSize(double fallback, const workdoc::Block& block);
double blockLineHeight(double fallback, const workdoc::Block& block);
// "11pt", "14px" or "12" as a number (pixels read as points); 0 when unreadable.
double parseStyleNumber(std::string_view text);
double estimatedTextHeight(std::string_view text, double width, double size, double lineHeight);

}  // namespace nuvra::ai::document
