/*
 * Turns an approved outline into a finished deck, returned as JSON with a report. A model writes
 * each slide, a second call picks among locally generated compositions of it, and the whole deck
 * is then audited, given its images and compiled. Slides are made in outline order because each
 * prompt sees the ones kept before it. A failure is fed as text into the next attempt, with up to
 * three attempts for a slide and two rounds for the deck; a cancelled context ends the work at the
 * next check.
 */
#include <fmt/format.h>

#include <optional>

#include "internal/ai/deck/candidates.h"
#include "internal/ai/deck/design_gate.h"
#include "internal/ai/deck/preview.h"
#include "internal/ai/deck/quality.h"
#include "internal/ai/deck/slide_plan.h"
#include "internal/ai/deck/studio.h"
#include "internal/ai/deck/studio_prompts.h"
#include "internal/ai/prompt/parse/parse.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::deck {

namespace {

// An empty field is not an error: no id means the front candidate, and no slides means that
// candidate's own text is kept.
struct SlideReviewReply {
  std::string selectedCandidateId;
  std::vector<domain::PlannedSlide> slides;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("selectedCandidateId", s.selectedCandidateId);
    v("slides", s.slides);
  }
};

struct PlannedSlidesReply {
  std::vector<domain::PlannedSlide> slides;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("slides", s.slides);
  }
};

// The static empty outline gives the returned reference something to point at when the request has
// none. Otherwise it points into the request, which has to outlive it.
const domain::DeckOutline& outlineOf(const domain::DeckStudioRequest& request) {
  static const domain::DeckOutline kNone;
  return request.outline ? *request.outline : kNone;
}

// The outline slide's id always; its title when the slide has none.
void adoptOutlineIdentity(domain::PlannedSlide& slide, const domain::DeckOutlineSlide& outlineSlide) {
  slide.id = outlineSlide.id;
  if (text::IsBlank(slide.title)) slide.title = outlineSlide.title;
}

std::string joinTitles(const std::vector<std::string>& titles) { return text::Join(titles, ", "); }

}  // namespace

// Success means at least one slide; a reply without JSON, JSON that doesn't decode and an empty
// list are all failures. The label opens each message, which can end up in the next prompt by way
// of expandOutline.
Result<std::vector<domain::PlannedSlide>> parsePlannedSlides(std::string_view reply, std::string_view label) {
  std::string object = prompt::parse::ExtractJSONObject(reply);
  if (object.empty()) return FailForUser("{}: la respuesta no contiene JSON", label);
  PlannedSlidesReply parsed;
  if (auto st = json::UnmarshalInto(object, parsed); !st) return Fail(Wrapf(st.error(), "{} inválida", label));
  if (parsed.slides.empty()) return FailForUser("{} no devolvió diapositivas", label);
  // The explicit move avoids copying the vector, as a member of a local isn't moved on its own.
  return std::move(parsed.slides);
}

// With a blank failure, as on a first attempt, the evidence comes back unchanged. Otherwise the
// trimmed evidence, if there is any, is followed by an empty line and the correction block with
// the failure text.
std::string deckExpansionRetryContext(std::string_view evidence, std::string_view previousFailure) {
  std::string_view failure = text::TrimSpace(previousFailure);
  if (failure.empty()) return std::string(evidence);
  std::string out(text::TrimSpace(evidence));
  if (!out.empty()) out += "\n\n";
  out += "CORRECCIÓN OBLIGATORIA DEL INTENTO ANTERIOR:\n";
  out += failure;
  out += "\nNo repitas la misma composición. Conserva el mensaje aprobado y corrige específicamente esta insuficiencia.";
  return out;
}

