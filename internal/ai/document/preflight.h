// The preflight report of a compiled document: pagination, assets,
// editorial consistency, and the plan's sections, sources and claims.
#pragma once

#include <string_view>
#include <vector>

#include "internal/ai/domain/action.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::document {

struct PreflightResult {
  std::string status;
  int estimatedPageCount = 1;
  std::vector<domain::PreflightIssue> issues;
};
PreflightResult preflightDocument(const workdoc::NativeDocument& doc);

std::vector<domain::PreflightIssue> editorialDocumentIssues(const workdoc::NativeDocument& doc);
std::vector<domain::PreflightIssue> plannedSectionIssues(const std::vector<workdoc::Block>& blocks,
                                                         const domain::DocumentPlan* plan);
std::vector<domain::PreflightIssue> evidencePlanIssues(const domain::DocumentPlan* plan);

// WCAG contrast of two hex colours; 21 when either does not parse.
double contrastRatio(std::string_view a, std::string_view b);
// Relative luminance of "#RGB" or "#RRGGBB"; false for anything else.
bool hexLuminance(std::string_view color, double& luminance);

}  // namespace nuvra::ai::document
