/*
 * Turns a JSON request into a deck outline, again as JSON. GenerateOutlineJSON decodes and checks
 * the request, gathers evidence once, then gives the model up to two attempts; each reply is
 * parsed, normalised, counted and judged for quality, and a failure in one of these steps keeps
 * its error and ends that attempt. The helpers build new values and leave their inputs unchanged.
 * Order matters: normalising drops untitled slides and settles the ids, so the count and quality
 * checks must come after it.
 */
#include "internal/ai/deck/studio.h"

#include <fmt/format.h>

#include <array>
#include <set>

#include "internal/ai/deck/quality.h"
#include "internal/ai/deck/studio_prompts.h"
#include "internal/ai/prompt/parse/parse.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::deck {

namespace {

std::string trimmed(std::string_view s) { return std::string(text::TrimSpace(s)); }

}  // namespace

// Lower-casing the provider here is what lets validateDeckStudioModel compare exact names: "
// OpenAI " becomes "openai". The model keeps its case, because it is passed to the engine and
// quoted in errors as the user wrote it.
Result<domain::DeckStudioRequest> decodeDeckRequest(std::string_view text) {
  domain::DeckStudioRequest request;
  if (auto st = json::UnmarshalInto(text, request); !st) return Fail(Wrapf(st.error(), "decode deck request"));
  request.provider = text::ToLower(text::TrimSpace(request.provider));
  request.model = trimmed(request.model);
  request.brief = request.brief.Normalize();
  return request;
}

// Expects a provider already in lower case. The model may have any case, since a lower-cased copy
// is searched.
Status validateDeckStudioModel(std::string_view provider, std::string_view model) {
  if (provider != "openai" && provider != "deepseek" && provider != "opencode-go") {
    return Fail(Error(
        "el estudio de presentaciones requiere un modelo de alta capacidad por API (OpenAI, DeepSeek u OpenCode Go); "
        "los modelos locales quedan fuera de este flujo"));
  }
  if (model.empty()) return Fail(Error("selecciona un modelo de alta capacidad por API antes de generar", ErrorCode::kUserMessage));
  // Looked for anywhere in the lower-cased name, not as whole words: "gpt-4o-mini" is refused
  // through "mini".
  static constexpr std::array<std::string_view, 13> kRefused = {
      "mini", "nano",   "small",    "lite", "flash",      "embedding", "moderation",
      "realtime", "audio", "tts", "transcribe", "image", "coder"};
  std::string lower = text::ToLower(model);
  for (std::string_view part : kRefused) {
    if (lower.find(part) == std::string::npos) continue;
    // For the other two providers "flash" alone is no reason to refuse. The loop goes on, so a
    // name holding both "flash" and "image" is still refused by the later entry.
    if (part == "flash" && provider != "openai") continue;
    return Failf(
        "el modelo {} está optimizado para velocidad o para otra tarea; selecciona un modelo general/de "
        "razonamiento de alta capacidad",
        text::Quote(model));
  }
  return Ok();
}

// Prompt and images travel in a single user message, the system text in its own field. Nothing is
// retried here; the caller decides whether an error deserves another attempt.
Result<std::string> Studio::askModelWithImages(const Context& ctx, std::string_view system, std::string_view user,
                                               int64_t maxTokens, double temperature,
                                               const domain::DeckStudioRequest& request,
                                               const std::vector<std::string>& images) const {
  if (!engine) return Fail(Error("no hay proveedor de IA configurado", ErrorCode::kUserMessage));
  // A cancelled or shut-down request stops here instead of asking again.
  NUVRA_CHECK(ctx.Err());
  domain::ChatRequest chat;
  chat.provider = request.provider;
  chat.model = request.model;
  domain::ChatMessage message;
  message.role = "user";
  message.content = std::string(user);
  message.imageDataURLs = images;
  chat.messages.push_back(std::move(message));
  chat.system = std::string(system);
  chat.temperature = temperature;
  chat.topP = 0.9;
  chat.maxTokens = maxTokens;
  NUVRA_TRY(auto result, engine->Chat(ctx, chat));
  return std::move(result.content);
}

