/*
 * Drives outline generation through a scripted engine in place of a real model, from the JSON
 * request to the JSON outline or the error text. A test sets the engine's reply function, calls
 * the studio and then reads the recorded requests to see what was sent and how often. The path
 * covered is the check of provider and model, up to two model calls, parsing, and normalisation of
 * ids and art direction. Parsing and normalisation are also tested directly, without an engine.
 */
#include "internal/ai/deck/studio.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/ai/deck/fakes_for_test.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::deck {
namespace {

using testing::ScriptedEngine;

// The default of 3 slides matches the three-slide reply used for the successful outline. Tests
// that want a count mismatch change one side only.
std::string Request(std::string provider, std::string model, std::string topic, int slides = 3,
                    std::string tone = "") {
  domain::DeckStudioRequest r;
  r.provider = std::move(provider);
  r.model = std::move(model);
  r.brief.topic = std::move(topic);
  r.brief.slideCount = slides;
  r.brief.tone = std::move(tone);
  return *json::Marshal(r);
}

// An outline reply with `n` distinct, well-formed slides.
std::string OutlineReply(int n, std::string art = "{}") {
  std::string slides;
  for (int i = 1; i <= n; ++i) {
    // Doubled braces are literal ones in a format string. The first placeholder takes the comma
    // before every slide but the first, and the number makes each title and intent distinct.
    slides += fmt::format(
        R"({}{{"id":"s{}","title":"Hallazgo número {} del estudio","intent":"Demostrar con datos que el hallazgo {} cambia la decisión.","role":"evidence","visualIntent":"gráfica comparativa"}})",
        i > 1 ? "," : "", i, i, i);
  }
  // The JSON is wrapped in prose and a code fence, and the title is padded, so each successful
  // test also proves that the object is extracted and the title trimmed.
  return fmt::format(R"(Aquí va: ```json
{{"title":" Energía ","artDirection":{},"slides":[{}]}}
```)",
                     art, slides);
}

// The engine is shared between the studio and the test, so its recorded requests can be read after
// the call.
struct Fixture {
  std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
  Studio studio;
  Fixture() { studio.engine = engine; }
};

TEST(DeckStudioGate, RefusesBeforeAnyModelCall) {
  const std::string local =
      "el estudio de presentaciones requiere un modelo de alta capacidad por API (OpenAI, DeepSeek u OpenCode Go); "
      "los modelos locales quedan fuera de este flujo";
  auto fast = [](std::string m) {
    return "el modelo \"" + m +
           "\" está optimizado para velocidad o para otra tarea; selecciona un modelo general/de razonamiento de alta "
           "capacidad";
  };
  const std::string passed = "el encargo necesita un tema";  // the gate let it through
  struct Case {
    std::string provider, model, want;
  };
  // The topic is empty in each case, so a request that passes the gate stops at the topic error
  // and no model is called. Provider names are trimmed and matched without regard to case.
  // "gemini-pro" is refused because it contains "mini". "flash" is accepted for deepseek and
  // opencode-go but not for openai, and "flash-lite" is refused even for deepseek.
  const Case cases[] = {
      {" OpenAI ", "gpt-5", passed},
      {"ollama", "llama3", local},
      {"nuvra", "gpt-5", local},
      {"openai", "  ", "selecciona un modelo de alta capacidad por API antes de generar"},
      {"openai", "GPT-5-Mini", fast("GPT-5-Mini")},
      {"openai", "gemini-pro", fast("gemini-pro")},  // a plain substring search
      {"deepseek", "deepseek-v3-flash", passed},
      {"opencode-go", "flash-pro", passed},
      {"openai", "deepseek-v3-flash", fast("deepseek-v3-flash")},
      {"deepseek", "flash-lite", fast("flash-lite")},
      {"deepseek", "text-embedding-large", fast("text-embedding-large")},
  };
  Fixture f;
  for (const auto& c : cases) {
    auto out = f.studio.GenerateOutlineJSON(Context::Background(), Request(c.provider, c.model, ""));
    ASSERT_FALSE(out) << c.model;
    EXPECT_EQ(out.error().Message(), c.want) << c.provider << " " << c.model;
  }
  EXPECT_TRUE(f.engine->Requests().empty());
  EXPECT_TRUE(
      f.studio.GenerateOutlineJSON(Context::Background(), "{").error().Message().starts_with("decode deck request: "));
  // Provider, model and topic are valid here, so the absent engine is the only reason left to
  // fail.
  Studio none;
  EXPECT_EQ(none.GenerateOutlineJSON(Context::Background(), Request("openai", "gpt-5", "Energía")).error().Message(),
            "no hay proveedor de IA configurado");
}

TEST(DeckOutline, AsksOnceWithTheCallSettings) {
  Fixture f;
  f.engine->respond = [](const domain::ChatRequest&, int) { return OutlineReply(3); };
  auto out = f.studio.GenerateOutlineJSON(Context::Background(), Request("OpenAI", " gpt-5 ", "Energía solar"));
  ASSERT_TRUE(out) << out.error().Message();
  auto calls = f.engine->Requests();
  ASSERT_EQ(calls.size(), 1u);
  // The request carries the cleaned values: the provider in lower case and the model without its
  // surrounding spaces.
  EXPECT_EQ(calls[0].provider, "openai");
  EXPECT_EQ(calls[0].model, "gpt-5");
  EXPECT_EQ(calls[0].maxTokens, 3200);
  EXPECT_DOUBLE_EQ(calls[0].temperature, 0.45);
  EXPECT_DOUBLE_EQ(calls[0].topP, 0.9);
  ASSERT_EQ(calls[0].messages.size(), 1u);
  EXPECT_EQ(calls[0].messages[0].role, "user");
  EXPECT_TRUE(calls[0].messages[0].imageDataURLs.empty());
  EXPECT_FALSE(calls[0].system.empty());

  auto outline = json::Unmarshal<domain::DeckOutline>(*out);
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->title, "Energía");
  ASSERT_EQ(outline->slides.size(), 3u);
  // The reply's art direction is an empty object. The concept is built from the brief's topic,
  // "Energía solar", not from the title the model returned.
  const auto& art = outline->artDirection;  // filled from the brief
  EXPECT_EQ(art.compositionStyle, "editorial");
  EXPECT_EQ(art.spatialRhythm, "balanced");
  EXPECT_EQ(art.concept_, "Una narrativa visual construida alrededor de Energía solar");
  EXPECT_FALSE(art.imageTreatment.empty() || art.contrast.empty() || art.motif.empty());
}

TEST(DeckOutline, SecondAttemptCarriesTheCorrectionWithTheClampedCount) {
  struct Case {
    int asked, clamped;
  };
  // A count of 0 becomes the default 8 and 45 is cut to 30. The nine slides of the reply fit
  // neither, so both attempts fail; nine are not shortened to eight, because the count must match
  // exactly.
  for (Case c : {Case{0, 8}, Case{45, 30}}) {
    Fixture f;
    f.engine->respond = [](const domain::ChatRequest&, int) { return OutlineReply(9); };
    auto out = f.studio.GenerateOutlineJSON(Context::Background(), Request("openai", "gpt-5", "Agua", c.asked));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().Message(), fmt::format("el esquema produjo 9 diapositivas; se pidieron {}", c.clamped));
    auto calls = f.engine->Requests();
    ASSERT_EQ(calls.size(), 2u);
    const std::string correction = fmt::format(
        "\n\nCorrección obligatoria: la respuesta anterior no produjo exactamente {} slides completas. Rehaz el "
        "esquema entero con ese número exacto.",
        c.clamped);
    EXPECT_FALSE(calls[0].messages[0].content.ends_with(correction));
    EXPECT_TRUE(calls[1].messages[0].content.ends_with(correction));
    // The system prompt also names the clamped count, so instruction, correction and error message
    // agree on one number.
    EXPECT_NE(calls[0].system.find(fmt::format("exactamente {} diapositivas", c.clamped)),
              std::string::npos);
  }
}

TEST(DeckOutline, CutsToThirtyAndRecoversFromAFailedFirstAttempt) {
  Fixture f;
  f.engine->respond = [](const domain::ChatRequest& r, int n) {
    if (n == 0) return std::string("ERR:servicio caído");
    // The correction is sent even though the first call failed without producing any outline. The
    // 32 slides returned next are cut to the maximum of 30 before the count is compared, so they
    // match the 30 requested.
    EXPECT_NE(r.messages[0].content.find("exactamente 30 slides completas"), std::string::npos);
    return OutlineReply(32);
  };
  auto out = f.studio.GenerateOutlineJSON(Context::Background(), Request("openai", "gpt-5", "Agua", 30));
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(json::Unmarshal<domain::DeckOutline>(*out)->slides.size(), 30u);

  Fixture g;  // every attempt fails: the last error is reported
  g.engine->respond = [](const domain::ChatRequest&, int n) {
    return n == 0 ? std::string("ERR:uno") : std::string("sin json");
  };
  EXPECT_EQ(g.studio.GenerateOutlineJSON(Context::Background(), Request("openai", "gpt-5", "Agua")).error().Message(),
            "el modelo no devolvió un esquema JSON");
}

TEST(DeckOutline, Parsing) {
  EXPECT_EQ(parseDeckOutline("nada").error().Message(), "el modelo no devolvió un esquema JSON");
  EXPECT_EQ(parseDeckOutline(R"({"title":"x","slides":[]})").error().Message(),
            "el esquema no propone ninguna diapositiva");
  EXPECT_TRUE(parseDeckOutline(R"({"slides":"no"})").error().Message().starts_with("esquema inválido: "));
  // Unknown keys are ignored at both levels, and neither a deck title nor a slide id is required
  // at this stage; normalisation fills them in later.
  EXPECT_TRUE(parseDeckOutline(R"({"slides":[{"title":"a","extra":1}],"otro":true})"));
}

TEST(DeckOutline, NormalisationKeepsIdsUnique) {
  domain::DeckBrief brief;
  brief.topic = "Agua";
  brief.tone = "Académico";
  brief.density = "extensive";
  brief = brief.Normalize();
  auto slide = [](std::string id, std::string title) {
    domain::DeckOutlineSlide s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.intent = "  intención  ";
    return s;
  };
  struct Case {
    std::vector<domain::DeckOutlineSlide> in;
    std::vector<std::string> ids;
  };
  // A slide without a usable id gets "s" plus its position in the model's list. In the fourth case
  // "s2" at position 1 becomes s1, the empty id becomes s2, and "s1" at position 3 becomes s3.
  // Other ids are trimmed and kept unless already taken, so the second "intro" becomes s2.
  const Case cases[] = {
      {{slide(" intro ", " A "), slide("intro", "B")}, {"intro", "s2"}},
      {{slide("", "A"), slide("", "  "), slide("", "C")}, {"s1", "s3"}},  // dropped slides keep their position
      {{slide("s2", "A"), slide("", "B")}, {"s1", "s2"}},                // a model id never takes a position id
      {{slide("s2", "A"), slide("", "B"), slide("s1", "C")}, {"s1", "s2", "s3"}},
      {{slide("s1", "A"), slide("s1", "B"), slide("s2", "C")}, {"s1", "s2", "s3"}},
  };
  for (const auto& c : cases) {
    domain::DeckOutline o;
    o.slides = c.in;
    auto out = normalizeOutline(o, brief);
    std::vector<std::string> ids;
    for (const auto& s : out.slides) ids.push_back(s.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(out.slides[0].intent, "intención");
    // The outline has no title of its own, so the brief's topic takes its place.
    EXPECT_EQ(out.title, "Agua");
  }

  domain::DeckArtDirection art;
  EXPECT_EQ(normalizeArtDirection(art, brief).compositionStyle, "academic");
  EXPECT_EQ(normalizeArtDirection(art, brief).spatialRhythm, "compact");
  art.compositionStyle = " data-led ";
  // "dense" is not kept as a rhythm: the result is "compact", the same value an empty rhythm gets
  // from the brief's "extensive" density. The padded style above is trimmed and wins over the one
  // derived from the tone.
  art.spatialRhythm = "dense";
  EXPECT_EQ(normalizeArtDirection(art, brief).compositionStyle, "data-led");
  EXPECT_EQ(normalizeArtDirection(art, brief).spatialRhythm, "compact");
  brief.tone = "inspirador";
  brief.density = "airy";
  EXPECT_EQ(normalizeArtDirection({}, brief).compositionStyle, "cinematic");
  EXPECT_EQ(normalizeArtDirection({}, brief).spatialRhythm, "airy");
}

}  // namespace
}  // namespace nuvra::ai::deck
