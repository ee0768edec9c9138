/*
 * Turns a parsed assistant reply into a compiled document plus a preflight report. Compile returns
 * early for replies that need no document, fills in a missing skill id, plan and schema version,
 * then hands over to the slide branch or to source merging followed by compileDocumentPlan. The
 * plan inside the action is edited in place along the way, so sources must be merged before
 * compilation reads them. A failed compilation does not leave Compile as an error but as an issue
 * in the action's report.
 */
#include "internal/ai/document/compile.h"

#include <map>

#include <fmt/format.h>

#include "internal/ai/deck/slide_plan.h"
#include "internal/ai/document/html_blocks.h"
#include "internal/ai/document/preflight.h"
#include "internal/ai/document/profile.h"
#include "internal/ai/document/theme.h"
#include "internal/ai/document/toc.h"
#include "internal/ai/skills/skills.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {

using domain::ChatResult;
using domain::DocumentPlan;
using domain::PreflightIssue;
using domain::PreflightReport;

namespace {

constexpr const char* kDefaultTitle = "Documento generado";

template <class T>
json::Value listOrNull(const std::vector<T>& v) {
  return v.empty() ? json::Value(nullptr) : json::ToValue(v);
}

// themeId is taken from the theme actually applied and not from plan.themeId, so it agrees with
// the colours and fonts stored beside it.
json::Value aiExtension(const DocumentPlan& plan, const editorialTheme& theme) {
  json::Value ai = json::Value::object();
  ai["skillId"] = plan.skillId;
  ai["themeId"] = theme.id;
  ai["brief"] = plan.brief ? json::ToValue(*plan.brief) : json::Value(nullptr);
  ai["claims"] = listOrNull(plan.claims);
  ai["sources"] = listOrNull(plan.sources);
  ai["theme"] = json::Value{{"accent", theme.accent},
                            {"secondary", theme.secondary},
                            {"muted", theme.muted},
                            {"surface", theme.surface},
                            {"border", theme.border},
                            {"displayFont", theme.font},
                            {"bodyFont", theme.bodyFont},
                            {"bodySize", theme.bodySize},
                            {"bodyLineHeight", theme.bodyLineHeight}};
  return ai;
}

PreflightReport errorReport(std::vector<PreflightIssue> issues) {
  return PreflightReport{"error", 0, std::move(issues)};
}

}  // namespace

// A warning is only remembered because a later error must still outrank it: warning then error
// gives "error". Any other severity counts as ready, as does an empty list.
std::string preflightStatus(const std::vector<PreflightIssue>& issues) {
  bool warned = false;
  for (const PreflightIssue& i : issues) {
    if (i.severity == "error") return "error";
    warned = warned || i.severity == "warning";
  }
  return warned ? "warning" : "ready";
}

std::string uniquePlanSourceID(std::string_view id, const std::set<std::string>& used) {
  std::string base(text::TrimSpace(id));
  if (base.empty()) base = "source";
  if (!used.contains(base)) return base;
  // Ends because the set is finite. With "a" and "a-2" taken, n = 2 fails and n = 3 yields "a-3".
  for (int n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", base, n);
    if (!used.contains(candidate)) return candidate;
  }
}

void mergeVerifiedPlanSources(DocumentPlan* plan, const std::vector<WebResult>& results, const Clock& clock) {
  if (plan == nullptr) return;
  // Holds pointers into results, which stays unchanged here. For a repeated address the last
  // result wins in this map, while the loop further down appends the first one. Results without an
  // address are left out, so a source with an empty url cannot be verified.
  std::map<std::string, const WebResult*> byURL;
  for (const WebResult& r : results)
    if (!r.url.empty()) byURL[r.url] = &r;
  std::string now = FormatRFC3339Local(clock.Now());
  std::set<std::string> used, seen;
  for (domain::ResearchSource& s : plan->sources) {
    used.insert(s.id);
    // Whatever the plan claimed is dropped; only a match in this turn's results sets the flag
    // again.
    s.verified = false;
    if (auto it = byURL.find(s.url); it != byURL.end()) {
      s.verified = true;
      if (text::IsBlank(s.title)) s.title = it->second->title;
      if (text::IsBlank(s.accessedAt)) s.accessedAt = now;
    }
    // Recorded even when unconfirmed, so an address the plan already lists is not appended again.
    // Addresses are compared as exact strings.
    seen.insert(s.url);
  }
  for (size_t i = 0; i < results.size(); ++i) {
    const WebResult& r = results[i];
    if (r.url.empty() || seen.contains(r.url)) continue;
    domain::ResearchSource s;
    // Numbered by position in results, skipped entries included: if the second of three has no
    // url, the new ids are source-1 and source-3.
    s.id = uniquePlanSourceID(fmt::format("source-{}", i + 1), used);
    s.title = r.title;
    s.url = r.url;
    s.accessedAt = now;
    s.verified = true;
    used.insert(s.id);
    seen.insert(s.url);
    plan->sources.push_back(std::move(s));
  }
}