// What the caller may rely on: a good status comes with a slide, and a bad one still carries a
// usable local candidate unless no candidates were generated. The count of candidates is set in
// either case.
SlideReview Studio::reviewSlide(const Context& ctx, const std::vector<domain::PlannedSlide>& previous,
                                std::string_view contextText, const domain::DeckStudioRequest& request,
                                const domain::DeckOutlineSlide& outlineSlide,
                                const domain::PlannedSlide& slide) const {
  const domain::DeckOutline& outline = outlineOf(request);
  const domain::DeckBrief& brief = request.brief;
  SlideReview out;
  auto candidates = generateSlideCandidates(previous, slide, outlineSlide, outline.artDirection, brief);
  out.candidates = static_cast<int64_t>(candidates.size());
  if (candidates.empty()) {
    out.status = Fail(Error("no hay composición segura para la slide", ErrorCode::kUserMessage));
    return out;
  }
  std::vector<std::string> previews;
  for (auto& c : candidates) {
    if (auto png = renderCandidatePreview(c.slide, brief); png) {
      c.preview = std::move(*png);
      previews.push_back(c.preview);
    }
  }
  // Previews go out as a bare list without ids, so it is all or none: with two images for three
  // candidates the model couldn't tell which one lacks its picture. Other providers get the text
  // prompt alone.
  if (request.provider != "openai" || previews.size() != candidates.size()) previews.clear();

  // The front candidate is the fallback for each failure of the model below. This is a reference
  // into the vector, so candidates must not grow or be reordered from here on.
  const domain::PlannedSlide& best = candidates.front().slide;
  auto reply = askModelWithImages(ctx, reviewSystemPrompt(brief),
                                  reviewUserPrompt(previous, contextText, candidates, brief, outline, outlineSlide, slide),
                                  4200, 0.2, request, previews);
  if (!reply) {
    out.slide = best;
    out.status = Fail(reply.error());
    return out;
  }
  std::string object = prompt::parse::ExtractJSONObject(*reply);
  if (object.empty()) {
    out.slide = best;
    out.status = Fail(Error("dirección de arte: la respuesta no contiene JSON", ErrorCode::kUserMessage));
    return out;
  }
  SlideReviewReply parsed;
  if (auto st = json::UnmarshalInto(object, parsed); !st) {
    out.slide = best;
    out.status = Fail(Wrapf(st.error(), "dirección de arte inválida"));
    return out;
  }
  // An empty or unknown id leaves the front candidate chosen instead of failing the review.
  const DeckCompositionCandidate* chosen = &candidates.front();
  for (const auto& c : candidates) {
    if (!parsed.selectedCandidateId.empty() && c.id == parsed.selectedCandidateId) {
      chosen = &c;
      break;
    }
  }
  domain::PlannedSlide result = chosen->slide;
  if (!parsed.slides.empty()) {
    // The model may rewrite the content, but template and composition are put back from the chosen
    // candidate, so a reply can't bring in a layout that wasn't among the candidates. Slides after
    // the first are ignored.
    result = parsed.slides.front();
    result.templateId = chosen->slide.templateId;
    result.composition = chosen->slide.composition;
  }
  // The rewritten text hasn't been through the candidate generator, so its geometry is checked
  // again. If it no longer fits, the chosen candidate goes back with its own text and a failed
  // status.
  if (auto st = validateCandidateGeometry(result, brief); !st) {
    out.slide = chosen->slide;
    out.status = Fail(Wrapf(st.error(), "el copy revisado invalidó la composición"));
    return out;
  }
  out.slide = std::move(result);
  return out;
}

// A failed status can still come with slides: the list is empty when the call or the parsing
// failed, but filled when a slide was found too thin. expandOutline uses that difference to find a
// fallback.
SlideBatch Studio::expandBatch(const Context& ctx, const std::vector<domain::DeckOutlineSlide>& outlineSlides,
                               const std::vector<domain::PlannedSlide>& previous,
                               const domain::DeckStudioRequest& request, std::string_view contextText) const {
  const domain::DeckBrief& brief = request.brief;
  SlideBatch out;
  auto reply = askModelWithImages(
      ctx, expansionSystemPrompt(brief),
      expansionUserPrompt(outlineSlides, previous, contextText, brief, outlineOf(request)), 5200, 0.55, request, {});
  if (!reply) {
    out.status = Fail(reply.error());
    return out;
  }
  auto parsed = parsePlannedSlides(*reply, "expansión");
  if (!parsed) {
    out.status = Fail(parsed.error());
    return out;
  }
  // Replies are matched to the outline by position. For two outline slides and a reply of one, the
  // second becomes a placeholder; for a reply of three, the third is dropped.
  for (size_t i = 0; i < outlineSlides.size(); ++i) {
    if (i < parsed->size()) {
      domain::PlannedSlide s = (*parsed)[i];
      adoptOutlineIdentity(s, outlineSlides[i]);
      out.slides.push_back(std::move(s));
    } else {
      out.slides.push_back(placeholderSlide(outlineSlides[i]));
    }
  }
  // Grows with each slide that passes, so the next review is compared with its neighbours from
  // this batch as well as with the earlier ones.
  std::vector<domain::PlannedSlide> seen = previous;
  for (size_t i = 0; i < out.slides.size(); ++i) {
    const auto& outlineSlide = outlineSlides[i];
    domain::PlannedSlide& slide = out.slides[i];
    SlideReview review = reviewSlide(ctx, seen, contextText, request, outlineSlide, slide);
    out.candidates += review.candidates;
    if (review.status) {
      slide = std::move(*review.slide);
    } else {
      out.warnings.push_back(fmt::format(
          "La diapositiva {} usó la mejor composición del preflight local porque el crítico visual no devolvió una "
          "selección válida.",
          text::Quote(outlineSlide.title)));
      // A local candidate is taken only if it has a composition; otherwise the slide stays as the
      // expansion wrote it.
      if (review.slide && review.slide->composition) slide = std::move(*review.slide);
    }
    // Needed a second time, because the review may have replaced the slide with one whose id and
    // title came from the model.
    adoptOutlineIdentity(slide, outlineSlide);
    if (auto st = validatePlannedSlideSubstance(slide, outlineSlide, brief); !st) {
      out.status = Fail(st.error());
      return out;
    }
    seen.push_back(slide);
  }
  return out;
}

