// Document composition: turns the assistant's document action (HTML content
// and an optional plan) into a styled native document with resolved images,
// a generated table of contents and a preflight report. Slide plans go to the
// slide plan compiler. Stateless; safe to call from concurrent turns.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/document/images.h"
#include "internal/ai/domain/action.h"
#include "internal/ai/domain/chat.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::document {

// One piece of web evidence gathered in the turn; composition reads only the
// title and the address.
struct WebResult {
  std::string title;
  std::string url;
};

struct CompileRequest {
  std::string skillId;  // "auto" when the request carried no editor context
  std::string title;    // "Documento generado" when the editor context has none
  bool noteMode = false;  // the editor holds a Markdown note
  std::vector<WebResult> webResults;  // in the order found
};

// Completes the result's action: a plan from the skill's profile where one is
// needed, the compiled document and the preflight report. Never fails: a
// failed compilation becomes a report with status "error". `images` may be
// null (then no image resolves). The clock stamps sources and the document.
domain::ChatResult Compile(const Context& ctx, const ImageResolver* images, const CompileRequest& request,
                           domain::ChatResult result, const Clock& clock = SystemClock());

// --- Steps of the pipeline, exposed for the chat service and tests. ---

// The slide-plan branch: the plan's slides become a presentation.
domain::ChatResult compilePresentationAction(std::string_view title, domain::ChatResult result);

// The document pipeline over the action's HTML content and its plan.
Result<std::pair<workdoc::NativeDocument, domain::PreflightReport>> compileDocumentPlan(
    const Context& ctx, std::string_view title, std::string_view content, domain::DocumentPlan& plan,
    const ImageResolver* images, const Clock& clock = SystemClock());

// Marks the plan's sources verified when this turn's results confirm them and
// adds one verified source per new address. Idempotent; no-op without a plan.
void mergeVerifiedPlanSources(domain::DocumentPlan* plan, const std::vector<WebResult>& results,
                              const Clock& clock = SystemClock());

// The id (trimmed, "source" when empty), or the first "<id>-<n>" from 2 on
// that is not used. The caller records it.
std::string uniquePlanSourceID(std::string_view id, const std::set<std::string>& used);

// Margin preset and page size from the brief's density, output format and
// page target.
workdoc::DocumentLayout documentLayoutForBrief(const domain::DocumentBrief* brief, std::string_view skillId,
                                               workdoc::DocumentLayout layout);

// "error" at the first error issue, else "warning" when any issue warns,
// else "ready".
std::string preflightStatus(const std::vector<domain::PreflightIssue>& issues);

}  // namespace nuvra::ai::document
