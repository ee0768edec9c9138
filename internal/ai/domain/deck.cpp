/*
 * Tidies a deck brief and derives the bullet limit from its density.
 */
#include "internal/ai/domain/deck.h"

#include <algorithm>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::domain {

DeckBrief DeckBrief::Normalize() const {
  DeckBrief b = *this;
  b.topic = text::TrimSpace(topic);
  b.audience = text::TrimSpace(audience);
  b.goal = text::TrimSpace(goal);
  b.tone = text::TrimSpace(tone);
  b.notes = text::TrimSpace(notes);
  if (b.language.empty()) b.language = "es";
  // The default has to come before the clamp: 0 becomes 8, whereas the clamp alone would make it
  // 3.
  if (b.slideCount <= 0) b.slideCount = 8;
  b.slideCount = std::clamp<int64_t>(b.slideCount, 3, 30);
  if (b.density != "airy" && b.density != "balanced" && b.density != "dense" && b.density != "extensive") {
    b.density = "balanced";
  }
  return b;
}

int DeckBrief::MaxBulletsPerSlide() const {
  if (density == "airy") return 2;
  if (density == "dense") return 5;
  if (density == "extensive") return 6;
  // Covers "balanced" and also any unknown density, in case the brief was not normalised.
  return 3;
}

}  // namespace nuvra::ai::domain