// With a brief, the margin preset is overwritten even when density is blank, whereas the page size
// changes only for the two A4 spellings.
workdoc::DocumentLayout documentLayoutForBrief(const domain::DocumentBrief* brief, std::string_view skillId,
                                               workdoc::DocumentLayout layout) {
  if (brief == nullptr) return layout;
  std::string density = text::ToLower(text::TrimSpace(brief->density));
  if (density == "airy") layout.marginPreset = "wide";
  else if (density == "dense" || density == "compact") layout.marginPreset = "moderate";
  else layout.marginPreset = "normal";
  std::string format = text::ToLower(text::TrimSpace(brief->outputFormat));
  if (format == "a4" || format == "pdf-a4") layout.pageSize = "a4";
  // Comes last to override density: an airy executive-report with a target of 2 pages ends up
  // "moderate", with 3 it stays "wide". The skill id is matched exactly.
  if (skillId == "executive-report" && (brief->pageTarget == 1 || brief->pageTarget == 2))
    layout.marginPreset = "moderate";
  return layout;
}

Result<std::pair<workdoc::NativeDocument, PreflightReport>> compileDocumentPlan(const Context& ctx,
                                                                                std::string_view title,
                                                                                std::string_view content,
                                                                                DocumentPlan& plan,
                                                                                const ImageResolver* images,
                                                                                const Clock& clock) {
  // Version 0 is refused here as well, so a direct caller must set the version first, as Compile
  // does.
  if (plan.schemaVersion.value != 1 && plan.schemaVersion.value != 2)
    return Failf("unsupported document plan schemaVersion {}", plan.schemaVersion.value);
  std::optional<documentProfile> profile = applyDocumentProfile(&plan, title);

  auto parsed = nativeBlocksFromAIHTML(content);
  if (!parsed) return Fail(Error::Wrap("compile AI content", std::move(parsed).error()));
  std::vector<workdoc::Block> blocks = std::move(*parsed);
  // Blank content parses without error into an empty list, so it needs its own check.
  if (blocks.empty()) return Failf("the plan did not produce document blocks");
  blocks = removeGeneratedTableOfContents(std::move(blocks));

  ResolvedImages resolved = images ? images->ResolveImages(ctx, &plan) : ResolvedImages{};
  MaterializedBlocks placed = materializeImagePlaceholders(std::move(blocks), resolved.byIntent);

  const editorialTheme& theme = editorialThemeForPlan(plan);
  blocks = applyEditorialPlan(std::move(placed.blocks), plan, theme);

  workdoc::NativeDocument doc = workdoc::NewNativeDocument(title, clock);
  // Set before the table of contents is built, because that step takes the layout as input.
  doc.layout = documentLayoutForBrief(plan.brief ? &*plan.brief : nullptr, plan.skillId, doc.layout);
  if (profile) blocks = buildSemanticTableOfContents(std::move(blocks), *profile, theme, doc.layout);
  doc.blocks = std::move(blocks);
  doc.assets = std::move(placed.assets);
  doc.metadata.updatedAt = FormatRFC3339Local(clock.Now());
  doc.extensions["ai"] = aiExtension(plan, theme);

  PreflightResult pre = preflightDocument(doc);
  PreflightReport report;
  // Issue order is fixed: image resolution, document checks, planned sections, evidence. The
  // status is worked out after all four are joined.
  report.issues = std::move(resolved.issues);
  for (PreflightIssue& i : pre.issues) report.issues.push_back(std::move(i));
  for (PreflightIssue& i : plannedSectionIssues(doc.blocks, &plan)) report.issues.push_back(std::move(i));
  for (PreflightIssue& i : evidencePlanIssues(&plan)) report.issues.push_back(std::move(i));
  report.status = preflightStatus(report.issues);
  report.estimatedPageCount = pre.estimatedPageCount;
  // Serialized before the report is moved out in the return, so the document carries the same
  // report as the action.
  doc.extensions["aiPreflight"] = json::ToValue(report);

  if (auto valid = doc.Validate(); !valid) return Fail(Error::Wrap("compiled document is invalid", valid.error()));
  return std::pair{std::move(doc), std::move(report)};
}