// Sends the outline slides one at a time, so a retry repeats one slide and not the deck. Each ends
// up accepted, kept as a fallback with a warning, or replaced by a placeholder and listed as
// degraded; a cancel returns the round as far as it got.
DeckRound Studio::expandOutline(const Context& ctx, std::string_view contextText,
                                const domain::DeckStudioRequest& request) const {
  DeckRound round;
  for (const auto& outlineSlide : outlineOf(request).slides) {
    struct Kept {
      domain::PlannedSlide slide;
      std::vector<std::string> warnings;
      int64_t candidates = 0;
    };
    // Holds the latest attempt whose copy was valid, even if it failed the stricter substance
    // check. It carries its own warnings and count, so those of discarded attempts stay out of the
    // report.
    std::optional<Kept> fallback;
    std::string failure;
    bool accepted = false;
    for (int attempt = 1; attempt <= 3 && !accepted; ++attempt) {
      // A cancelled request must not go on asking the model for every slide.
      if (auto st = ctx.Err(); !st) {
        round.interrupted = st;
        return round;
      }
      std::string attemptContext = deckExpansionRetryContext(contextText, failure);
      SlideBatch batch = expandBatch(ctx, {outlineSlide}, round.slides, request, attemptContext);
      // An attempt that failed before producing slides has an empty list here and leaves an
      // earlier fallback in place. The values are copied, since the accepted path below moves them
      // out of the batch.
      if (batch.slides.size() == 1 && validatePlannedSlideCopy(batch.slides.front())) {
        fallback = Kept{batch.slides.front(), batch.warnings, batch.candidates};
      }
      if (batch.status) {  // a batch of one that passed holds its one slide
        round.slides.push_back(std::move(batch.slides.front()));
        for (auto& w : batch.warnings) round.report.warnings.push_back(std::move(w));
        round.candidates += batch.candidates;
        accepted = true;
      } else {
        failure = batch.status.error().Message();
      }
    }
    if (accepted) continue;
    // A cancel during the third attempt looks like an ordinary failure, and the check at the top
    // of the loop isn't reached again. Without this one the slide would be reported as degraded.
    if (auto st = ctx.Err(); !st) {
      round.interrupted = st;
      return round;
    }
    if (fallback) {
      round.slides.push_back(std::move(fallback->slide));
      for (auto& w : fallback->warnings) round.report.warnings.push_back(std::move(w));
      round.report.warnings.push_back(fmt::format(
          "La diapositiva {} se conservó porque era utilizable, aunque no alcanzó por completo la auditoría de "
          "profundidad: {}.",
          text::Quote(outlineSlide.title), failure));
      round.candidates += fallback->candidates;
    } else {
      // The placeholder holds the slide's position for the prompts that follow. A round with a
      // degraded title isn't audited, and its slides don't get delivered.
      round.report.degraded.push_back(outlineSlide.title);
      round.slides.push_back(placeholderSlide(outlineSlide));
    }
  }
  return round;
}

