// The generated table of contents: a numbered entry with dot leaders and the
// estimated page for each eligible heading, placed after the cover between
// page breaks. A table the model wrote itself is removed first.
#pragma once

#include <string>
#include <vector>

#include "internal/ai/document/profile.h"
#include "internal/ai/document/theme.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::document {

struct tocTarget {
  std::string blockId;
  std::string title;
  int level = 0;  // depth from 0
  std::string number;  // "2.1"
};

std::vector<workdoc::Block> removeGeneratedTableOfContents(std::vector<workdoc::Block> blocks);
std::vector<workdoc::Block> buildSemanticTableOfContents(std::vector<workdoc::Block> blocks,
                                                         const documentProfile& profile, const editorialTheme& theme,
                                                         const workdoc::DocumentLayout& layout);
std::vector<tocTarget> tableOfContentsTargets(const std::vector<workdoc::Block>& blocks, int deepest);
bool isTableOfContentsTarget(int deepest, const workdoc::Block& block);
workdoc::Block tableOfContentsEntry(int entry, const std::string& headingID, const std::string& title, int depth,
                                    const std::string& number, int page, const editorialTheme& theme);
std::string formatTOCPageNumber(int page, std::string_view format);
std::string romanPageNumber(int n);

}  // namespace nuvra::ai::document