// Needs result.action to be set; Compile checks that first. A failure switches the mode to answer
// and lists the compiler's own issues ahead of the failure; success forces replaceDocument
// whatever mode the reply asked for.
ChatResult compilePresentationAction(std::string_view title, ChatResult result) {
  domain::DocumentAction& action = *result.action;
  const DocumentPlan* plan = action.plan ? &*action.plan : nullptr;
  deck::SlidePlanCompilation compiled = deck::CompileSlidePlan(title, plan);
  if (!compiled.document) {
    action.mode = domain::kModeAnswer;
    compiled.issues.push_back(
        PreflightIssue{"slide_plan_compile_failed", "error", compiled.document.error().Message(), {}, 0});
    action.preflight = errorReport(std::move(compiled.issues));
    return result;
  }
  action.mode = domain::kModeReplaceDocument;
  action.compiledDocument = std::move(*compiled.document);
  PreflightReport report;
  // Must read the issues before they are moved into the report.
  report.status = preflightStatus(compiled.issues);
  report.estimatedPageCount = plan ? static_cast<int64_t>(plan->slides.size()) : 0;
  report.issues = std::move(compiled.issues);
  action.preflight = std::move(report);
  return result;
}

ChatResult Compile(const Context& ctx, const ImageResolver* images, const CompileRequest& request, ChatResult result,
                   const Clock& clock) {
  if (!result.action || !result.parsed) return result;
  domain::DocumentAction& action = *result.action;
  if (action.mode == domain::kModeAnswer) return result;
  if (request.noteMode) return result;

  const skills::SkillProfile& skill = skills::ResolveSkill(request.skillId);
  const std::string& skillId = skill.id;
  std::string title(text::TrimSpace(request.title));
  if (title.empty()) title = kDefaultTitle;
  if (action.skillId.empty()) action.skillId = skillId;
  // Routing follows the request's skill only, never the reply's own ids.
  bool presentation = skills::IsPresentationSkill(skillId);

  if (!action.plan && !presentation && (skill.compilesDocument || skill.usesDocumentPlan))
    if (auto plan = newDocumentPlanFromProfile(skillId, title, request.webResults, clock)) action.plan = std::move(plan);
  // Still without a plan when a presentation reply brought none or the skill yields none; then
  // only the skill id was filled in.
  if (!action.plan) return result;

  DocumentPlan& plan = *action.plan;
  if (plan.skillId.empty()) plan.skillId = skillId;
  // Only an unset version gets a default; on the document branch a 3 passes through and is refused
  // by compileDocumentPlan.
  if (plan.schemaVersion.value == 0) plan.schemaVersion = presentation ? 1 : 2;
  // action and plan refer into result, so neither may be used after this move.
  if (presentation) return compilePresentationAction(title, std::move(result));

  // Must precede compilation, which copies plan.sources into the document's extension and checks
  // evidence against the plan.
  mergeVerifiedPlanSources(&plan, request.webResults, clock);
  auto compiled = compileDocumentPlan(ctx, title, action.content, plan, images, clock);
  // The mode is left as it was, unlike in the slide branch.
  if (!compiled) {
    action.preflight = errorReport({PreflightIssue{"plan_compile_failed", "error", compiled.error().Message(), {}, 0}});
    return result;
  }
  action.compiledDocument = std::move(compiled->first);
  action.preflight = std::move(compiled->second);
  return result;
}

}  // namespace nuvra::ai::document