// Cuts the JSON object out of the reply before decoding it, so the model may put text around it.
// Slides with blank titles pass here; normalizeOutline removes them later.
Result<domain::DeckOutline> parseDeckOutline(std::string_view reply) {
  std::string object = prompt::parse::ExtractJSONObject(reply);
  if (object.empty()) return Fail(Error("el modelo no devolvió un esquema JSON", ErrorCode::kUserMessage));
  domain::DeckOutline outline;
  if (auto st = json::UnmarshalInto(object, outline); !st) return Fail(Wrapf(st.error(), "esquema inválido"));
  if (outline.slides.empty()) return Fail(Error("el esquema no propone ninguna diapositiva", ErrorCode::kUserMessage));
  return outline;
}

// Each field of the result is non-empty: style and rhythm are forced into fixed sets, and the four
// free-text fields fall back to a default sentence.
domain::DeckArtDirection normalizeArtDirection(const domain::DeckArtDirection& art, const domain::DeckBrief& brief) {
  domain::DeckArtDirection out;
  out.concept_ = trimmed(art.concept_);
  out.compositionStyle = trimmed(art.compositionStyle);
  out.imageTreatment = trimmed(art.imageTreatment);
  out.spatialRhythm = trimmed(art.spatialRhythm);
  out.contrast = trimmed(art.contrast);
  out.motif = trimmed(art.motif);

  static const std::set<std::string, std::less<>> kStyles = {"minimal", "cinematic", "editorial", "academic",
                                                              "data-led"};
  // The match is case-sensitive, so "Minimal" or an echoed "editorial|minimal" counts as unknown
  // and the brief's tone picks the style.
  if (!kStyles.contains(out.compositionStyle)) {
    std::string tone = text::ToLower(brief.tone);
    if (tone == "academico" || tone == "académico") {
      out.compositionStyle = "academic";
    } else if (tone == "inspirador") {
      out.compositionStyle = "cinematic";
    } else {
      out.compositionStyle = "editorial";
    }
  }
  // An unknown rhythm follows the brief's density. "dense" has no branch of its own and ends as
  // "balanced", as does an empty density.
  if (out.spatialRhythm != "airy" && out.spatialRhythm != "compact" && out.spatialRhythm != "balanced") {
    if (brief.density == "airy") {
      out.spatialRhythm = "airy";
    } else if (brief.density == "extensive") {
      out.spatialRhythm = "compact";
    } else {
      out.spatialRhythm = "balanced";
    }
  }
  if (out.concept_.empty()) out.concept_ = "Una narrativa visual construida alrededor de " + brief.topic;
  if (out.imageTreatment.empty()) out.imageTreatment = "Imágenes editoriales con un sujeto claro y encuadres consistentes";
  if (out.contrast.empty()) out.contrast = "Alternar slides de evidencia con pausas visuales de una sola idea";
  if (out.motif.empty()) out.motif = "Acento gráfico discreto derivado del tema";
  return out;
}

