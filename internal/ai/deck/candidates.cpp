/*
 * Turns one planned slide into a short ranked list of layouts. generateSlideCandidates puts each
 * recipe on a copy of the slide, drops it if the role filter or the geometry check fails, and
 * scores the rest against the outline, the art direction and the previous slide. The survivors are
 * sorted, thinned to different templates where possible, and topped up with variants of the best
 * one if fewer than three remain. The candidate id, built from template and composition hints,
 * ties these steps together: it breaks score ties and detects duplicates. Apart from the recipe
 * table, which is built once and then read, no state is kept between calls.
 */
#include "internal/ai/deck/candidates.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/ai/deck/slide_plan.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/placement.h"

namespace nuvra::ai::deck {
namespace {

using domain::PlannedComposition;
using domain::PlannedSlide;

// Frames are measured on a canvas of 100 by 100 units. The extra 0.001 absorbs rounding in sums
// such as x + width: 60 + 40.0005 passes, 60 + 40.002 does not.
constexpr double kCanvasLimit = 100.001;
// Blocks must intrude on each other by more than this on both axes to count as overlapping, so
// shared edges and tiny rounding overlaps pass.
constexpr double kOverlapMargin = 0.15;
constexpr size_t kCandidateCount = 3;

// A table counts as one visual next to the components: two components and a table give 3, which
// rules out media-pair.
int visualCount(const PlannedSlide& s) { return static_cast<int>(s.components.size()) + (s.table ? 1 : 0); }
bool hasBody(const PlannedSlide& s) { return !text::IsBlank(s.body); }
size_t bulletCount(const PlannedSlide& s) { return s.bullets.items.size(); }
bool hasText(const PlannedSlide& s) { return bulletCount(s) > 0 || hasBody(s); }

// Trims the stored component id before comparing but not `id`, so callers pass the bare name. Case
// matters.
bool hasComponent(const PlannedSlide& s, std::string_view id) {
  for (const auto& c : s.components)
    if (text::TrimSpace(c.componentId) == id) return true;
  return false;
}

// An empty needle is found in any haystack. Scoring therefore checks that a composition exists
// before it searches for its rhythm.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Makes one id segment: spaces become dashes, then dashes at both ends are cut, so " two words "
// gives "two-words" and "-x-" gives "x". A value of spaces or dashes alone gives an empty segment.
std::string idPart(std::string_view value) {
  std::string s(value);
  std::replace(s.begin(), s.end(), ' ', '-');
  size_t b = s.find_first_not_of('-');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of('-');
  return s.substr(b, e - b + 1);
}

// The template enters the id but is not a field of the composition, so the caller also has to set
// templateId on the slide.
PlannedComposition compositionOf(const CompositionRecipe& r) {
  PlannedComposition c;
  c.candidateId = compositionCandidateID(r.templateId, r.archetype, r.focalPoint, r.balance, r.rhythm, r.mediaTreatment);
  c.archetype = r.archetype;
  c.focalPoint = r.focalPoint;
  c.balance = r.balance;
  c.rhythm = r.rhythm;
  c.mediaTreatment = r.mediaTreatment;
  return c;
}

// A frame without a height runs down to the bottom edge: y = 30 gives 70. From y = 100 on the
// result is zero or negative, which the canvas check rejects.
double frameHeight(const workdoc::BlockFrame& f) { return f.height ? *f.height : 100 - f.y; }

bool idTaken(const std::vector<DeckCompositionCandidate>& list, std::string_view id) {
  return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.id == id; });
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Values must be lower case, as scoring looks for the rhythm in lower-cased text and
// compares the media treatment exactly. A new template id also needs a rule in
// candidateMatchesRole, which otherwise lets it through for any slide. Ids must stay unique,
// because the sort uses them to break ties.
const std::vector<CompositionRecipe>& compositionRecipes() {
  static const std::vector<CompositionRecipe> recipes = {
      {"cover", "editorial-opening", "text", "left", "airy", "none"},
      {"cover", "editorial-opening", "text", "center", "airy", "none"},
      {"cover", "editorial-opening", "text", "left", "balanced", "none"},
      {"section", "chapter-break", "text", "left", "airy", "none"},
      {"section", "chapter-break", "text", "center", "airy", "none"},
      {"section", "chapter-break", "text", "left", "balanced", "none"},
      {"title-only", "single-claim", "text", "left", "airy", "none"},
      {"title-only", "single-claim", "text", "center", "airy", "none"},
      {"title-only", "single-claim", "text", "left", "balanced", "none"},
      {"statement", "manifesto", "text", "center", "airy", "none"},
      {"title-body", "editorial-essay", "text", "left", "balanced", "none"},
      {"title-body", "editorial-essay", "text", "left", "compact", "none"},
      {"title-bullets", "evidence-stack", "text", "left", "balanced", "none"},
      {"title-bullets", "evidence-stack", "text", "left", "compact", "none"},
      {"title-bullets", "evidence-stack", "text", "center", "compact", "none"},
      {"side-title", "asymmetric-editorial", "text", "asymmetric", "balanced", "none"},
      {"three-points", "horizontal-sequence", "text", "center", "balanced", "none"},
      {"media-right", "split-editorial", "balanced", "left", "balanced", "framed"},
      {"media-right", "split-editorial", "media", "left", "airy", "bleed"},
      {"media-left", "split-editorial", "balanced", "right", "balanced", "framed"},
      {"media-left", "split-editorial", "media", "right", "airy", "bleed"},
      {"hero-media-right", "cinematic-split", "media", "left", "airy", "bleed"},
      {"hero-media-right", "cinematic-split", "text", "left", "balanced", "contained"},
      {"hero-media-left", "cinematic-split", "media", "right", "airy", "bleed"},
      {"hero-media-left", "cinematic-split", "text", "right", "balanced", "contained"},
      {"media-top", "cinematic-panorama", "media", "center", "airy", "bleed"},
      {"media-full", "visual-evidence", "media", "center", "balanced", "bleed"},
      {"media-full", "visual-evidence", "media", "center", "airy", "framed"},
      {"media-pair", "visual-comparison", "media", "center", "balanced", "framed"},
      {"two-column", "structured-comparison", "balanced", "center", "balanced", "contained"},
      {"two-column", "structured-comparison", "text", "left", "compact", "contained"},
      {"two-column", "structured-comparison", "media", "right", "airy", "bleed"},
      {"big-number", "data-spotlight", "data", "center", "airy", "none"},
      {"quote", "quotation", "text", "left", "airy", "none"},
      {"quote", "quotation", "text", "center", "airy", "none"},
      {"quote", "quotation", "text", "left", "balanced", "none"},
      {"quote-media", "portrait-quotation", "balanced", "left", "airy", "bleed"},
      {"quote-media", "portrait-quotation", "text", "left", "balanced", "contained"},
      {"quote-media", "portrait-quotation", "media", "left", "airy", "framed"},
  };
  return recipes;
}

// Segments keep their place even when empty, so an empty focal point shows up as four dashes in a
// row. fillCandidateVariants joins its segments directly and gets the same form, since the recipe
// values have no spaces or outer dashes.
std::string compositionCandidateID(std::string_view templateId, std::string_view archetype,
                                   std::string_view focalPoint, std::string_view balance, std::string_view rhythm,
                                   std::string_view mediaTreatment) {
  return text::Join(std::vector<std::string>{idPart(templateId), idPart(archetype), idPart(focalPoint),
                                             idPart(balance), idPart(rhythm), idPart(mediaTreatment)},
                    "--");
}

// Decides by content and outline alone whether a template makes sense; whether the content fits on
// it is left to validateCandidateGeometry. The template is read from the recipe, not from the
// slide. Several templates can accept the same slide: a cover with just a title passes both
// "cover" and "title-only".
bool candidateMatchesRole(const PlannedSlide& slide, const domain::DeckOutlineSlide& outline,
                          const CompositionRecipe& recipe) {
  // The role is compared whole after trimming and lower-casing, so " Cover " counts as "cover",
  // while the visual intent is searched for a word inside free text.
  const std::string role = text::ToLower(text::TrimSpace(outline.role));
  const bool quotation = contains(text::ToLower(outline.visualIntent), "cita");
  const int visuals = visualCount(slide);
  const size_t bullets = bulletCount(slide);
  const std::string& t = recipe.templateId;
  if (t == "cover") return role == "cover" && visuals == 0;
  if (t == "section") return role == "section" && visuals == 0;
  if (t == "title-only") return !hasText(slide) && visuals == 0;
  if (t == "statement" || t == "title-body") return visuals == 0 && bullets == 0 && hasBody(slide);
  if (t == "title-bullets") return visuals == 0 && bullets >= 1;
  // Body text alone is enough here, since zero bullets is within the limit of 4. Five bullets
  // leave title-bullets as the one text list template.
  if (t == "side-title") return visuals == 0 && hasText(slide) && bullets <= 4;
  if (t == "three-points") return visuals == 0 && bullets == 3;
  if (t == "media-right" || t == "media-left" || t == "two-column") return hasText(slide) && visuals >= 1;
  if (t == "media-full" || t == "media-top") return visuals >= 1 && !hasText(slide);
  // Exactly two visuals, with or without text; with text, the capacity and overlap checks have the
  // last word.
  if (t == "media-pair") return visuals == 2;
  if (t == "hero-media-right" || t == "hero-media-left") return visuals >= 1 && bullets == 0 && !hasBody(slide);
  // Asks for the component and ignores text, so a stat slide with a body also matches the
  // media-plus-text templates above.
  if (t == "big-number") return hasComponent(slide, "stat-highlight");
  if (t == "quote") return visuals == 0 && quotation;
  if (t == "quote-media") return visuals >= 1 && quotation;
  // Templates without a rule pass here. An id the slide compiler replaces is still rejected by the
  // template comparison in validateCandidateGeometry.
  return true;
}

// Does a trial run of compiling and placing the slide and judges the outcome, without changing the
// slide. The local counter gives the blocks of this trial distinct ids, and it restarts at 1 on
// each call.
Status validateCandidateGeometry(const PlannedSlide& slide, const domain::DeckBrief& brief) {
  int counter = 0;
  SlideIDGenerator nextID = [&counter](std::string_view role) {
    return fmt::format("candidate-{}-{}", role, ++counter);
  };
  workdoc::SlideContent content = slideContentFromPlan(1, nextID, slide, brief).content;
  // A changed template means the compiled slide is no longer the layout its candidate id names.
  // The comparison is exact, so stray spaces around a template id fail as well.
  if (content.templateId != slide.templateId) return FailForUser("la plantilla necesitó reparación");
  if (!slideTemplateFits(content.templateId, content))
    return FailForUser("la receta no tiene capacidad para todo el contenido");
  const auto placed = workdoc::PlaceSlideContent(1, content);
  // This has to be caught here, because validatePlacedGeometry finds nothing to reject in an empty
  // list and returns Ok.
  if (placed.empty()) return FailForUser("la composición quedó vacía");
  return validatePlacedGeometry(placed);
}

// Stops at the first problem. Block i is checked against the canvas and then against the blocks
// after it, so each pair is compared once, and an overlap of blocks 1 and 3 is reported before
// block 2 lying off the canvas.
Status validatePlacedGeometry(const std::vector<workdoc::PresentationExtraBlock>& placed) {
  for (size_t i = 0; i < placed.size(); ++i) {
    const auto& fi = placed[i].frame;
    const double hi = fi ? frameHeight(*fi) : 0;
    // The test for a missing frame must come first, as the rest of the condition dereferences it.
    if (!fi || fi->x < 0 || fi->y < 0 || fi->width <= 0 || hi <= 0 || fi->x + fi->width > kCanvasLimit ||
        fi->y + hi > kCanvasLimit)
      return FailForUser("el bloque {} quedó fuera del lienzo", i + 1);
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const auto& fj = placed[j].frame;
      // A later block without a frame is skipped, not accepted: the outer loop reaches it and
      // reports it as off the canvas.
      if (!fj) continue;
      const double hj = frameHeight(*fj);
      // All four comparisons must hold, two for each axis. With blocks 50 wide at x = 0 and x =
      // 49.9, 50 is not above 50.05, so they pass; at x = 49.8, 50 is above 49.95 and the x axis
      // overlaps.
      if (fj->x + fj->width > fi->x + kOverlapMargin && fi->x + fi->width > fj->x + kOverlapMargin &&
          fj->y + hj > fi->y + kOverlapMargin && fi->y + hi > fj->y + kOverlapMargin)
        return FailForUser("los bloques {} y {} se solapan", i + 1, j + 1);
    }
  }
  return Ok();
}

