// The deck design gate: judges a whole deck of planned slides for layout
// variety, visual weight, rhythm and the geometry of candidate-composed
// slides. Answers with Ok or one Spanish finding; never changes the slides.
// Pure; safe from any thread.
#pragma once

#include <vector>

#include "internal/ai/domain/action.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::ai::deck {

Status validateDeckDesignQuality(const std::vector<domain::PlannedSlide>& slides);

// Same template id, or equal non-empty archetypes with equal balances.
bool sameSilhouette(const domain::PlannedSlide& earlier, const domain::PlannedSlide& later);

}  // namespace nuvra::ai::deck
