// The slide plan compiler: turns the slides of a slide plan into a native
// presentation document whose main flow only separates the slides and whose
// visible content sits in framed extra blocks placed by the slide templates.
// What cannot be kept legibly is cut, replaced or dropped and reported as a
// preflight issue. Stateless; safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/domain/action.h"
#include "internal/ai/domain/deck.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/document.h"
#include "nuvra-shared/workdoc/placement.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::deck {

inline constexpr size_t kMaxPlanSlides = 40;

struct SlidePlanCompilation {
  Result<workdoc::NativeDocument> document;   // the error when compilation failed
  std::vector<domain::PreflightIssue> issues;  // gathered up to a failure too
};

// Compiles with the default deck brief (density "balanced").
SlidePlanCompilation CompileSlidePlan(std::string_view title, const domain::DocumentPlan* plan);
// `brief` is expected normalised; only its density is read.
SlidePlanCompilation compileSlidePlanWithBrief(std::string_view title, const domain::DocumentPlan* plan,
                                               const domain::DeckBrief& brief);

// A fresh block id for a role word ("title", "bullet", "table"...).
using SlideIDGenerator = std::function<std::string(std::string_view role)>;

struct SlideContentFromPlan {
  workdoc::SlideContent content;  // theme and font scale left for the caller
  std::vector<domain::PreflightIssue> issues;
};
SlideContentFromPlan slideContentFromPlan(int slideNumber, const SlideIDGenerator& nextID,
                                          const domain::PlannedSlide& slide, const domain::DeckBrief& brief);

// Theme colours, fonts and an entrance animation for the component blocks of
// the media and body lists.
void styleSlideComponents(workdoc::SlideContent& content, const workdoc::PresentationTheme& theme);
bool slideTemplateFits(std::string_view templateID, const workdoc::SlideContent& content);
std::string chooseRichSlideTemplate(const workdoc::SlideContent& content);
std::string defaultSlideTemplate(const workdoc::SlideContent& content);
// Moves eyebrow and subtitle blocks into the body when the template has a
// body slot but none for them.
void normalizeSlideRolesForTemplate(workdoc::SlideContent& content, const workdoc::SlideTemplate& tmpl);
std::optional<workdoc::Block> tableBlockFrom(const domain::PlannedTable* table, const std::string& id);

// Visible text of a possibly marked-up value: tags and script/style dropped,
// entities decoded, white space collapsed.
std::string sanitizeSlideText(std::string_view text);
std::map<std::string, json::Value> sanitizeComponentProps(const std::map<std::string, json::Value>& props);
json::Value sanitizeComponentPropValue(const json::Value& value);

}  // namespace nuvra::ai::deck