// Adds fixed bonuses and deductions to a base of 60, or 68 with a visual. The rhythm and media
// treatment bonuses and both deductions leave no reason, so two candidates can show the same
// reasons with different scores. A stat slide on big-number with no other match scores 68 + 22 =
// 90.
std::pair<int, std::vector<std::string>> scoreCompositionCandidate(const std::vector<PlannedSlide>& previous,
                                                                   const PlannedSlide& slide,
                                                                   const domain::DeckOutlineSlide& outline,
                                                                   const domain::DeckArtDirection& art) {
  // The space keeps the end of one field and the start of the next from forming a word that
  // neither contains. The searches below use word stems, so "compar" finds both "comparar" and
  // "comparación".
  const std::string intent = text::ToLower(outline.visualIntent + " " + outline.intent);
  const std::string style = text::ToLower(art.compositionStyle + " " + art.concept_);
  const std::string& t = slide.templateId;
  const PlannedComposition comp = slide.composition.value_or(PlannedComposition{});
  std::vector<std::string> reasons;
  int score = 60;
  if (visualCount(slide) > 0) {
    score = 68;
    reasons.push_back("da al recurso visual una zona real");
  }
  // One chain, so at most one content bonus applies and the order decides which: a chart together
  // with an image slot on media-right earns 14, not 14 + 12.
  if (t == "big-number" && hasComponent(slide, "stat-highlight")) {
    score += 22;
    reasons.push_back("convierte la cifra en el foco");
  } else if ((t == "media-full" || t == "media-right" || t == "media-left") &&
             (hasComponent(slide, "chart") || slide.table)) {
    score += 14;
    reasons.push_back("reserva superficie legible para los datos");
  } else if (hasComponent(slide, "image-slot") && (text::HasPrefix(t, "hero-media") || text::HasPrefix(t, "media-"))) {
    score += 12;
    reasons.push_back("usa la imagen como evidencia editorial");
  } else if (hasComponent(slide, "carousel") && (t == "media-full" || t == "media-top")) {
    score += 12;
    reasons.push_back("da continuidad visual a la secuencia");
  }
  if (contains(intent, "compar") && (t == "media-pair" || t == "two-column" || t == "three-points")) {
    score += 12;
    reasons.push_back("materializa el contraste");
  }
  if (contains(intent, "secuen") && (t == "three-points" || t == "media-top")) {
    score += 8;
    reasons.push_back("refuerza la progresión");
  }
  if (contains(style, "cinem") && contains(comp.archetype, "cinematic")) {
    score += 10;
    reasons.push_back("encaja con el ADN cinematográfico");
  }
  if (contains(style, "editorial") && contains(comp.archetype, "editorial")) {
    score += 10;
    reasons.push_back("encaja con el ADN editorial");
  }
  // Without a composition there is no rhythm or archetype to match.
  const bool composed = slide.composition.has_value();
  if (composed && contains(text::ToLower(art.spatialRhythm), comp.rhythm)) score += 5;
  const std::string treatment = text::ToLower(art.imageTreatment);
  // A candidate has one media treatment, so it gains 6 at most here, even if the art direction
  // mentions both bleed and frames.
  if (contains(treatment, "sangre") && comp.mediaTreatment == "bleed") score += 6;
  if ((contains(treatment, "marco") || contains(treatment, "contenid")) &&
      (comp.mediaTreatment == "framed" || comp.mediaTreatment == "contained"))
    score += 6;
  if (!previous.empty()) {
    const PlannedSlide& last = previous.back();
    // Repeating the template costs 22 and changing it earns 8, a swing of 30 that outweighs any
    // single bonus.
    if (last.templateId == t) {
      score -= 22;
    } else {
      score += 8;
      reasons.push_back("cambia la silueta respecto a la slide anterior");
    }
    // Applies on top of the template rule. Going from media-right to media-left earns 8 for the
    // new template and loses 8 for the shared "split-editorial" archetype, a net of zero.
    if (composed && last.composition && last.composition->archetype == comp.archetype) score -= 8;
  }
  // Keeps the list from being empty, for instance for a plain text slide that repeats the last
  // template and drops to 38.
  if (reasons.empty()) reasons.push_back("conserva una jerarquía legible");
  return {score, std::move(reasons)};
}

