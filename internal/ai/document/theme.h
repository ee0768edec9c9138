// Editorial themes and the styling passes that give compiled blocks their
// look: text defaults per block kind, role styles, planned-section page
// breaks and recipes, the cover, and page-break tidying. The theme table is
// built once and read-only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/domain/action.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::document {

struct editorialTheme {
  std::string id;
  std::string accent;
  std::string secondary;
  std::string muted;
  std::string surface;
  std::string border;
  std::string font;  // display font
  std::string bodyFont;
  std::string bodySize;
  std::string bodyLineHeight;
};

// The theme with this id, or null.
const editorialTheme* findEditorialTheme(std::string_view id);
// The plan's theme, else the one its skill implies ("academic-indigo" by default).
const editorialTheme& editorialThemeForPlan(const domain::DocumentPlan& plan);

std::vector<workdoc::Block> applyEditorialPlan(std::vector<workdoc::Block> blocks, const domain::DocumentPlan& plan,
                                               const editorialTheme& theme);

// Fills blank colour, font and size keys of the run's first textStyle mark
// (adding one when it has none); values already there win.
void appendTextStyleDefaults(std::vector<workdoc::Mark>& marks, const std::map<std::string, std::string>& defaults);

// Index of the heading a planned section names, or -1.
int findSectionHeading(const std::vector<workdoc::Block>& blocks, const domain::PlannedSection& section);
// Trimmed, lower-cased, white-space runs reduced to one space.
std::string normalizeSectionText(std::string_view text);
// Trimmed, lower-cased, only a-z 0-9 "-" "_" kept; "image" when empty.
std::string safeAssetID(std::string_view id);
// Drops page breaks at the start, after another break, and at the end.
std::vector<workdoc::Block> tidyPageBreaks(std::vector<workdoc::Block> blocks);

}  // namespace nuvra::ai::document
