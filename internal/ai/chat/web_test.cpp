/*
 * Exercises the web step in its three stages: phrase matching and query building on plain strings,
 * enrichment against fake searchers, and enforcement on hand-made answers. The enrichment tests
 * combine a Research fixture with a WebEnvelope and read the outcome from two places, the queries
 * the fakes recorded and the text added after "BASE". The enforcement tests build their evidence
 * directly, so they need no searcher.
 */
#include "internal/ai/chat/web.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/chat/fakes_for_test.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::chat {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each text is normalized first, as in production, while the keyword is used as given. The cases
// cover both edges of a word, a rejected hit followed by a good one, and the empty keyword.
TEST(WebIntent, WholeWordMatching) {
  struct Case {
    std::string text, keyword;
    bool want;
  };
  const std::vector<Case> cases = {
      {"la actualización del sistema", "actual", false},  // a word letter follows
      {"es la actualización actual", "actual", true},    // a later standalone word counts
      {"¿precio de oro?", "precio de", true},
      {"actual", "actual", true},
      {"3actual", "actual", true},  // digits are boundaries
      {"añade", "ade", false},
      {"texto", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(containsWord(normalizeForIntent(c.text), c.keyword), c.want) << c.text << " / " << c.keyword;
  }
  // Capitals are lowered but accents stay. The dollar sign and the emoji vanish while the blanks
  // around them remain, which explains the trailing space.
  EXPECT_EQ(normalizeForIntent("ÁRBOL $5 Ñandú 🙂"), "árbol 5 ñandú ");
}

TEST(WebIntent, ResearchAndCurrentEvidence) {
  EXPECT_TRUE(NeedsWebSearch("¿Quién es el presidente actual?"));
  EXPECT_TRUE(RequiresCurrentWebEvidence("¿Quién es el presidente actual?"));
  // "quién es" is a research-only phrase, so this message is searched without being current;
  // "actual" in the question above makes that one both.
  EXPECT_TRUE(NeedsWebSearch("quién es Marie Curie"));
  EXPECT_FALSE(RequiresCurrentWebEvidence("quién es Marie Curie"));
  EXPECT_FALSE(NeedsWebSearch("Redacta una introducción sobre la fotosíntesis"));
  EXPECT_TRUE(NeedsWebSearch("dime algo de la mahorajada"));  // "ahora" as a plain substring
  EXPECT_FALSE(NeedsWebSearch(""));
  EXPECT_TRUE(NeedsWebSearch("¿Cuál es el PRECIO DE oro?"));
}

TEST(WebIntent, SearchQueryPrefixes) {
  EXPECT_EQ(BuildSearchQuery("Podrias buscarme los mejores libros de 2025??"), "los mejores libros de 2025");
  EXPECT_EQ(BuildSearchQuery("buscar vuelos baratos"), "vuelos baratos");
  // Outer blanks go first, then the prefix, then the blanks after it; the final loop removes "?"
  // and the blank before it.
  EXPECT_EQ(BuildSearchQuery("  Busca   el clima ? "), "el clima");
  // Stripping would leave nothing, so the original message comes back.
  EXPECT_EQ(BuildSearchQuery("???"), "???");
  EXPECT_EQ(BuildSearchQuery("   "), "");
  EXPECT_EQ(BuildSearchQuery("buscadores web"), "dores web");  // a plain begins-with test
}

// Callers here ask for up to four results, one more than the largest page count, so the evidence
// size reveals the page limit and not a shortage of hits. Each page repeats its own letter 600
// times, which keeps two of them below the local caps.
std::vector<websearch::Result> LongResults(int n) {
  std::vector<websearch::Result> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({"Fuente " + std::to_string(i), "https://ejemplo" + std::to_string(i) + ".mx/nota", "",
                   std::string(600, 'a' + i) + " marcador 2 - 1", 1.0 - i * 0.1, "duckduckgo"});
  }
  return out;
}

// The two fakes must be declared before searcher, which is initialized from them. web() hands out
// pointers to members, so the fixture has to outlive the call that uses them. The fixed clock
// makes the date in the query predictable.
struct Research {
  std::shared_ptr<testing::FakeSearcher> quality = std::make_shared<testing::FakeSearcher>("firecrawl", LongResults(4));
  std::shared_ptr<testing::FakeSearcher> free = std::make_shared<testing::FakeSearcher>("duckduckgo", LongResults(4));
  websearch::MultiSearcher searcher{{quality}, {free}};
  FakeClock clock{*ParseRFC3339("2026-06-15T18:00:00Z")};
  WebResearch web() { return {&searcher, {}, &clock}; }
};

