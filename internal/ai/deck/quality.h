// Slide content quality rules: whether an outline says something (titles
// that are conclusions, intents that explain what a slide must prove) and
// whether a planned slide is clean (no visible markup, no hanging sentence)
// and deep enough for the deck's density and layout. Each rule answers with
// Ok or one Spanish error text. Pure functions over constant tables.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "internal/ai/domain/action.h"
#include "internal/ai/domain/deck.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::deck {

// "none", "fade", "slideLeft", "slideUp", "zoom" (letter case counts).
bool isAllowedSlideTransition(std::string_view transition);

// Trimmed, lower-cased, Spanish accents and ñ folded, white space collapsed.
std::string normalizeDeckPhrase(std::string_view text);
// Maximal runs of Unicode letters and digits.
int wordCount(std::string_view text);

Status validateDeckOutlineQuality(const domain::DeckOutline& outline);
Status validatePlannedSlideCopy(const domain::PlannedSlide& slide);
Status validatePlannedCopyValue(std::string_view slideTitle, std::string_view field, std::string_view value);
Status validatePlannedComponentProps(std::string_view slideTitle, std::string_view path,
                                     const std::map<std::string, json::Value>& props);
// `brief` is expected normalised.
Status validatePlannedSlideSubstance(const domain::PlannedSlide& slide, const domain::DeckOutlineSlide& outline,
                                     const domain::DeckBrief& brief);

}  // namespace nuvra::ai::deck