// The ids returned are non-empty and unique, which matters because globalAuditUserPrompt looks
// candidates up by slide id.
domain::DeckOutline normalizeOutline(const domain::DeckOutline& outline, const domain::DeckBrief& brief) {
  domain::DeckOutline out;
  out.title = trimmed(outline.title);
  if (out.title.empty()) out.title = brief.topic;
  out.artDirection = normalizeArtDirection(outline.artDirection, brief);

  struct Kept {
    domain::DeckOutlineSlide slide;
    size_t position = 0;  // 1-based, in the model's list
    bool positional = false;
  };
  std::vector<Kept> kept;
  std::set<std::string, std::less<>> modelIDs;
  for (size_t i = 0; i < outline.slides.size(); ++i) {
    const auto& in = outline.slides[i];
    domain::DeckOutlineSlide s;
    s.title = trimmed(in.title);
    // Skipped slides still use up a position: three slides without ids, the second untitled, come
    // out as "s1" and "s3".
    if (s.title.empty()) continue;
    s.id = trimmed(in.id);
    s.intent = trimmed(in.intent);
    s.role = trimmed(in.role);
    s.visualIntent = trimmed(in.visualIntent);
    // The first slide to use an id keeps it; a later duplicate or an empty id takes the position
    // id.
    bool positional = s.id.empty() || modelIDs.contains(s.id);
    if (!positional) modelIDs.insert(s.id);
    kept.push_back({std::move(s), i + 1, positional});
  }
  // A position id ("s3") must not meet a model id of another slide: such a
  // model id gives way to its own slide's position id, until nothing collides.
  for (bool changed = true; changed;) {
    changed = false;
    std::set<std::string, std::less<>> positionIDs;
    for (const auto& k : kept)
      if (k.positional) positionIDs.insert(fmt::format("s{}", k.position));
    // Example: slide 1 has id "s2" and slide 2 has none. Slide 2 needs "s2", so slide 1 turns
    // positional and becomes "s1"; the next pass finds no clash. The flag is never cleared, so the
    // passes must come to an end.
    for (auto& k : kept) {
      if (k.positional || !positionIDs.contains(k.slide.id)) continue;
      if (k.slide.id == fmt::format("s{}", k.position)) continue;
      k.positional = true;
      changed = true;
    }
  }
  for (auto& k : kept) {
    // At most 30 slides leave; the ids were settled over the whole list before this cut.
    if (out.slides.size() == 30) break;
    if (k.positional) k.slide.id = fmt::format("s{}", k.position);
    out.slides.push_back(std::move(k.slide));
  }
  return out;
}

// Errors in the request return before any research or model call. The evidence is fetched once and
// serves both attempts.
Result<std::string> Studio::GenerateOutlineJSON(const Context& ctx, std::string_view requestJSON) const {
  NUVRA_TRY(auto request, decodeDeckRequest(requestJSON));
  NUVRA_CHECK(validateDeckStudioModel(request));
  const domain::DeckBrief& brief = request.brief;
  if (brief.topic.empty()) return Fail(Error("el encargo necesita un tema", ErrorCode::kUserMessage));
  std::string evidence = researchDeckBrief(ctx, brief).evidence;

  Error last("el modelo no devolvió un esquema JSON");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::string user = outlineUserPrompt(evidence, brief);
    if (attempt == 2) {
      user += fmt::format(
          "\n\nCorrección obligatoria: la respuesta anterior no produjo exactamente {} slides completas. Rehaz el "
          "esquema entero con ese número exacto.",
          brief.slideCount);
    }
    auto reply = askModelWithImages(ctx, outlineSystemPrompt(brief), user, 3200, 0.45, request, {});
    if (!reply) {
      last = reply.error();
      // With the context ended, a second ask would stop at the context check in
      // askModelWithImages, so the loop ends and this error is the one returned.
      if (ctx.Done()) break;
      continue;
    }
    auto parsed = parseDeckOutline(*reply);
    if (!parsed) {
      last = parsed.error();
      continue;
    }
    domain::DeckOutline outline = normalizeOutline(*parsed, brief);
    // Counted after normalising: 8 slides asked for and 8 received, one of them untitled, gives 7
    // and uses up the attempt.
    if (static_cast<int64_t>(outline.slides.size()) != brief.slideCount) {
      last = ErrorForUser("el esquema produjo {} diapositivas; se pidieron {}", outline.slides.size(), brief.slideCount);
      continue;
    }
    if (auto st = validateDeckOutlineQuality(outline); !st) {
      last = st.error();
      continue;
    }
    auto text = json::Marshal(outline);
    // Returned at once and not retried, since the outline has already passed its checks and a new
    // reply would not address this error.
    if (!text) return Fail(Wrapf(text.error(), "marshal outline"));
    return std::move(*text);
  }
  return Fail(std::move(last));
}

// Carries over the outline's id and title, so the slide can still be found by id; fields not set
// here keep their defaults.
domain::PlannedSlide placeholderSlide(const domain::DeckOutlineSlide& outlineSlide) {
  domain::PlannedSlide s;
  s.id = outlineSlide.id;
  s.templateId = "title-only";
  s.title = outlineSlide.title;
  return s;
}

}  // namespace nuvra::ai::deck
