// Composition candidates: for one planned slide, up to three alternative
// layouts (a slide template with composition hints) drawn from a fixed recipe
// table, kept only when they suit the content and the outline role and lie on
// the canvas without overlapping blocks, then scored by a deterministic rule
// with short Spanish reasons. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/ai/domain/action.h"
#include "internal/ai/domain/deck.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::ai::deck {

struct CompositionRecipe {
  std::string templateId;
  std::string archetype;
  std::string focalPoint;
  std::string balance;
  std::string rhythm;
  std::string mediaTreatment;
};

// The 39 recipes in their fixed order.
const std::vector<CompositionRecipe>& compositionRecipes();

struct DeckCompositionCandidate {
  std::string id;  // equals slide.composition->candidateId
  domain::PlannedSlide slide;  // templateId and composition are the candidate's
  int score = 0;
  std::vector<std::string> reasons;  // never empty
  std::string preview;  // PNG data URL, filled by the slide review
};

// `previous` are the planned slides before this one (only the last is read);
// `brief` is expected normalised. At most 3 candidates, best first.
std::vector<DeckCompositionCandidate> generateSlideCandidates(const std::vector<domain::PlannedSlide>& previous,
                                                              const domain::PlannedSlide& slide,
                                                              const domain::DeckOutlineSlide& outline,
                                                              const domain::DeckArtDirection& art,
                                                              const domain::DeckBrief& brief);

// Whether the slide compiled and placed on its template lies fully on the
// canvas with no overlapping blocks; one Spanish error text otherwise.
Status validateCandidateGeometry(const domain::PlannedSlide& slide, const domain::DeckBrief& brief);
// The canvas and overlap checks over placed blocks, numbered from 1.
Status validatePlacedGeometry(const std::vector<workdoc::PresentationExtraBlock>& placed);

std::string compositionCandidateID(std::string_view templateId, std::string_view archetype,
                                   std::string_view focalPoint, std::string_view balance, std::string_view rhythm,
                                   std::string_view mediaTreatment);
bool candidateMatchesRole(const domain::PlannedSlide& slide, const domain::DeckOutlineSlide& outline,
                          const CompositionRecipe& recipe);
std::pair<int, std::vector<std::string>> scoreCompositionCandidate(const std::vector<domain::PlannedSlide>& previous,
                                                                   const domain::PlannedSlide& slide,
                                                                   const domain::DeckOutlineSlide& outline,
                                                                   const domain::DeckArtDirection& art);
std::vector<DeckCompositionCandidate> selectDistinctCandidates(const std::vector<DeckCompositionCandidate>& candidates,
                                                               size_t n);
std::vector<DeckCompositionCandidate> fillCandidateVariants(std::vector<DeckCompositionCandidate> candidates,
                                                            const domain::DeckBrief& brief);

}  // namespace nuvra::ai::deck
