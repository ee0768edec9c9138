// Document profiles: for each skill that writes whole documents, its
// editorial theme, table-of-contents depth and expected sections. The table
// is built once and read-only; lookups hand out deep copies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/document/compile.h"
#include "internal/ai/domain/action.h"

namespace nuvra::ai::document {

struct documentProfile {
  std::string skillId;
  std::string themeId;
  bool includeTOC = false;
  int tocMaxLevel = 0;
  std::vector<domain::PlannedSection> sections;
};

// A copy of the skill's profile (exact id) with the cover titled `title` and
// blank section fields filled from their role.
std::optional<documentProfile> resolveDocumentProfile(std::string_view skillId, std::string_view title);

// A schema-2 plan made from the skill's profile, its sources this turn's
// results; none when the skill has no profile.
std::optional<domain::DocumentPlan> newDocumentPlanFromProfile(std::string_view skillId, std::string_view title,
                                                               const std::vector<WebResult>& results,
                                                               const Clock& clock = SystemClock());

// Merges the profile of the plan's skill into the plan; returns the profile
// (its table of contents off for short briefs), or none.
std::optional<documentProfile> applyDocumentProfile(domain::DocumentPlan* plan, std::string_view title);

std::string defaultSectionIntent(std::string_view role);
std::string defaultSectionKeyMessage(std::string_view role);
std::string defaultSectionLayout(std::string_view role);
std::string defaultSectionDensity(std::string_view role);

}  // namespace nuvra::ai::document