// The short "BASE" prompt lets a test tell the caller's text from what enrichment appended.
ChatRequestEnvelope WebEnvelope(std::string message, std::optional<prompt::DocumentContext> context = std::nullopt,
                             std::string provider = "openai") {
  ChatRequestEnvelope e;
  e.request.provider = std::move(provider);
  e.request.system = "BASE";
  e.request.messages = {{"user", std::move(message), {}}};
  e.buildSystem = std::move(context);
  return e;
}

// In these tests, compact = true is what brings the page counts and caps of a local request.
prompt::DocumentContext Skill(std::string skill, bool compact = false) {
  prompt::DocumentContext c;
  c.skillId = std::move(skill);
  c.compact = compact;
  return c;
}

TEST(WebEnrichment, OrderQueryAndPagesBySkill) {
  struct Case {
    std::string name;
    std::optional<prompt::DocumentContext> context;
    bool qualityFirst;
    size_t pages;
    // Compared with the start of the recorded query, not its end; the last case therefore lists
    // only part of the suffix.
    std::string querySuffix;
  };
  const std::vector<Case> cases = {
      {"cloud", std::nullopt, false, 3, "datos sobre el lince fuentes confiables"},
      {"research", Skill("research-report"), true, 3,
       "datos sobre el lince fuentes oficiales texto primario y referencias verificables"},
      {"compact", Skill("local-assist", true), false, 1, "datos sobre el lince fuentes confiables"},
      {"focus-research compact", Skill("focus-research", true), true, 2, "datos sobre el lince fuentes oficiales"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case, because the fakes accumulate queries and the checks below expect
    // exactly one.
    Research r;
    auto out = maybeEnrichWithWeb(Context::Background(), r.web(), WebEnvelope("datos sobre el lince", c.context));
    EXPECT_EQ(out.evidence.size(), c.pages);
    EXPECT_FALSE(out.current);
    EXPECT_THAT(out.system, StartsWith("BASE\n\n===== INFORMACION DE INTERNET"));
    auto& used = c.qualityFirst ? *r.quality : *r.free;
    auto& unused = c.qualityFirst ? *r.free : *r.quality;
    ASSERT_EQ(used.Queries().size(), 1u);
    EXPECT_THAT(used.Queries()[0], StartsWith(c.querySuffix));
    EXPECT_TRUE(unused.Queries().empty());
  }
}

TEST(WebEnrichment, CurrentQueryCarriesTheDateAndLocalBlockIsCapped) {
  Research r;
  auto out = maybeEnrichWithWeb(Context::Background(), r.web(),
                                WebEnvelope("resultados de la liga", Skill("focus-research", true)));
  EXPECT_TRUE(out.current);
  // A current question under a research skill gets the dated suffix, yet still goes to the quality
  // group first.
  EXPECT_EQ(r.quality->Queries()[0],
            "resultados de la liga informacion actualizada y fuentes verificables al 2026-06-15");
  // Two 600-character pages stay under the 9000 cap; a long one is cut.
  std::vector<websearch::Result> big = {{"Larga", "https://larga.mx", "", std::string(20000, 'x'), 1, "ddg"},
                                        {"Otra", "https://otra.mx", "", std::string(20000, 'y'), 1, "ddg"}};
  Research longer;
  // longer.searcher was already built from the earlier fake, so replacing this pointer does not
  // reach it; a new MultiSearcher is needed. Using the same fake in both groups makes the search
  // order irrelevant.
  longer.free = std::make_shared<testing::FakeSearcher>("duckduckgo", big);
  websearch::MultiSearcher searcher{{longer.free}, {longer.free}};
  WebResearch web{&searcher, {}, &longer.clock};
  auto capped = maybeEnrichWithWeb(Context::Background(), web, WebEnvelope("que es esto", Skill("focus-research", true)));
  ASSERT_EQ(capped.evidence.size(), 2u);
  EXPECT_THAT(capped.system, EndsWith("\n[Fuentes resumidas para el modelo local.]"));
  // The cap covers the web block only: 6 code points of "BASE" and its blank line, 9000 of block,
  // then the marker.
  EXPECT_EQ(text::RuneCount(capped.system), std::string("BASE\n\n").size() + 9000 +
                                                text::RuneCount("\n[Fuentes resumidas para el modelo local.]"));
}

TEST(WebEnrichment, NoticesWhenEvidenceIsMissing) {
  std::vector<std::string> logged;
  auto previous = log::SetSink([&](std::string_view line) {
    if (line.find("[ai]") != std::string_view::npos) logged.emplace_back(line);
  });
  // The text after ": " stands for a response body. It must be missing from the log line, and so
  // must the user's question.
  auto failing = std::make_shared<testing::FakeSearcher>("duckduckgo", LongResults(1), "ddg returned 503: secreto");
  websearch::MultiSearcher searcher{{failing}, {failing}};
  FakeClock clock;
  auto current = maybeEnrichWithWeb(Context::Background(), {&searcher, {}, &clock},
                                    WebEnvelope("noticias de hoy sobre la consulta privada"));
  // Restored before the assertions, since a failing ASSERT returns at once and would leave a sink
  // that refers to the local vector.
  log::SetSink(previous);
  EXPECT_TRUE(current.current);
  EXPECT_TRUE(current.evidence.empty());
  EXPECT_THAT(current.system, HasSubstr("\n\n===== VERIFICACION WEB NO DISPONIBLE =====\nNo se pudo obtener"));
  EXPECT_THAT(current.system, EndsWith("presentadas como hipotesis plausibles."));
  ASSERT_EQ(logged.size(), 1u);
  // The two blanks after "via" come from the empty backend name.
  EXPECT_THAT(logged[0], HasSubstr("[ai] web search via  failed: ddg returned 503"));
  EXPECT_THAT(logged[0], Not(HasSubstr("secreto")));
  EXPECT_THAT(logged[0], Not(HasSubstr("consulta privada")));

  // No searcher: the plain notice, even on an empty system text.
  auto e = WebEnvelope("investiga el origen del cacao");
  e.request.system.clear();
  auto plain = maybeEnrichWithWeb(Context::Background(), {nullptr, {}, &clock}, e);
  EXPECT_FALSE(plain.current);
  EXPECT_THAT(plain.system, StartsWith("\n\n===== FUENTES WEB NO DISPONIBLES =====\nContinua con el documento"));

  // No research words: nothing changes.
  auto none = maybeEnrichWithWeb(Context::Background(), {&searcher, {}, &clock}, WebEnvelope("redacta un poema"));
  EXPECT_EQ(none.system, "BASE");
}

// Puts the same text in content and in the action, the pairing that enforcement has to preserve.
domain::ChatResult Action(std::string mode, std::string content) {
  domain::ChatResult r;
  r.provider = "openai";
  r.model = "m";
  r.durationMs = 12;
  r.content = content;
  r.parsed = true;
  r.action = domain::DocumentAction{mode, content};
  return r;
}

TEST(WebEvidence, RefusalAndSources) {
  // One entry for each link rule: characters that need escaping, a missing title that falls back
  // to the address, and a scheme that must not become a link. Only the first page contains a
  // score, written with blanks.
  std::vector<websearch::Result> evidence = {
      {"Crónica & <análisis>", "https://a.mx/x?a=1&b='2'", "", "El partido terminó 2 - 1 ayer.", 1, "ddg-page"},
      {"", "https://b.mx", "", "otra", 1, "ddg-page"},
      {"Malicioso", "javascript:alert(1)", "", "x", 1, "ddg-page"},
  };
  // The answer writes the score without blanks: not verbatim in the evidence.
  auto refused = enforceWebEvidence(Action("replaceDocument", "<p>Ganó 2-1.</p>"), evidence, true);
  ASSERT_TRUE(refused.action);
  EXPECT_EQ(refused.action->mode, "answer");  // never replaces the user's document
  EXPECT_EQ(refused.action->note, "Verificación web insuficiente");
  EXPECT_THAT(refused.content, StartsWith("<p><strong>No se pudo verificar esta información"));
  // The refusal replaces the text and the action but not the run's other data.
  EXPECT_EQ(refused.durationMs, 12);

  auto kept = enforceWebEvidence(Action("insertAfterSelection", "<p>Ganó 2 - 1.</p>"), evidence, true);
  EXPECT_EQ(kept.action->mode, "insertAfterSelection");
  EXPECT_EQ(kept.action->content,
            "<p>Ganó 2 - 1.</p><h3>Fuentes verificadas</h3><ul><li><a href=\"https://a.mx/x?a=1&amp;b=&#39;2&#39;\">"
            "Crónica &amp; &lt;análisis&gt;</a></li><li><a href=\"https://b.mx\">https://b.mx</a></li></ul>");
  EXPECT_EQ(kept.content, kept.action->content);
  // A second pass adds no second list.
  EXPECT_EQ(enforceWebEvidence(kept, evidence, false).content, kept.content);

  // No evidence: refused when current (any mode), unchanged otherwise.
  EXPECT_EQ(enforceWebEvidence(Action("answer", "hola"), {}, true).action->note, "Verificación web insuficiente");
  EXPECT_EQ(enforceWebEvidence(Action("answer", "hola"), {}, false).content, "hola");
  domain::ChatResult bare;
  bare.content = "x";
  // Without an action there is nothing to enforce, even for a current turn with no evidence.
  EXPECT_FALSE(enforceWebEvidence(bare, {}, true).action);
}

}  // namespace
}  // namespace nuvra::ai::chat
