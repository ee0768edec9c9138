// The presentation studio: outlines a deck with a cloud model, expands the
// approved outline slide by slide (composition candidates, previews, review,
// substance checks, a whole-deck audit and the design gate), resolves its
// images and compiles it; and reworks or inserts one slide of an open deck.
// A plain record built once by the AI engine; it holds no mutable state, so
// any number of calls may run on it at once. Requests and results cross as
// JSON text; error texts are Spanish.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/deck/candidates.h"
#include "internal/ai/domain/action.h"
#include "internal/ai/domain/deck.h"
#include "internal/ai/media/resolve.h"
#include "internal/ai/port/port.h"
#include "internal/websearch/public_url.h"
#include "internal/websearch/searcher.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/document.h"
#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::ai::deck {

// One image request made into an embedded asset; the seam tests replace.
using DeckImageResolver = std::function<Result<media::ResolvedImage>(
    const Context& ctx, const websearch::MultiSearcher* searcher, const domain::ImageIntent& intent)>;

// What a generated deck comes back as.
struct DeckResult {
  workdoc::NativeDocument document;
  domain::DeckGenerationReport report;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("document", s.document);
    v("report", s.report);
  }
};

struct DeckImages {
  std::vector<domain::PlannedSlide> slides;  // same length and order as given
  std::map<std::string, workdoc::Asset> assets;
  std::vector<std::string> warnings;
  int64_t requested = 0;
  int64_t resolved = 0;
};

struct DeckAudit {
  std::vector<domain::PlannedSlide> slides;
  std::vector<std::string> warnings;
  bool modelAnswered = false;  // the remote audit ran and answered
};

struct SlideReview {
  Status status;                              // Ok, or why the review failed
  std::optional<domain::PlannedSlide> slide;  // absent only when no candidate existed
  int64_t candidates = 0;                     // candidates made for the review
};

struct SlideBatch {
  Status status;  // the first finding or model failure; slides so far stay
  std::vector<domain::PlannedSlide> slides;
  std::vector<std::string> warnings;
  int64_t candidates = 0;
};

struct DeckRound {
  std::vector<domain::PlannedSlide> slides;
  domain::DeckGenerationReport report;  // only degraded and warnings
  int64_t candidates = 0;
  Status interrupted;  // the context ended between model calls
};

struct Studio {
  std::shared_ptr<port::Engine> engine;               // may be absent: every model call then fails
  std::shared_ptr<const websearch::MultiSearcher> web;  // may be absent: no web evidence or images
  // Test seams; production leaves them unset.
  websearch::PublicNetwork network;  // for evidence fetching and image downloads
  DeckImageResolver resolveImage;    // absent: media::ResolveImage
  const Clock* clock = nullptr;      // absent: the system clock

  Result<std::string> GenerateOutlineJSON(const Context& ctx, std::string_view requestJSON) const;
  Result<std::string> GenerateJSON(const Context& ctx, std::string_view requestJSON) const;
  Result<std::string> EditJSON(const Context& ctx, std::string_view requestJSON) const;

  // The only way the studio reaches a model: one non-streamed chat, top-p 0.9.
  Result<std::string> askModelWithImages(const Context& ctx, std::string_view system, std::string_view user,
                                         int64_t maxTokens, double temperature,
                                         const domain::DeckStudioRequest& request,
                                         const std::vector<std::string>& images) const;

  struct Research {
    std::string evidence;
    std::vector<domain::ResearchSource> sources;
  };
  // Best effort under 20 seconds; empty without searcher, topic or results.
  Research researchDeckBrief(const Context& ctx, const domain::DeckBrief& brief) const;

  // Every "image-slot" with a purpose and no asset id of the deck becomes an
  // embedded asset. `deckAssets` are the asset ids the deck already holds.
  DeckImages resolveDeckImages(const Context& ctx, const std::vector<domain::PlannedSlide>& slides,
                               const std::set<std::string>& deckAssets = {}) const;

  DeckRound expandOutline(const Context& ctx, std::string_view contextText,
                          const domain::DeckStudioRequest& request) const;
  SlideBatch expandBatch(const Context& ctx, const std::vector<domain::DeckOutlineSlide>& outlineSlides,
                         const std::vector<domain::PlannedSlide>& previous, const domain::DeckStudioRequest& request,
                         std::string_view contextText) const;
  SlideReview reviewSlide(const Context& ctx, const std::vector<domain::PlannedSlide>& previous,
                          std::string_view contextText, const domain::DeckStudioRequest& request,
                          const domain::DeckOutlineSlide& outlineSlide, const domain::PlannedSlide& slide) const;
  DeckAudit auditDeckArtDirection(const Context& ctx, const std::vector<domain::PlannedSlide>& slides,
                                  const domain::DeckStudioRequest& request) const;

  const Clock& clockOrSystem() const { return clock ? *clock : SystemClock(); }
};

// Decoded with the provider trimmed and lower-cased, the model trimmed and
// the brief normalised.
Result<domain::DeckStudioRequest> decodeDeckRequest(std::string_view text);
// Only the three cloud providers and general, high-capacity models.
Status validateDeckStudioModel(std::string_view provider, std::string_view model);
inline Status validateDeckStudioModel(const domain::DeckStudioRequest& request) {
  return validateDeckStudioModel(request.provider, request.model);
}

Result<domain::DeckOutline> parseDeckOutline(std::string_view reply);
domain::DeckOutline normalizeOutline(const domain::DeckOutline& outline, const domain::DeckBrief& brief);
domain::DeckArtDirection normalizeArtDirection(const domain::DeckArtDirection& art, const domain::DeckBrief& brief);

std::string deckExpansionRetryContext(std::string_view evidence, std::string_view previousFailure);
// `label` names the reply in the messages ("expansión").
Result<std::vector<domain::PlannedSlide>> parsePlannedSlides(std::string_view reply, std::string_view label);
// The slide that stands in for one no attempt could design.
domain::PlannedSlide placeholderSlide(const domain::DeckOutlineSlide& outlineSlide);

}  // namespace nuvra::ai::deck
