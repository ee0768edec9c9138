// Deck briefs, outlines, studio requests and reports: what crosses between
// the web interface and the presentation studio. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/ai/domain/action.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::domain {

struct DeckBrief {
  std::string topic;
  std::string audience;
  std::string goal;
  std::string tone;
  int64_t slideCount = 0;
  std::string themeId;
  std::string language;
  std::string density;  // "airy", "balanced", "dense" or "extensive"
  std::string notes;

  // A copy with trimmed texts, language "es" by default, 3..30 slides (8 when
  // unset) and a known density ("balanced" otherwise).
  DeckBrief Normalize() const;
  int MaxBulletsPerSlide() const;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("topic", s.topic);
    v("audience", s.audience, json::kOmitEmpty);
    v("goal", s.goal, json::kOmitEmpty);
    v("tone", s.tone, json::kOmitEmpty);
    v("slideCount", s.slideCount, json::kOmitEmpty);
    v("themeId", s.themeId, json::kOmitEmpty);
    v("language", s.language, json::kOmitEmpty);
    v("density", s.density, json::kOmitEmpty);
    v("notes", s.notes, json::kOmitEmpty);
  }
};

struct DeckArtDirection {
  std::string concept_;  // JSON "concept"; the name is a C++ keyword
  std::string compositionStyle;  // "editorial", "minimal", "cinematic", "data-led" or "academic"
  std::string imageTreatment;
  std::string spatialRhythm;  // "airy", "balanced" or "compact"
  std::string contrast;
  std::string motif;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("concept", s.concept_, json::kOmitEmpty);
    v("compositionStyle", s.compositionStyle, json::kOmitEmpty);
    v("imageTreatment", s.imageTreatment, json::kOmitEmpty);
    v("spatialRhythm", s.spatialRhythm, json::kOmitEmpty);
    v("contrast", s.contrast, json::kOmitEmpty);
    v("motif", s.motif, json::kOmitEmpty);
  }
};

struct DeckOutlineSlide {
  std::string id;     // "s1"
  std::string title;  // the conclusion the slide communicates
  std::string intent;
  std::string role;
  std::string visualIntent;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("title", s.title);
    v("intent", s.intent, json::kOmitEmpty);
    v("role", s.role, json::kOmitEmpty);
    v("visualIntent", s.visualIntent, json::kOmitEmpty);
  }
};

struct DeckOutline {
  std::string title;
  DeckArtDirection artDirection;
  std::vector<DeckOutlineSlide> slides;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("title", s.title);
    v("artDirection", s.artDirection);
    v("slides", s.slides, json::kEmptyArray);
  }
};

struct DeckStudioRequest {
  std::string provider;
  std::string model;
  DeckBrief brief;
  std::optional<DeckOutline> outline;  // the approved outline, for the deck itself

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.provider);
    v("model", s.model);
    v("brief", s.brief);
    v("outline", s.outline, json::kOmitEmpty);
  }
};

struct DeckEditRequest {
  std::string provider;
  std::string model;
  DeckBrief brief;
  workdoc::NativeDocument document;  // the open deck
  int64_t selectedSlideIndex = 0;
  std::string instruction;
  std::string operation;  // "insertAfter" or "replaceSlide"; else inferred

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.provider);
    v("model", s.model);
    v("brief", s.brief);
    v("document", s.document);
    v("selectedSlideIndex", s.selectedSlideIndex, json::kOmitEmpty);
    v("instruction", s.instruction);
    v("operation", s.operation, json::kOmitEmpty);
  }
};

struct DeckGenerationReport {
  int64_t slideCount = 0;
  std::vector<std::string> degraded;  // titles of slides the studio could not design
  std::vector<std::string> warnings;
  int64_t imagesRequested = 0;
  int64_t imagesResolved = 0;
  int64_t candidatesGenerated = 0;
  int64_t slidesVisuallyReviewed = 0;
  bool globalAuditCompleted = false;
  std::vector<ResearchSource> sources;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("slideCount", s.slideCount);
    v("degraded", s.degraded, json::kOmitEmpty);
    v("warnings", s.warnings, json::kOmitEmpty);
    v("imagesRequested", s.imagesRequested, json::kOmitEmpty);
    v("imagesResolved", s.imagesResolved, json::kOmitEmpty);
    v("candidatesGenerated", s.candidatesGenerated, json::kOmitEmpty);
    v("slidesVisuallyReviewed", s.slidesVisuallyReviewed, json::kOmitEmpty);
    v("globalAuditCompleted", s.globalAuditCompleted, json::kOmitEmpty);
    v("sources", s.sources, json::kOmitEmpty);
  }
};

struct DeckEditResult {
  workdoc::NativeDocument document;  // the whole deck after the edit
  DeckGenerationReport report;
  std::string operation;
  int64_t slideIndex = 0;
  std::string summary;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("document", s.document);
    v("report", s.report);
    v("operation", s.operation);
    v("slideIndex", s.slideIndex);
    v("summary", s.summary);
  }
};

}  // namespace nuvra::ai::domain