// Expects the input best first. The first pass takes the best candidate of each template, and the
// second fills free places in input order. Apart from the first, the result need not follow the
// scores: a1 (9), a2 (8), b1 (7) and a3 (6) with n = 3 give a1, b1, a2.
std::vector<DeckCompositionCandidate> selectDistinctCandidates(const std::vector<DeckCompositionCandidate>& candidates,
                                                               size_t n) {
  if (candidates.size() <= n) return candidates;
  std::vector<DeckCompositionCandidate> out;
  std::vector<std::string> templates;
  for (const auto& c : candidates) {
    if (out.size() >= n) break;
    if (std::find(templates.begin(), templates.end(), c.slide.templateId) != templates.end()) continue;
    templates.push_back(c.slide.templateId);
    out.push_back(c);
  }
  for (const auto& c : candidates) {
    if (out.size() >= n) break;
    if (!idTaken(out, c.id)) out.push_back(c);
  }
  return out;
}

// Works on lists of one or two; empty and full lists come back as they are. The 2 below is
// kCandidateCount less one, so the two must change together. Variants keep the template, archetype
// and focal point of the best candidate.
std::vector<DeckCompositionCandidate> fillCandidateVariants(std::vector<DeckCompositionCandidate> candidates,
                                                            const domain::DeckBrief& brief) {
  if (candidates.empty() || candidates.size() > 2) return candidates;
  // A copy, not a reference, because push_back below can reallocate the vector.
  const DeckCompositionCandidate best = candidates.front();
  const PlannedComposition base = best.slide.composition.value_or(PlannedComposition{});
  struct Triple {
    std::string balance, rhythm, media;
  };
  // The first two triples vary balance and rhythm and keep the media treatment; the last two keep
  // the balance. One of them may equal the base or a listed candidate, and the id check then skips
  // it.
  const Triple triples[] = {{"center", "airy", base.mediaTreatment},
                            {"left", "compact", base.mediaTreatment},
                            {base.balance, "balanced", "contained"},
                            {base.balance, "airy", "bleed"}};
  for (const Triple& tr : triples) {
    if (candidates.size() >= kCandidateCount) break;
    PlannedComposition comp = base;
    comp.balance = tr.balance;
    comp.rhythm = tr.rhythm;
    comp.mediaTreatment = tr.media;
    comp.candidateId = text::Join(std::vector<std::string>{best.slide.templateId, comp.archetype, comp.focalPoint,
                                                           comp.balance, comp.rhythm, comp.mediaTreatment},
                                  "--");
    if (idTaken(candidates, comp.candidateId)) continue;
    PlannedSlide slide = best.slide;
    slide.composition = comp;
    // The role filter is not repeated, since template and content are those of a candidate that
    // has been accepted.
    if (!validateCandidateGeometry(slide, brief)) continue;
    DeckCompositionCandidate variant;
    variant.id = comp.candidateId;
    variant.slide = std::move(slide);
    // The size is read before the push, so each added variant ranks 3 lower: from a best of 70,
    // the second place gets 67 and the third 64. Scoring is not run again, which is why the
    // reasons are copied too.
    variant.score = best.score - 3 * static_cast<int>(candidates.size());
    variant.reasons = best.reasons;
    candidates.push_back(std::move(variant));
  }
  return candidates;
}