// Order matters here: the rounds settle the slides, images are resolved once for the chosen round
// only, and compiling comes after that so the asset ids are already in the props. Failing images
// and a failed design gate become warnings, while a deck with undeveloped slides is an error.
Result<std::string> Studio::GenerateJSON(const Context& ctx, std::string_view requestJSON) const {
  NUVRA_TRY(auto request, decodeDeckRequest(requestJSON));
  NUVRA_CHECK(validateDeckStudioModel(request));
  if (!request.outline || request.outline->slides.empty()) {
    return Fail(Error("la expansión necesita un esquema aprobado", ErrorCode::kUserMessage));
  }
  const domain::DeckBrief& brief = request.brief;
  request.outline = normalizeOutline(*request.outline, brief);
  Research research = researchDeckBrief(ctx, brief);

  struct Outcome {
    DeckRound round;
    Status gate;
    bool audited = false;
    bool auditAnswered = false;
  };
  // Kept apart from the last round, because a later one may be worse: if round one is audited but
  // fails the gate and round two has a degraded slide, round one is delivered.
  std::optional<Outcome> lastAudited;
  Outcome last;
  std::string contextText = research.evidence;
  for (int roundNumber = 1; roundNumber <= 2; ++roundNumber) {
    Outcome outcome;
    outcome.round = expandOutline(ctx, contextText, request);
    NUVRA_CHECK(outcome.round.interrupted);
    Status roundStatus;
    if (!outcome.round.report.degraded.empty()) {
      roundStatus = Fail(Errorf("no fue posible desarrollar {}", joinTitles(outcome.round.report.degraded)));
    } else {
      DeckAudit audit = auditDeckArtDirection(ctx, outcome.round.slides, request);
      // A cancel during the audit is caught here, before its result is taken for a finished one.
      NUVRA_CHECK(ctx.Err());
      outcome.round.slides = std::move(audit.slides);
      for (auto& w : audit.warnings) outcome.round.report.warnings.push_back(std::move(w));
      outcome.audited = true;
      outcome.auditAnswered = audit.modelAnswered;
      outcome.gate = validateDeckDesignQuality(outcome.round.slides);
      roundStatus = outcome.gate;
      // A copy, because outcome is moved into last just below.
      lastAudited = outcome;
    }
    last = std::move(outcome);
    if (roundStatus) break;
    // Built from the original evidence and not from the previous context, so corrections don't
    // pile up.
    contextText = research.evidence +
                  fmt::format("\n\nCORRECCIÓN GLOBAL PARA EL NUEVO INTENTO: el deck anterior falló la auditoría por {}. "
                              "Rediseña el conjunto con más sustancia, variedad de siluetas y recursos visuales "
                              "pertinentes.",
                              roundStatus.error().Message());
  }
  Outcome chosen = lastAudited ? std::move(*lastAudited) : std::move(last);
  domain::DeckGenerationReport report = std::move(chosen.round.report);
  // Reached only if no round could be audited, since an audited one has no degraded slides.
  if (!report.degraded.empty()) {
    return Failf(
        "no se entregó una presentación degradada: no fue posible diseñar {} después de tres intentos; vuelve a "
        "generar desde el esquema",
        joinTitles(report.degraded));
  }
  report.globalAuditCompleted = chosen.auditAnswered;
  if (!chosen.gate) {
    report.warnings.push_back(fmt::format(
        "La presentación se generó completa, aunque la auditoría visual recomienda una revisión adicional: {}.",
        chosen.gate.error().Message()));
  }

  // No deck asset ids are passed, as this deck is new: an id the model wrote itself is handled as
  // a request.
  DeckImages images = resolveDeckImages(ctx, chosen.round.slides);
  // Keeps a cancel from passing as a deck whose images merely couldn't be found.
  NUVRA_CHECK(ctx.Err());
  for (auto& w : images.warnings) report.warnings.push_back(std::move(w));
  report.imagesRequested = images.requested;
  report.imagesResolved = images.resolved;

  domain::DocumentPlan plan;
  plan.schemaVersion = 1;
  plan.skillId = "presentation-deck";
  plan.themeId = brief.themeId;
  plan.slides = std::move(images.slides);
  std::string title(text::TrimSpace(request.outline->title));
  if (title.empty()) title = brief.topic;

  SlidePlanCompilation compiled = compileSlidePlanWithBrief(title, &plan, brief);
  if (!compiled.document) return Fail(compiled.document.error());
  workdoc::NativeDocument doc = std::move(*compiled.document);
  // The keys are the ids written into the slots, so slides and assets must come from the same
  // resolve call.
  doc.assets = std::move(images.assets);
  json::Value ai = json::Value::object();
  ai["skillId"] = "presentation-deck";
  ai["themeId"] = brief.themeId;
  ai["artDirection"] = json::ToValue(request.outline->artDirection);
  // Without sources the extension holds null, not an empty array.
  ai["sources"] = research.sources.empty() ? json::Value(nullptr) : json::ToValue(research.sources);
  ai["imagesResolved"] = images.resolved;
  doc.extensions["ai"] = std::move(ai);

  for (const auto& issue : compiled.issues) report.warnings.push_back(issue.message);
  // Counts stop at the plan limit, so slides beyond it are neither reported nor counted as
  // reviewed.
  size_t compiledSlides = std::min(plan.slides.size(), kMaxPlanSlides);
  report.slideCount = static_cast<int64_t>(compiledSlides);
  report.candidatesGenerated = chosen.round.candidates;
  report.slidesVisuallyReviewed = 0;
  for (size_t i = 0; i < compiledSlides; ++i) {
    const auto& composition = plan.slides[i].composition;
    if (composition && !composition->candidateId.empty()) ++report.slidesVisuallyReviewed;
  }
  // Moved only now, after the extension above has read the sources.
  report.sources = std::move(research.sources);

  // Checked last, when the assets and the extension are in place, so the document is validated as
  // it will be sent.
  if (auto st = doc.Validate(); !st) return Fail(Wrapf(st.error(), "el deck con recursos visuales es inválido"));
  auto out = json::Marshal(DeckResult{std::move(doc), std::move(report)});
  if (!out) return Fail(Wrapf(out.error(), "marshal deck"));
  return std::move(*out);
}

}  // namespace nuvra::ai::deck
