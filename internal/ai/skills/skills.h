// The assistant's skills: the built-in table of 18 kinds of writing work with
// their instructions and rubric, lookup by id, the membership tests and the
// keyword router for automatic choice. The table is built once and never
// changes; every function is safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuvra::ai::skills {

// "inline-patch", "structured-section", "full-document" or "presentation".
inline constexpr const char* kTierInlinePatch = "inline-patch";
inline constexpr const char* kTierStructuredSection = "structured-section";
inline constexpr const char* kTierFullDocument = "full-document";
inline constexpr const char* kTierPresentation = "presentation";

struct SkillProfile {
  std::string id;
  std::string name;          // Spanish display name
  std::string instructions;  // Spanish, for the model
  std::string outputTier;
  std::vector<std::string> qualityChecks;  // Spanish rubric lines
  bool usesDocumentPlan = false;
  bool compilesDocument = false;
};

// The profile of the trimmed, lower-cased id; the "auto" profile otherwise.
const SkillProfile& ResolveSkill(std::string_view id);

// The local-* and focus-* skills (ids trimmed and lower-cased first).
bool IsLocalSkill(std::string_view id);
// The focus-* skills.
bool IsFocusSkill(std::string_view id);
// "presentation-deck".
bool IsPresentationSkill(std::string_view id);

// The skill a request's words ask for: "presentation-deck",
// "editorial-cover", "academic-essay", "research-report",
// "executive-report", or "auto" when no keyword matches.
std::string InferSkill(std::string_view text);

}  // namespace nuvra::ai::skills
