/*
 * Runs Studio::auditDeckArtDirection over a three-slide deck with a scripted engine in place of a
 * model. The fixture holds the deck, the request and the reply text; a test adjusts these first
 * and then calls Run, because the reply is read when the engine is called. Expected values are
 * computed, not written out: a probe run with the default reply gives the local result, and
 * generateSlideCandidates gives the ids on offer. The other replies are then judged by what they
 * change in that local deck.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/ai/deck/design_gate.h"
#include "internal/ai/deck/fakes_for_test.h"
#include "internal/ai/deck/studio.h"

namespace nuvra::ai::deck {
namespace {

using testing::ScriptedEngine;

// Three bullets plus a table count as text with one visual, so of the recipe templates the role
// filter admits media-right, media-left and two-column.
domain::PlannedSlide AuditSlide(std::string id, std::string title) {
  domain::PlannedSlide s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.templateId = "title-bullets";
  s.bullets.items = {"El precio del panel bajó cada año", "La instalación es más rápida",
                     "Los incentivos reducen el costo"};
  s.table = domain::PlannedTable{{{"Año", "Costo"}, {"2020", "100"}}};
  return s;
}

struct AuditFixture {
  std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
  Studio studio;
  domain::DeckStudioRequest request;
  std::vector<domain::PlannedSlide> slides;
  std::string reply = R"({"decisions":[],"warnings":[]})";

  AuditFixture() {
    studio.engine = engine;
    // The lambda captures `this`, so a test can still replace `reply` after construction. Copying
    // or moving the fixture would leave it pointing at the first object.
    engine->respond = [this](const domain::ChatRequest&, int) { return reply; };
    request.provider = "openai";
    request.model = "gpt-5";
    request.brief = domain::DeckBrief{"Energía"}.Normalize();
    request.outline = domain::DeckOutline{};
    const char* titles[] = {"El costo cae un tercio", "La red absorbe el pico", "La inversión se paga sola"};
    for (int i = 0; i < 3; ++i) {
      auto s = AuditSlide(fmt::format("s{}", i + 1), titles[i]);
      if (i == 0) {  // an opening statement, so its candidates differ from the others'
        s.table.reset();
        s.bullets.items.clear();
        s.templateId = "statement";
        s.body = "La energía solar ya es la fuente más barata de la región y su costo sigue bajando cada año.";
      }
      request.outline->slides.push_back({s.id, s.title, "Demostrar que esta afirmación cambia la decisión.",
                                         "evidence", "tabla"});
      slides.push_back(s);
    }
  }
  DeckAudit Run() { return studio.auditDeckArtDirection(Context::Background(), slides, request); }
};

TEST(DeckAudit, LocalPassComposesAndBreaksRepeatedSilhouettes) {
  AuditFixture f;
  auto out = f.Run();
  ASSERT_EQ(out.slides.size(), 3u);
  // Slides without composition leave on a candidate; no two neighbours share one silhouette.
  for (const auto& s : out.slides) EXPECT_TRUE(s.composition) << s.id;
  // Slides 2 and 3 have the same kind of content and match the same templates, so they differ here
  // just because the neighbour is taken into account.
  EXPECT_FALSE(sameSilhouette(out.slides[0], out.slides[1]));
  EXPECT_FALSE(sameSilhouette(out.slides[1], out.slides[2]));
  EXPECT_FALSE(f.slides[0].composition);  // the input is not changed
  // The default reply is valid JSON with an empty decision list, which still counts as an answer
  // and leaves no warning.
  EXPECT_TRUE(out.modelAnswered);
  EXPECT_TRUE(out.warnings.empty());

  auto calls = f.engine->Requests();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].maxTokens, 2600);
  EXPECT_DOUBLE_EQ(calls[0].temperature, 0.15);
  ASSERT_EQ(calls[0].messages[0].imageDataURLs.size(), 1u);  // the contact sheet, for openai

  AuditFixture d;
  d.request.provider = "deepseek";
  d.Run();
  EXPECT_TRUE(d.engine->Requests()[0].messages[0].imageDataURLs.empty());

  // With no outline the three slides still come back, and the engine receives no request.
  AuditFixture none;
  none.request.outline.reset();
  EXPECT_EQ(none.Run().slides.size(), 3u);
  EXPECT_TRUE(none.engine->Requests().empty());
}

TEST(DeckAudit, AppliesOnlyOfferedCandidates) {
  AuditFixture probe;
  auto local = probe.Run();
  // Rebuilds the candidates of slide i from its uncomposed input, with the locally composed slides
  // before it as `previous`: the score depends on the template and archetype of the last one.
  auto offered = [&](size_t i) {
    std::vector<domain::PlannedSlide> before(local.slides.begin(), local.slides.begin() + static_cast<ptrdiff_t>(i));
    return generateSlideCandidates(before, probe.slides[i], probe.request.outline->slides[i],
                                   probe.request.outline->artDirection, probe.request.brief);
  };
  auto forSlide3 = offered(2);
  auto forSlide1 = offered(0);
  // Two or more entries make back() a different candidate from the front one.
  ASSERT_GE(forSlide3.size(), 2u);
  const auto& pick = forSlide3.back();
  // A candidate offered to s1 and not to s2.
  std::string foreign;
  // Slide 1 has text and no visual while slide 2 has both, so their templates differ, and the
  // template is the first part of an id.
  auto forSlide2 = offered(1);
  for (const auto& c : forSlide1) {
    bool mine = false;
    for (const auto& o : forSlide2) mine |= o.id == c.id;
    if (!mine) foreign = c.id;
  }
  ASSERT_FALSE(foreign.empty());

  AuditFixture f;
  // Doubled braces are literal ones for fmt. The JSON sits inside prose and a fence, pads the id
  // of s3, names an unknown slide s9 and ends with a blank warning. Expected are a match for s3 in
  // spite of the spaces and one trimmed, prefixed warning.
  f.reply = fmt::format(
      R"(Mi decisión:
```json
{{"decisions":[{{"slideId":" s3 ","candidateId":"{}"}},{{"slideId":"s2","candidateId":"{}"}},{{"slideId":"s9","candidateId":"x"}}],"warnings":[" Portada densa ",""]}}
```)",
      pick.id, foreign);
  auto out = f.Run();
  EXPECT_EQ(out.slides[2].composition->candidateId, pick.id);
  EXPECT_EQ(out.slides[1].composition->candidateId, local.slides[1].composition->candidateId);  // not offered to s2
  EXPECT_EQ(out.warnings, std::vector<std::string>{"Auditoría global: Portada densa"});
}

TEST(DeckAudit, FallbacksKeepTheLocalDeckWithOneWarning) {
  struct Case {
    std::string reply, warning;
  };
  // The replies cover an unavailable critic, text without JSON, and JSON whose `decisions` is a
  // string instead of a list. Each has its own warning.
  const Case cases[] = {
      {"ERR:caído", "La auditoría global se completó con reglas locales; el crítico visual remoto no estuvo disponible."},
      {"sin decisiones",
       "La auditoría global conservó las composiciones seguras porque el crítico no devolvió decisiones estructuradas."},
      {R"({"decisions":"todas"})",
       "La auditoría global conservó las composiciones seguras porque su respuesta no fue válida."},
  };
  AuditFixture probe;
  auto local = probe.Run();
  for (const auto& c : cases) {
    AuditFixture f;
    f.reply = c.reply;
    auto out = f.Run();
    EXPECT_EQ(out.warnings, std::vector<std::string>{c.warning});
    EXPECT_FALSE(out.modelAnswered);
    for (size_t i = 0; i < out.slides.size(); ++i)
      EXPECT_EQ(out.slides[i].composition->candidateId, local.slides[i].composition->candidateId);
  }
}

}  // namespace
}  // namespace nuvra::ai::deck
