/*
 * Drives the deck studio from a JSON request to the delivered JSON, with a scripted engine
 * standing in for the model. The fixture sorts incoming chat requests by token budget and answers
 * with an expansion, a review or an audit reply that tests can swap. Expansion replies depend on
 * the slide title, the attempt and the round, which lets a test fail one slide at a chosen moment.
 * Assertions then look at the report, its warnings and the requests the engine recorded. The last
 * two tests call the review step and the parsing helpers directly.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "internal/ai/deck/fakes_for_test.h"
#include "internal/ai/deck/studio.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::deck {
namespace {

using testing::ScriptedEngine;

// Titles double as keys: replies are chosen, attempts counted and warnings matched by comparing
// against these strings, so they must stay distinct.
constexpr const char* kTitles[] = {"El costo solar cae un tercio", "La red absorbe el pico de mediodía",
                                   "La inversión se paga en seis años", "El almacenamiento cierra la brecha"};

// n may run from 0 to 4, because each slide takes its title from kTitles by index.
domain::DeckOutline Outline(int n) {
  domain::DeckOutline o;
  o.title = "Energía solar";
  for (int i = 0; i < n; ++i) {
    domain::DeckOutlineSlide s;
    // Ids start at 1, so Outline(3) holds s1, s2 and s3. The review test assigns "s1" to its slide
    // by hand to match.
    s.id = fmt::format("s{}", i + 1);
    s.title = kTitles[i];
    s.intent = "Demostrar con datos que esta afirmación cambia la decisión.";
    s.role = "evidence";
    s.visualIntent = "tabla comparativa";
    o.slides.push_back(s);
  }
  return o;
}

// The outline and the brief carry separate slide counts, so a test can tell which one the studio
// obeys. The marshalled result is dereferenced directly, as these fixed values are expected to
// serialise.
std::string PipelineRequest(int slides, std::string provider = "openai", int briefSlides = 8) {
  domain::DeckStudioRequest r;
  r.provider = std::move(provider);
  r.model = "gpt-5";
  r.brief.topic = "Energía solar";
  r.brief.slideCount = briefSlides;
  r.outline = Outline(slides);
  return *json::Marshal(r);
}

// The title of the one outline slide an expansion asks for.
std::string Designing(const domain::ChatRequest& r) {
  // The title sits between the marker and the next " | ". If that separator is absent, npos minus
  // at is still a huge length and substr stops at the end of the text. A prompt without the marker
  // gives an empty title.
  const std::string& user = r.messages.at(0).content;
  const std::string marker = "Diseña SÓLO estas, en este orden:\n- ";
  size_t at = user.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  return user.substr(at, user.find(" | ", at) - at);
}

enum class Kind { kExpansion, kReview, kAudit, kOther };
// The token budget is the only thing that tells the calls apart here. If the studio changes one of
// these three numbers, its requests become kOther, the fixture answers them with an error and the
// counts drop to zero.
Kind KindOf(const domain::ChatRequest& r) {
  if (r.maxTokens == 5200) return Kind::kExpansion;
  if (r.maxTokens == 4200) return Kind::kReview;
  if (r.maxTokens == 2600) return Kind::kAudit;
  return Kind::kOther;
}

bool SecondRound(const domain::ChatRequest& r) {
  // Matches prompt wording, so rewording the global correction in the studio would make
  // second-round requests count as first-round ones.
  return r.messages.at(0).content.find("CORRECCIÓN GLOBAL PARA EL NUEVO INTENTO") != std::string::npos;
}

// A deep slide: four developed points and a comparison table.
std::string GoodSlide(const std::string& title, bool table = true) {
  // Passing table = false leaves four bullets and no visual element, which the design gate test
  // relies on. The table text goes in as an argument, so its single braces are not read as format
  // fields; those in the template itself must be doubled.
  std::string t = table ? R"(,"table":{"rows":[["Año","Costo"],["2020","100"],["2024","66"]]})" : "";
  return fmt::format(
      R"({{"slides":[{{"title":"{}","templateId":"title-bullets","bullets":["El precio del panel bajó de forma sostenida cada año","La instalación se volvió más rápida y más barata","Los incentivos locales reducen el costo inicial","La financiación verde acorta el periodo de retorno"]{}}}]}})",
      title, t);
}
// A deep slide that reads as a statement with a quote-like body.
std::string BodySlide(const std::string& title) {
  // The default expansion gives this to the second title, so an ordinary three-slide deck mixes a
  // statement with bullet slides.
  return fmt::format(
      R"({{"slides":[{{"title":"{}","templateId":"statement","body":"La red eléctrica ya absorbe el pico de producción del mediodía gracias a la gestión de la demanda y a tarifas horarias que premian el consumo temprano."}}]}})",
      title);
}
// Parses as a valid slide but has a single one-word bullet, so it is usable without being deep
// enough.
std::string ShallowSlide(const std::string& title) {
  return fmt::format(R"({{"slides":[{{"title":"{}","templateId":"title-bullets","bullets":["Baja"]}}]}})", title);
}

// The engine callback captures this, so a fixture must stay where it was built and not be copied
// or moved. The callback reads expand, review and audit at call time, which is why tests can
// replace them after construction.
struct PipelineFixture {
  std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
  Studio studio;
  // Expansion reply by slide title and attempt (1-based, counted per round).
  std::function<std::string(const std::string& title, int attempt, bool secondRound)> expand =
      [](const std::string& title, int, bool) { return title == kTitles[1] ? BodySlide(title) : GoodSlide(title); };
  std::string review = R"({"selectedCandidateId":"","slides":[]})";
  std::string audit = R"({"decisions":[],"warnings":["  ","Revisar el contraste de la portada"]})";
  // Keyed by title plus "#1" or "#2" for the round, so a slide that used three attempts in round
  // one starts again at 1 in round two.
  std::map<std::string, int> attempts;

  PipelineFixture() {
    studio.engine = engine;
    engine->respond = [this](const domain::ChatRequest& r, int) -> std::string {
      switch (KindOf(r)) {
        case Kind::kExpansion: {
          std::string title = Designing(r);
          bool second = SecondRound(r);
          // A missing key starts at zero, so the first call for a title in a round passes attempt
          // 1 to expand.
          int n = ++attempts[title + (second ? "#2" : "#1")];
          return expand(title, n, second);
        }
        case Kind::kReview:
          return review;
        case Kind::kAudit:
          return audit;
        default:
          // The engine turns an "ERR:" reply into a failed call carrying the rest of the text, as
          // the review failures below show with "caído".
          return "ERR:llamada inesperada";
      }
    };
  }

  int Count(Kind k) {
    int n = 0;
    for (const auto& r : engine->Requests()) n += KindOf(r) == k;
    return n;
  }
};

using Delivered = DeckResult;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure it
// hands back a default result, so the calling test carries on and its later checks run against
// empty data.
Delivered DecodeDelivered(const Result<std::string>& out) {
  EXPECT_TRUE(out) << (out ? "" : out.error().Message());
  if (!out) return {};
  auto d = json::Unmarshal<Delivered>(*out);
  EXPECT_TRUE(d);
  return d ? std::move(*d) : Delivered{};
}

bool HasWarning(const domain::DeckGenerationReport& r, std::string_view part) {
  for (const auto& w : r.warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

TEST(DeckGeneration, NeedsAnApprovedOutline) {
  PipelineFixture f;
  domain::DeckStudioRequest r;
  r.provider = "openai";
  r.model = "gpt-5";
  r.brief.topic = "Agua";
  EXPECT_EQ(f.studio.GenerateJSON(Context::Background(), *json::Marshal(r)).error().Message(),
            "la expansión necesita un esquema aprobado");
  // An outline that is present but has no slides is refused with the same message as a missing
  // one.
  r.outline = domain::DeckOutline{};
  EXPECT_EQ(f.studio.GenerateJSON(Context::Background(), *json::Marshal(r)).error().Message(),
            "la expansión necesita un esquema aprobado");
  // The outline is still empty here, so getting the provider message shows that the provider is
  // checked before the outline.
  r.provider = "lmstudio";
  EXPECT_TRUE(f.studio.GenerateJSON(Context::Background(), *json::Marshal(r))
                  .error()
                  .Message()
                  .starts_with("el estudio de presentaciones requiere"));
  // Refusals must come before any model call is spent.
  EXPECT_TRUE(f.engine->Requests().empty());
}

TEST(DeckGeneration, DeliversTheOutlineSlidesWithReportAndExtension) {
  PipelineFixture f;
  // The brief asks for 8 slides and the outline has 3; keeping them different is what gives the
  // slideCount check its meaning.
  auto d = DecodeDelivered(f.studio.GenerateJSON(Context::Background(), PipelineRequest(3, "openai", 8)));
  const auto& report = d.report;
  EXPECT_EQ(report.slideCount, 3);  // the approved outline's count, not the brief's
  EXPECT_TRUE(report.degraded.empty());
  EXPECT_TRUE(report.globalAuditCompleted);
  EXPECT_GT(report.candidatesGenerated, 0);
  // Nine allows an average of three layout candidates for each of the three slides.
  EXPECT_LE(report.candidatesGenerated, 9);
  EXPECT_EQ(report.slidesVisuallyReviewed, 3);
  EXPECT_TRUE(HasWarning(report, "Auditoría global: Revisar el contraste de la portada"));
  // The scripted audit also returns a warning made of blanks. It must be dropped rather than
  // appear as a prefix with nothing after it.
  EXPECT_FALSE(HasWarning(report, "Auditoría global:  "));
  EXPECT_EQ(d.document.kind, "presentation");
  EXPECT_EQ(d.document.metadata.title, "Energía solar");

  ASSERT_TRUE(d.document.extensions.contains("ai"));
  const json::Value& ai = d.document.extensions.at("ai");
  EXPECT_EQ(ai["skillId"], "presentation-deck");
  EXPECT_EQ(ai["themeId"], "");
  EXPECT_TRUE(ai["sources"].is_null());
  EXPECT_EQ(ai["imagesResolved"], 0);
  EXPECT_EQ(ai["artDirection"]["compositionStyle"], "editorial");
  // The exact size makes the test fail when a key is added to the extension without being checked
  // above.
  EXPECT_EQ(ai.size(), 5u);

  // One expansion and one review per slide, one audit; previews go to openai.
  EXPECT_EQ(f.Count(Kind::kExpansion), 3);
  EXPECT_EQ(f.Count(Kind::kReview), 3);
  EXPECT_EQ(f.Count(Kind::kAudit), 1);
  for (const auto& r : f.engine->Requests()) {
    EXPECT_DOUBLE_EQ(r.topP, 0.9);
    if (KindOf(r) == Kind::kExpansion) {
      EXPECT_TRUE(r.messages[0].imageDataURLs.empty());
    }
    if (KindOf(r) == Kind::kReview) {
      EXPECT_FALSE(r.messages[0].imageDataURLs.empty());
    }
    if (KindOf(r) == Kind::kAudit) {
      // The audit receives one picture for the whole deck, however many slides it has. ASSERT
      // guards the index on the next line.
      ASSERT_EQ(r.messages[0].imageDataURLs.size(), 1u);
      EXPECT_TRUE(r.messages[0].imageDataURLs[0].starts_with("data:image/png;base64,"));
    }
  }

  // A fresh fixture keeps the openai requests, which do carry images, out of this loop.
  PipelineFixture g;
  DecodeDelivered(g.studio.GenerateJSON(Context::Background(), PipelineRequest(3, "deepseek")));
  for (const auto& r : g.engine->Requests()) EXPECT_TRUE(r.messages[0].imageDataURLs.empty());
}

TEST(DeckGeneration, RefusesADeckWithASlideNoAttemptCouldDesign) {
  PipelineFixture f;
  f.expand = [](const std::string& title, int, bool) {
    // This text contains no JSON object, so it fails on every attempt for the second title while
    // the other slides succeed.
    return title == kTitles[1] ? std::string("sin estructura") : GoodSlide(title);
  };
  auto out = f.studio.GenerateJSON(Context::Background(), PipelineRequest(3));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(),
            std::string("no se entregó una presentación degradada: no fue posible diseñar ") + kTitles[1] +
                " después de tres intentos; vuelve a generar desde el esquema");
  // A round with a failed slide ends before the audit, and here both rounds fail.
  EXPECT_EQ(f.Count(Kind::kAudit), 0);
  // Three attempts in each of two rounds make six calls for this one slide.
  EXPECT_EQ(f.attempts[std::string(kTitles[1]) + "#1"], 3);
  EXPECT_EQ(f.attempts[std::string(kTitles[1]) + "#2"], 3);
  // The second round's expansions carry the global correction.
  bool corrected = false;
  for (const auto& r : f.engine->Requests())
    corrected |= SecondRound(r) && r.messages[0].content.find(std::string("no fue posible desarrollar ") + kTitles[1]) !=
                                       std::string::npos;
  EXPECT_TRUE(corrected);
}

TEST(DeckGeneration, KeepsAUsableSlideFromAnEarlierAttempt) {
  PipelineFixture f;
  f.expand = [](const std::string& title, int attempt, bool) {
    if (title != kTitles[1]) return GoodSlide(title);
    // Attempts 1 and 3 contain no JSON, and attempt 2 is shallow but usable. The slide from
    // attempt 2 must survive the later failure, and the warning quotes the failure that contains
    // no JSON.
    if (attempt == 2) return ShallowSlide(title);
    return std::string("sin estructura");
  };
  auto d = DecodeDelivered(f.studio.GenerateJSON(Context::Background(), PipelineRequest(3)));
  EXPECT_TRUE(HasWarning(d.report, std::string("La diapositiva \"") + kTitles[1] +
                                       "\" se conservó porque era utilizable, aunque no alcanzó por completo la "
                                       "auditoría de profundidad: expansión: la respuesta no contiene JSON."));
  // Each retry carries only the previous attempt's failure.
  int withCorrection = 0;
  for (const auto& r : f.engine->Requests()) {
    if (KindOf(r) != Kind::kExpansion || Designing(r) != kTitles[1]) continue;
    const std::string& u = r.messages[0].content;
    if (u.find("CORRECCIÓN OBLIGATORIA DEL INTENTO ANTERIOR:\n") != std::string::npos) ++withCorrection;
  }
  // Attempts 2 and 3 both follow a failure, so at least two prompts carry the correction. The
  // bound is open upwards because a second round would add more.
  EXPECT_GE(withCorrection, 2);
}

TEST(DeckGeneration, ChoosesTheLastAuditedRound) {
  {
    // Round 1 reaches the audit but fails the design gate (no visual slide);
    // round 2 degrades: round 1's deck is delivered with the gate warning.
    PipelineFixture f;
    f.expand = [](const std::string& title, int, bool second) {
      // Round two loses its third slide on all attempts, so it never produces a full deck to
      // compare with round one.
      if (second) return title == kTitles[2] ? std::string("nada") : GoodSlide(title);
      return GoodSlide(title, false);
    };
    auto d = DecodeDelivered(f.studio.GenerateJSON(Context::Background(), PipelineRequest(3)));
    EXPECT_EQ(d.report.slideCount, 3);
    EXPECT_TRUE(HasWarning(d.report,
                           "La presentación se generó completa, aunque la auditoría visual recomienda una revisión "
                           "adicional: sólo 0 de 3 slides usan imagen"));
    // A single audit confirms that round two stopped before reaching it.
    EXPECT_EQ(f.Count(Kind::kAudit), 1);
  }
  {
    // Round 1 degrades; round 2 passes: only round 2's warnings remain.
    PipelineFixture f;
    f.expand = [](const std::string& title, int, bool second) {
      // In round one the first slide fails and the other two go on to review. In round two all
      // three succeed.
      if (!second && title == kTitles[0]) return std::string("nada");
      return GoodSlide(title);
    };
    // A failing critic does not fail a slide: the best candidate is used and a warning is added.
    // That makes warnings a counter of reviewed slides: two from round one and three from round
    // two, so 5 would mean the rounds had been merged.
    f.review = "ERR:crítico caído";
    auto d = DecodeDelivered(f.studio.GenerateJSON(Context::Background(), PipelineRequest(3)));
    EXPECT_EQ(d.report.slideCount, 3);
    int reviewWarnings = 0;
    for (const auto& w : d.report.warnings) reviewWarnings += w.find("usó la mejor composición") != std::string::npos;
    EXPECT_EQ(reviewWarnings, 3);  // round 1 had two more, now gone
  }
}

TEST(DeckGeneration, AuditFallbackIsReportedButNotCompleted) {
  PipelineFixture f;
  // Losing the audit call must not cost the user the deck; the report says that local rules were
  // used and leaves the completed flag false.
  f.audit = "ERR:no disponible";
  auto d = DecodeDelivered(f.studio.GenerateJSON(Context::Background(), PipelineRequest(3)));
  EXPECT_FALSE(d.report.globalAuditCompleted);
  EXPECT_TRUE(HasWarning(d.report, "La auditoría global se completó con reglas locales; el crítico visual remoto no "
                                   "estuvo disponible."));
}

TEST(DeckGeneration, StopsWhenTheRequestIsCancelled) {
  PipelineFixture f;
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancels while the first expansion is being answered, yet still returns a good slide. The stop
  // must therefore come from the context, not from a bad reply.
  f.expand = [&, cancel = cancel](const std::string& title, int, bool) {
    cancel();
    return GoodSlide(title);
  };
  auto out = f.studio.GenerateJSON(ctx, PipelineRequest(4));
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().IsCanceled());
  // Four slides were requested, so a count of one shows that no further expansion began after the
  // cancel, and the finished slide was not sent to review.
  EXPECT_EQ(f.Count(Kind::kExpansion), 1);
  EXPECT_EQ(f.Count(Kind::kReview), 0);
}

TEST(DeckGeneration, ImagesAreResolvedIntoTheDeck) {
  PipelineFixture f;
  testing::FakeImageResolver images;
  // The fake fails by image purpose, so the first slide's picture resolves and the second one's
  // does not.
  images.failing = {"turbina al atardecer"};
  f.studio.resolveImage = images.Func();
  f.expand = [](const std::string& title, int, bool) {
    // Both slots already name an assetId in the reply and are still counted as requested, so an id
    // supplied by the model does not stand in for a resolved image.
    std::string purpose = title == kTitles[0] ? "paneles en un techo" : "turbina al atardecer";
    return fmt::format(
        R"({{"slides":[{{"title":"{}","templateId":"media-right","body":"El precio del panel bajó de forma sostenida y la instalación se volvió más rápida, más barata y más sencilla para los hogares.","components":[{{"componentId":"image-slot","props":{{"purpose":"{}","assetId":"inventado"}}}}]}}]}})",
        title, purpose);
  };
  auto d = DecodeDelivered(f.studio.GenerateJSON(Context::Background(), PipelineRequest(2)));
  EXPECT_EQ(d.report.imagesRequested, 2);
  EXPECT_EQ(d.report.imagesResolved, 1);
  EXPECT_EQ(d.document.assets.size(), 1u);
  EXPECT_EQ(d.document.extensions.at("ai")["imagesResolved"], 1);
  // A missing image costs a warning naming the slide, not the deck.
  EXPECT_TRUE(HasWarning(d.report, std::string("No se encontró una imagen verificable para \"") + kTitles[1] + "\""));
}

TEST(DeckReview, ChoosesACandidateAndKeepsItsGeometry) {
  PipelineFixture f;
  auto request = *decodeDeckRequest(PipelineRequest(1));
  // Calling reviewSlide directly skips the steps GenerateJSON would take, so the outline is
  // normalised and the slide parsed and given its id by hand.
  request.outline = normalizeOutline(*request.outline, request.brief);
  const auto& outlineSlide = request.outline->slides[0];
  auto slide = parsePlannedSlides(GoodSlide(kTitles[0]), "expansión")->front();
  slide.id = "s1";

  auto first = f.studio.reviewSlide(Context::Background(), {}, "", request, outlineSlide, slide);
  ASSERT_TRUE(first.status) << first.status.error().Message();
  ASSERT_GT(first.candidates, 0);
  ASSERT_TRUE(first.slide && first.slide->composition);
  // The default review names no candidate, so this is the template of the best-ranked one and
  // serves as the reference for the checks below.
  std::string bestTemplate = first.slide->templateId;

  // An unknown candidate id falls back to the best one, with the revised copy.
  f.review = R"({"selectedCandidateId":"no-existe","slides":[{"title":"Título revisado por el crítico","templateId":"cover","bullets":["Uno con detalle suficiente","Dos con detalle suficiente","Tres con detalle suficiente"],"table":{"rows":[["a","b"],["1","2"]]}}]})";
  auto revised = f.studio.reviewSlide(Context::Background(), {}, "", request, outlineSlide, slide);
  ASSERT_TRUE(revised.status) << revised.status.error().Message();
  EXPECT_EQ(revised.slide->title, "Título revisado por el crítico");
  // The critic asked for "cover", but only its copy is adopted: layout stays with the chosen
  // candidate.
  EXPECT_EQ(revised.slide->templateId, bestTemplate);

  struct Case {
    std::string reply, want;
  };
  // Covers a failed call, a reply without JSON and JSON whose slides field has the wrong type. The
  // last is compared by prefix, as the parser's own detail follows it.
  const Case failures[] = {
      {"ERR:caído", "caído"},
      {"sin objeto", "dirección de arte: la respuesta no contiene JSON"},
      {R"({"slides":"x"})", "dirección de arte inválida: "},
  };
  for (const auto& c : failures) {
    f.review = c.reply;
    auto out = f.studio.reviewSlide(Context::Background(), {}, "", request, outlineSlide, slide);
    ASSERT_FALSE(out.status);
    EXPECT_TRUE(out.status.error().Message().starts_with(c.want)) << out.status.error().Message();
    // A failed status still comes with a slide, so callers must look at both fields instead of
    // discarding the result on error.
    ASSERT_TRUE(out.slide);
    EXPECT_EQ(out.slide->templateId, bestTemplate);  // the best candidate stands in
  }

  // With provider "deepseek" no preview is attached.
  auto deepseek = request;
  deepseek.provider = "deepseek";
  f.review = R"({"selectedCandidateId":""})";
  f.studio.reviewSlide(Context::Background(), {}, "", deepseek, outlineSlide, slide);
  EXPECT_TRUE(f.engine->Requests().back().messages[0].imageDataURLs.empty());
  EXPECT_EQ(f.engine->Requests().back().maxTokens, 4200);
  EXPECT_DOUBLE_EQ(f.engine->Requests().back().temperature, 0.2);
}

TEST(DeckExpansion, RetryContextAndReplies) {
  // A blank failure returns the evidence untouched, outer spaces included. Trimming happens only
  // when a correction is appended, as the next case shows.
  EXPECT_EQ(deckExpansionRetryContext("  evidencia  ", "  "), "  evidencia  ");
  EXPECT_EQ(deckExpansionRetryContext(" evidencia ", " falló "),
            "evidencia\n\nCORRECCIÓN OBLIGATORIA DEL INTENTO ANTERIOR:\nfalló\nNo repitas la misma composición. "
            "Conserva el mensaje aprobado y corrige específicamente esta insuficiencia.");
  // Without evidence the text starts at the correction itself, with no blank lines in front.
  EXPECT_TRUE(deckExpansionRetryContext("", "x").starts_with("CORRECCIÓN OBLIGATORIA"));

  // The second argument labels the stage and becomes the start of the error message, so one parser
  // serves both expansion and editing.
  EXPECT_EQ(parsePlannedSlides("nada", "expansión").error().Message(), "expansión: la respuesta no contiene JSON");
  EXPECT_EQ(parsePlannedSlides(R"({"slides":[]})", "expansión").error().Message(),
            "expansión no devolvió diapositivas");
  EXPECT_TRUE(parsePlannedSlides(R"({"slides":{}})", "edición").error().Message().starts_with("edición inválida: "));
}

}  // namespace
}  // namespace nuvra::ai::deck
