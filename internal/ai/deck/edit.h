// Deck slide editing: rebuilds an editable slide plan from an open
// presentation, has the model design one slide (the replacement of the
// selected slide or a new slide after it) with the deck generator's
// candidate, review and geometry machinery, and writes that slide back into
// the document's presentation state while every other slide keeps its
// blocks. Entry point: Studio::EditJSON. These helpers are pure except
// designDeckEditSlide, which asks the model; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/deck/studio.h"
#include "internal/ai/domain/action.h"
#include "internal/ai/domain/deck.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/document.h"
#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::ai::deck {

inline constexpr const char* kDeckEditInsertAfter = "insertAfter";
inline constexpr const char* kDeckEditReplaceSlide = "replaceSlide";

// Decoded with the provider trimmed and lower-cased, model, instruction and
// operation trimmed and the brief normalised; an empty instruction fails.
Result<domain::DeckEditRequest> decodeDeckEditRequest(std::string_view text);

// The request's brief completed from the deck: topic from the title, theme
// from the presentation state (else the first preset), the deck's slide
// count; normalised again.
domain::DeckBrief deckEditBrief(const domain::DeckBrief& brief, const workdoc::NativeDocument& doc,
                                const workdoc::PresentationState& state);

// 1 plus the top-level page breaks, raised to the highest extra-block slide.
int64_t deckEditSlideCount(const workdoc::NativeDocument& doc, const workdoc::PresentationState& state);

// The art direction kept under extensions "ai" (empty when absent or not
// readable), normalised with the brief.
domain::DeckArtDirection deckEditArtDirection(const workdoc::NativeDocument& doc, const domain::DeckBrief& brief);

// Own runs' text, trimmed; child blocks are not read.
std::string deckEditBlockText(const workdoc::Block& block);
// Cell texts row by row; none for a table without rows.
std::optional<domain::PlannedTable> plannedTableFromBlock(const workdoc::Block& block);

// Slide `slideNumber` (from 1) rebuilt from its extra blocks, with the
// template the compiler would give that content.
domain::PlannedSlide plannedSlideFromDeck(int64_t slideNumber, const workdoc::NativeDocument& doc,
                                          const workdoc::PresentationState& state);

// The outline entry of a rebuilt slide numbered `slideNumber` of `slideCount`.
domain::DeckOutlineSlide deckEditOutlineEntry(const domain::PlannedSlide& slide, int64_t slideNumber,
                                              int64_t slideCount);

struct EditableDeckPlan {
  std::vector<domain::PlannedSlide> slides;  // one per slide of the deck, at least 1
  domain::DeckOutline outline;               // normalised: at most 30 entries
};
EditableDeckPlan editableDeckPlan(const workdoc::NativeDocument& doc, const workdoc::PresentationState& state,
                                  const domain::DeckBrief& brief);

// "insertAfter" or "replaceSlide": the operation as sent when it is exactly
// one of them, else inferred from the instruction's words.
std::string resolveDeckEditOperation(std::string_view operation, std::string_view instruction);

// "slide-N" with the first N from the count plus 1 that no slide uses.
std::string nextDeckEditSlideID(const std::vector<domain::PlannedSlide>& slides);

struct DeckEditDesign {
  domain::PlannedSlide slide;
  std::vector<std::string> warnings;
  int64_t candidates = 0;  // composition candidates made for the slide
};
// One edit call, the copy rule, the slide review (its failure is a warning),
// local candidates when the slide still has no composition, and the
// geometry check. `request` carries provider, model, brief and outline.
Result<DeckEditDesign> designDeckEditSlide(const Studio& studio, const Context& ctx, std::string_view operation,
                                           const std::vector<domain::PlannedSlide>& previous,
                                           const domain::DeckStudioRequest& request,
                                           const domain::DeckOutlineSlide& outlineSlide,
                                           const domain::PlannedSlide& slide, std::string_view instruction);

// A page break and a hidden anchor paragraph open a new slide after slide
// `n`; later slides' extra blocks, transitions and backgrounds move up by 1.
workdoc::NativeDocument insertDeckEditSlide(int64_t n, const workdoc::NativeDocument& doc);
// Slide `n` loses its extra blocks, transition and background.
workdoc::NativeDocument replaceDeckEditSlide(int64_t n, const workdoc::NativeDocument& doc);
// Compiles and places the slide on slide `n` with "edit-" block ids.
workdoc::NativeDocument placeDeckEditSlide(int64_t n, const workdoc::NativeDocument& doc,
                                           const domain::PlannedSlide& slide, const domain::DeckBrief& brief);

// "prefix-N" with the smallest N from 1 that is no id of a top-level block
// or an extra block of the document (nor one of `extra`).
std::string nextDeckEditBlockID(const workdoc::NativeDocument& doc, std::string_view prefix);
std::string nextDeckEditBlockIDWithExtra(const workdoc::NativeDocument& doc, std::string_view prefix,
                                         const std::set<std::string, std::less<>>& extra);

std::string deckEditSummary(std::string_view operation, int64_t slideNumber);

}  // namespace nuvra::ai::deck
