// The Spanish prompts of the presentation studio's model calls: outline,
// slide expansion, slide review, whole-deck audit and slide editing, with
// the small text builders they share. Each asks for exactly one JSON object.
// Pure functions without failure; safe from any thread. Briefs are expected
// normalised.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/deck/candidates.h"
#include "internal/ai/domain/action.h"
#include "internal/ai/domain/deck.h"

namespace nuvra::ai::deck {

// By density; the dashes are EN DASH.
std::string textAmountPhrase(std::string_view density);
std::string depthGoalPhrase(std::string_view density);

std::string briefSummary(const domain::DeckBrief& brief);
std::string outlineSystemPrompt(const domain::DeckBrief& brief);
std::string outlineUserPrompt(std::string_view evidence, const domain::DeckBrief& brief);

std::string outlineSlideContext(const domain::DeckOutlineSlide& slide);
std::string designLedger(const std::vector<domain::PlannedSlide>& slides);
std::string artDirectionSummary(const domain::DeckArtDirection& art);
std::string expansionSystemPrompt(const domain::DeckBrief& brief);
std::string expansionUserPrompt(const std::vector<domain::DeckOutlineSlide>& slides,
                                const std::vector<domain::PlannedSlide>& previous, std::string_view context,
                                const domain::DeckBrief& brief, const domain::DeckOutline& outline);

std::string reviewSystemPrompt(const domain::DeckBrief& brief);
std::string reviewUserPrompt(const std::vector<domain::PlannedSlide>& previous, std::string_view context,
                             const std::vector<DeckCompositionCandidate>& candidates, const domain::DeckBrief& brief,
                             const domain::DeckOutline& outline, const domain::DeckOutlineSlide& outlineSlide,
                             const domain::PlannedSlide& slide);
// The fixed system text of the whole-deck audit (no final line feed).
const std::string& globalAuditSystemPrompt();
std::string globalAuditUserPrompt(const std::vector<domain::PlannedSlide>& slides,
                                  const std::map<std::string, std::vector<DeckCompositionCandidate>>& candidates,
                                  const domain::DeckOutline& outline);

std::string deckEditSystemPrompt(const domain::DeckBrief& brief);
// `operation` "insertAfter" inserts; anything else replaces.
std::string deckEditUserPrompt(std::string_view operation, const std::vector<domain::PlannedSlide>& earlier,
                               std::string_view instruction, const domain::DeckBrief& brief,
                               const domain::DeckOutline& outline, const domain::DeckOutlineSlide& outlineSlide,
                               const domain::PlannedSlide& current);

}  // namespace nuvra::ai::deck