// Returns an empty list when no recipe passes both checks, so callers must be ready for that.
std::vector<DeckCompositionCandidate> generateSlideCandidates(const std::vector<PlannedSlide>& previous,
                                                              const PlannedSlide& slide,
                                                              const domain::DeckOutlineSlide& outline,
                                                              const domain::DeckArtDirection& art,
                                                              const domain::DeckBrief& brief) {
  std::vector<DeckCompositionCandidate> found;
  for (const CompositionRecipe& r : compositionRecipes()) {
    // A fresh copy for each recipe leaves the caller's slide alone. Template and composition are
    // both replaced, as the checks and the scoring read them from the slide.
    PlannedSlide candidate = slide;
    candidate.templateId = r.templateId;
    candidate.composition = compositionOf(r);
    if (!candidateMatchesRole(candidate, outline, r)) continue;
    if (!validateCandidateGeometry(candidate, brief)) continue;
    auto [score, reasons] = scoreCompositionCandidate(previous, candidate, outline, art);
    DeckCompositionCandidate c;
    // The id has to be copied out before the next line moves the slide away.
    c.id = candidate.composition->candidateId;
    c.slide = std::move(candidate);
    c.score = score;
    c.reasons = std::move(reasons);
    found.push_back(std::move(c));
  }
  // With unique ids this order is total, so equal input gives equal output whatever the order of
  // the recipe table.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.id < b.id;
  });
  return fillCandidateVariants(selectDistinctCandidates(found, kCandidateCount), brief);
}

}  // namespace nuvra::ai::deck
