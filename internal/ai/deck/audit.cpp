/*
 * Evens out the look of a planned deck in two passes. A local pass picks among each slide's
 * generated candidates to avoid neighbours with the same silhouette; then a model may choose other
 * candidates by id. The local result is complete in itself, so any failure of the contact sheet,
 * the call or the reply adds a warning and returns those slides.
 */
#include <fmt/format.h>

#include "internal/ai/deck/candidates.h"
#include "internal/ai/deck/design_gate.h"
#include "internal/ai/deck/preview.h"
#include "internal/ai/deck/studio.h"
#include "internal/ai/deck/studio_prompts.h"
#include "internal/ai/prompt/parse/parse.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::deck {

namespace {

struct AuditDecision {
  std::string slideId;
  std::string candidateId;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("slideId", s.slideId);
    v("candidateId", s.candidateId);
  }
};

struct DeckAuditReply {
  std::vector<AuditDecision> decisions;
  std::vector<std::string> warnings;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("decisions", s.decisions);
    v("warnings", s.warnings);
  }
};

}  // namespace

DeckAudit Studio::auditDeckArtDirection(const Context& ctx, const std::vector<domain::PlannedSlide>& slides,
                                        const domain::DeckStudioRequest& request) const {
  DeckAudit out;
  out.slides = slides;
  // Without slides or an outline there is nothing to judge against: the input comes back unchanged
  // and without a warning.
  if (slides.empty() || !request.outline) return out;
  const domain::DeckOutline& outline = *request.outline;
  const domain::DeckBrief& brief = request.brief;

  // Local pass: break runs of one silhouette with the slide's own candidates.
  std::map<std::string, std::vector<DeckCompositionCandidate>> candidates;
  auto& adjusted = out.slides;
  for (size_t i = 0; i < adjusted.size(); ++i) {
    domain::DeckOutlineSlide outlineSlide;
    // A slide the outline does not know still gets candidates, from an outline entry that holds
    // only its id.
    outlineSlide.id = adjusted[i].id;
    for (const auto& o : outline.slides) {
      if (o.id == adjusted[i].id) {
        outlineSlide = o;
        break;
      }
    }
    // Copies the slides already adjusted, so each choice builds on the earlier ones.
    std::vector<domain::PlannedSlide> before(adjusted.begin(), adjusted.begin() + static_cast<ptrdiff_t>(i));
    auto list = generateSlideCandidates(before, adjusted[i], outlineSlide, outline.artDirection, brief);
    candidates[adjusted[i].id] = list;
    if (list.empty()) continue;
    // A slide without a composition takes the first candidate. One that repeats its left
    // neighbour's silhouette takes the first that differs, or stays as it is if none does.
    if (!adjusted[i].composition) {
      adjusted[i] = list.front().slide;
    } else if (i > 0 && sameSilhouette(adjusted[i - 1], adjusted[i])) {
      for (const auto& c : list) {
        if (!sameSilhouette(adjusted[i - 1], c.slide)) {
          adjusted[i] = c.slide;
          break;
        }
      }
    }
  }

  auto sheet = renderDeckContactSheet(adjusted, brief);
  if (!sheet) {
    out.warnings.push_back("La auditoría global conservó el ritmo seguro, pero no pudo generar su hoja de contacto.");
    return out;
  }
  std::vector<std::string> images;
  // Other providers get the text prompts with an empty image list. The sheet is moved out and not
  // used again.
  if (request.provider == "openai") images.push_back(std::move(*sheet));
  auto reply = askModelWithImages(ctx, globalAuditSystemPrompt(), globalAuditUserPrompt(adjusted, candidates, outline),
                                  2600, 0.15, request, images);
  if (!reply) {
    out.warnings.push_back(
        "La auditoría global se completó con reglas locales; el crítico visual remoto no estuvo disponible.");
    return out;
  }
  std::string object = prompt::parse::ExtractJSONObject(*reply);
  if (object.empty()) {
    out.warnings.push_back(
        "La auditoría global conservó las composiciones seguras porque el crítico no devolvió decisiones "
        "estructuradas.");
    return out;
  }
  DeckAuditReply parsed;
  if (!json::UnmarshalInto(object, parsed)) {
    out.warnings.push_back("La auditoría global conservó las composiciones seguras porque su respuesta no fue válida.");
    return out;
  }
  // Set only after the reply has parsed, so it stays false on every earlier return.
  out.modelAnswered = true;

  // If an id occurs twice, the last slide wins here, as it does in candidates.
  std::map<std::string, size_t, std::less<>> positions;
  for (size_t i = 0; i < adjusted.size(); ++i) positions[adjusted[i].id] = i;
  for (const auto& decision : parsed.decisions) {
    std::string slideId(text::TrimSpace(decision.slideId));
    auto at = positions.find(slideId);
    if (at == positions.end()) continue;
    std::string_view candidateId = text::TrimSpace(decision.candidateId);
    // The model can only select: an unknown slide or candidate id is skipped, and the slide itself
    // is taken from the local list, never from the reply.
    for (const auto& c : candidates[slideId]) {
      if (c.id == candidateId) {
        adjusted[at->second] = c.slide;
        break;
      }
    }
  }
  for (const auto& w : parsed.warnings) {
    std::string_view t = text::TrimSpace(w);
    if (!t.empty()) out.warnings.push_back(fmt::format("Auditoría global: {}", t));
  }
  return out;
}

}  // namespace nuvra::ai::deck
