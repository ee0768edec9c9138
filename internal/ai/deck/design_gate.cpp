/*
 * Judges a planned deck in a single pass that counts built-in layouts, archetypes, visual slides
 * and significant slides, then holds those counts against limits that depend on deck size. The
 * first failed check returns, so a call yields one finding. The geometry of candidate-composed
 * slides is checked inside the counting loop, and so comes ahead of the count checks. Archetype
 * and rhythm checks come last and are skipped unless at least half of the slides, rounded up, are
 * composed.
 */
#include "internal/ai/deck/design_gate.h"

#include <map>
#include <set>
#include <string>

#include "internal/ai/deck/candidates.h"
#include "internal/ai/domain/deck.h"
#include "internal/ai/domain/slide_components.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::deck {
namespace {

bool isBuiltInTemplate(std::string_view id) {
  for (const auto& t : workdoc::SlideTemplates())
    if (t.id == id) return true;
  return false;
}

// A table is enough by itself. Otherwise one component with a known id will do, compared after
// trimming, so " chart " counts and an unknown id does not.
bool isVisual(const domain::PlannedSlide& s) {
  if (s.table) return true;
  for (const auto& c : s.components) {
    std::string_view id = text::TrimSpace(c.componentId);
    for (const auto& d : domain::PresentationComponents())
      if (d.id == id) return true;
  }
  return false;
}

bool isSignificantTemplate(std::string_view id) {
  return id == "cover" || id == "quote" || id == "section" || id == "statement" || id == "side-title" ||
         id == "three-points";
}

// The steps are inclusive: 4 slides need 2 layouts, 5 need 3, 8 need 4 and 12 need 5.
int minLayouts(int n) { return n >= 12 ? 5 : n >= 8 ? 4 : n >= 5 ? 3 : 2; }
int minArchetypes(int n) { return n >= 10 ? 4 : n >= 6 ? 3 : 2; }

}  // namespace

bool sameSilhouette(const domain::PlannedSlide& earlier, const domain::PlannedSlide& later) {
  // Ids are compared as stored, without trimming, unlike the layout count below.
  if (earlier.templateId == later.templateId) return true;
  return earlier.composition && later.composition && !earlier.composition->archetype.empty() &&
         earlier.composition->archetype == later.composition->archetype &&
         earlier.composition->balance == later.composition->balance;
}

Status validateDeckDesignQuality(const std::vector<domain::PlannedSlide>& slides) {
  if (slides.empty()) return Failf("no contiene slides");
  const domain::DeckBrief brief = domain::DeckBrief{}.Normalize();
  const int n = static_cast<int>(slides.size());
  std::map<std::string, int> layoutUses;
  std::set<std::string> archetypes;
  int composed = 0, visual = 0, significant = 0;
  for (const auto& s : slides) {
    std::string layout(text::TrimSpace(s.templateId));
    const bool builtIn = isBuiltInTemplate(layout);
    // An unknown template neither helps the minimum nor counts towards the cap on repeated
    // layouts.
    if (builtIn) ++layoutUses[layout];
    if (s.composition && !s.composition->candidateId.empty()) {
      if (!s.composition->archetype.empty()) archetypes.insert(s.composition->archetype);
      if (auto geometry = validateCandidateGeometry(s, brief); !geometry)
        return FailForUser("la composición de {} no superó el preflight geométrico: {}", text::Quote(s.title),
                     geometry.error().Message());
      ++composed;
    }
    const bool v = isVisual(s);
    if (v) ++visual;
    // A visual slide is significant on whatever layout it sits, so this count is never below the
    // visual one.
    if (v || isSignificantTemplate(layout)) ++significant;
  }
  int pairs = 0;
  // Three equal slides in a row make two pairs.
  for (int i = 1; i < n; ++i)
    if (sameSilhouette(slides[i - 1], slides[i])) ++pairs;

  const int layouts = static_cast<int>(layoutUses.size());
  if (layouts < minLayouts(n))
    return FailForUser("sólo usa {} layouts distintos; necesita al menos {}", layouts, minLayouts(n));
  // Half, rounded up: 5 slides need 3.
  if (const int need = (n + 1) / 2; visual < need)
    return FailForUser("sólo {} de {} slides usan imagen, componente, gráfica o tabla; necesita al menos {}", visual, n,
                 need);
  // Three quarters, rounded up: 5 slides need 18 / 4 = 4.
  if (const int need = (3 * n + 3) / 4; significant < need)
    return FailForUser("sólo {} de {} slides tienen una composición visual significativa; necesita al menos {}",
                 significant, n, need);
  if (n >= 5) {
    // A third, rounded up: 7 slides allow 3 uses. The map is sorted, so the first offender by name
    // is reported.
    const int most = (n + 2) / 3;
    for (const auto& [layout, uses] : layoutUses)
      if (uses > most)
        return FailForUser("el layout {} aparece {} veces; el máximo para este deck es {}", text::Quote(layout), uses, most);
  }
  if (composed < (n + 1) / 2) return Ok();
  if (const int found = static_cast<int>(archetypes.size()); found < minArchetypes(n))
    return FailForUser("el deck sólo usa {} arquetipos compositivos; necesita al menos {}", found, minArchetypes(n));
  if (n >= 5 && pairs >= 2)
    return FailForUser("hay {} repeticiones adyacentes de la misma silueta; el ritmo global admite como máximo una", pairs);
  return Ok();
}

}  // namespace nuvra::ai::deck
