/*
 * Exercises the repair passes and the editorial checks against a fake engine. Small builders
 * create an envelope and a parsed result, the engine is loaded with scripted replies, and the pass
 * runs synchronously on a background context. Tests then look at both ends: the result that came
 * back, and the calls the engine recorded, including operation, stream id and messages. Detectors
 * are also tested alone with inputs on either side of their limits.
 */
#include "internal/ai/chat/repair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/chat/editorial.h"
#include "internal/ai/chat/fakes_for_test.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::chat {
namespace {

using ::testing::HasSubstr;

// Without a context `buildSystem` stays empty, so no skill or note mode applies and the message
// alone decides the intent.
ChatRequestEnvelope Envelope(std::string message, std::optional<prompt::DocumentContext> context = std::nullopt) {
  ChatRequestEnvelope e;
  e.request.provider = "openai";
  e.request.model = "gpt";
  e.request.system = "SYS";
  e.request.messages = {{"user", std::move(message), {}}};
  e.buildSystem = std::move(context);
  return e;
}

// The default mode is "document", which selects the HTML branch of the repairs; tests for notes
// pass "note" explicitly.
prompt::DocumentContext Context_(std::string skill, std::string mode = "document", std::string excerpt = "texto") {
  prompt::DocumentContext c;
  c.skillId = std::move(skill);
  c.mode = std::move(mode);
  c.excerpt = std::move(excerpt);
  return c;
}

// Mirrors a parsed reply: `content` keeps the wrapper while the action holds only the inner text.
// The non-zero duration lets a test tell a freshly built failure from an edited copy of this
// result.
domain::ChatResult Parsed(std::string mode, std::string content) {
  domain::ChatResult r;
  r.provider = "openai";
  r.model = "gpt";
  r.content = "<nuvra-action mode=\"" + mode + "\">" + content + "</nuvra-action>";
  r.parsed = true;
  r.action = domain::DocumentAction{mode, content};
  r.durationMs = 5;
  return r;
}

// The raw text a scripted engine returns, in the same wrapper format that the repair instructions
// ask for.
std::string Envelope_(std::string mode, std::string content) {
  return "<nuvra-action mode=\"" + mode + "\">" + content + "</nuvra-action>";
}

// Pins the 40-character limit from both sides using accented letters, so counting bytes instead of
// code points would fail the first half.
TEST(Salvage, FortyCharactersAndMode) {
  std::string accented39 = "ááááááááá ééééééééé ííííííííí óóóóóóóóó";  // 39 code points, 70 bytes
  ASSERT_EQ(text::RuneCount(accented39), 39u);
  domain::ChatResult raw;
  raw.content = accented39;
  auto kept = salvageUnstructuredResponse(Envelope("redacta algo"), raw);
  EXPECT_FALSE(kept.parsed);
  EXPECT_FALSE(kept.action);

  // One more letter makes exactly 40, which is enough because only counts below 40 are refused.
  raw.content = accented39 + "ú";
  auto salvaged = salvageUnstructuredResponse(Envelope("redacta algo"), raw);
  ASSERT_TRUE(salvaged.action);
  EXPECT_TRUE(salvaged.parsed);
  EXPECT_EQ(salvaged.action->mode, "insertAfterSelection");
  EXPECT_EQ(salvaged.action->note, "Recuperado de una respuesta sin envelope");
  EXPECT_EQ(salvaged.content, accented39 + "ú");

  // The same verb followed by a question mark is treated as a question, so the text stays an
  // answer.
  EXPECT_EQ(salvageUnstructuredResponse(Envelope("redacta algo?"), raw).action->mode, "answer");
  // The presentation skill overrides the verb "redacta", which would otherwise lead to an
  // insertion.
  EXPECT_EQ(salvageUnstructuredResponse(Envelope("redacta algo", Context_("presentation-deck")), raw).action->mode,
            "answer");
  // "hola" contains no document verb; the writing skill alone produces the insertion.
  EXPECT_EQ(salvageUnstructuredResponse(Envelope("hola", Context_("research-report")), raw).action->mode,
            "insertAfterSelection");
}

TEST(Placeholder, DetectsOnlyBareFormatWords) {
  // Needs entity decoding, tag removal and edge stripping together to reduce to "html válido".
  EXPECT_TRUE(isPlaceholderAction(Parsed("insertAfterSelection", "<p>HTML v&aacute;lido.</p>")));
  // The dash, the colon and the blanks between them are all edges, leaving "contenido".
  EXPECT_TRUE(isPlaceholderAction(Parsed("replaceSelection", " — Contenido: ")));
  EXPECT_FALSE(isPlaceholderAction(Parsed("insertAfterSelection", "<p>HTML válido para la tabla de ventas.</p>")));
  // Answers are exempt, since they are not proposals for the document.
  EXPECT_FALSE(isPlaceholderAction(Parsed("answer", "<p>HTML</p>")));
}

TEST(Placeholder, RetryAdoptedOrFailureMessage) {
  // Note mode makes the instruction ask for Markdown, which the exact text comparison below relies
  // on.
  auto envelope = Envelope("escribe un párrafo", Context_("auto", "note"));
  testing::FakeEngine engine;
  engine.replies = {Envelope_("insertAfterSelection", "Un párrafo real sobre el tema.")};
  RepairCalls calls{&engine, "s1"};
  auto fixed = repairPlaceholderAction(Context::Background(), calls, envelope, Parsed("insertAfterSelection", "Markdown"));
  EXPECT_EQ(fixed.action->content, "Un párrafo real sobre el tema.");
  auto recorded = engine.Calls();
  ASSERT_EQ(recorded.size(), 1u);
  // The turn's id plus the pass's suffix, so the retry is distinguishable from the main stream.
  EXPECT_EQ(recorded[0].streamID, "s1-content-retry");
  EXPECT_FALSE(recorded[0].hadSink);
  const auto& messages = recorded[0].request.messages;
  // The original user message, the rejected reply and the instruction, in that order.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1].role, "assistant");
  EXPECT_EQ(messages[2].content,
            "La respuesta anterior copió una palabra de formato y no realizó la solicitud. Vuelve a ejecutar la "
            "solicitud original. Conserva exactamente el modo insertAfterSelection. Abre con <nuvra-action "
            "mode=\"insertAfterSelection\">. Escribe dentro el resultado concreto en Markdown. Cierra con "
            "</nuvra-action>. No escribas las palabras HTML, Markdown, contenido ni texto como sustituto del "
            "resultado.");
  EXPECT_EQ(recorded[0].request.system, "SYS");

  // A retry in another mode is refused: the user sees the failure text.
  testing::FakeEngine other;
  other.replies = {Envelope_("answer", "Un párrafo real sobre el tema.")};
  // An empty stream id makes this pass use plain Chat, as checked at the end.
  auto failed = repairPlaceholderAction(Context::Background(), {&other, ""}, envelope,
                                        Parsed("insertAfterSelection", "HTML"));
  EXPECT_FALSE(failed.parsed);
  EXPECT_FALSE(failed.action);
  // The input had a duration of 5, so zero shows that the failure is a new result.
  EXPECT_EQ(failed.durationMs, 0);
  EXPECT_THAT(failed.content, HasSubstr("El modelo no logró generar una propuesta concreta."));
  EXPECT_EQ(other.Calls()[0].op, "Chat");
}

// Starts from a pair that qualifies, then changes one condition at a time: trailing question mark,
// opening question mark, no listed verb, short content, greeting, and a question within the
// content.
TEST(AnswerToInsert, RetryRules) {
  const std::string longText = "La fotosíntesis convierte la luz en energía química para la planta.";
  EXPECT_TRUE(shouldRetryAsPatch("Escribe un texto sobre la fotosíntesis", longText));
  EXPECT_FALSE(shouldRetryAsPatch("Escribe un texto sobre la fotosíntesis?", longText));
  EXPECT_FALSE(shouldRetryAsPatch("¿Escribe un texto?", longText));
  EXPECT_FALSE(shouldRetryAsPatch("cuéntame de la fotosíntesis", longText));
  EXPECT_FALSE(shouldRetryAsPatch("Escribe un texto", "Corto."));
  EXPECT_FALSE(shouldRetryAsPatch("Escribe un texto", "Hola, " + longText));
  EXPECT_FALSE(shouldRetryAsPatch("Escribe un texto", longText + " ¿Te sirve?"));

  testing::FakeEngine engine;
  // The retry instruction asks for JSON rather than the tag wrapper, so the scripted reply uses
  // that form.
  engine.replies = {R"({"mode":"insertAfterSelection","content":"<p>La fotosíntesis convierte la luz.</p>"})"};
  auto envelope = Envelope("Escribe un texto sobre la fotosíntesis");
  auto patched = repairAnswerAsPatch(Context::Background(), {&engine, ""}, envelope, Parsed("answer", longText));
  EXPECT_EQ(patched.action->mode, "insertAfterSelection");
  // Without a stream id this pass still streams, unlike the placeholder retry above.
  EXPECT_EQ(engine.Calls()[0].op, "StreamChat");
}

TEST(RaggedTable, ColspansAndRows) {
  // The padded " 2 " must be trimmed before it is read: 2 + 1 + 1 gives four columns, equal to the
  // four plain cells below.
  const std::string regular =
      "<table><tr><th colspan=\" 2 \">A</th><th>B</th><th>C</th></tr><tr><td>1</td><td>2</td><td>3</td><td>4</td>"
      "</tr></table>";
  EXPECT_FALSE(firstRaggedTable(regular));
  // The header counts 2 + 1 + 1 = 4 and the first body row matches, so the second body row, with
  // three cells, is the one reported.
  const std::string ragged =
      "<p>x</p><table><thead><tr><th colspan=\"2\">A</th><th>B</th><th>C</th></tr></thead><tbody>"
      "<tr><td>1</td><td>2</td><td>3</td><td>4</td></tr><tr><td>  uno\n dos </td><td>2</td><td>3</td></tr>"
      "</tbody></table>";
  auto issue = firstRaggedTable(ragged);
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->ExpectedCols, 4);
  EXPECT_EQ(issue->ActualCols, 3);
  // Blanks and the line break collapse, but cell texts are joined without a separator, hence "23".
  EXPECT_EQ(issue->RowText, "uno dos 23");
  // A single row has nothing to differ from.
  EXPECT_FALSE(firstRaggedTable("<table><tr><td>solo</td></tr></table>"));
  // A span of 0 or "x" counts as 1, so both rows have two columns.
  EXPECT_FALSE(firstRaggedTable("<table><tr><td colspan=\"0\">a</td><td colspan=\"x\">b</td></tr>"
                                "<tr><td>1</td><td>2</td></tr></table>"));
  // Covers cells carried down by rowspan. In order: a three-row span that fills every row, a 2x2
  // span worth two columns in the next row, a span that has ended by the third row, and a row with
  // one cell too many because the carried cell counts as well.
  struct {
    const char* html;
    int actual;  // 0: not ragged
  } spans[] = {
      {"<table><tr><th rowspan=\"3\">A</th><th>B</th></tr><tr><td>1</td></tr><tr><td>2</td></tr></table>", 0},
      {"<table><tr><td colspan=\"2\" rowspan=\"2\">A</td><td>B</td></tr><tr><td>1</td></tr>"
       "<tr><td>x</td><td>y</td><td>z</td></tr></table>", 0},
      {"<table><tr><td rowspan=\"2\">A</td><td>B</td></tr><tr><td>1</td></tr><tr><td>2</td></tr></table>", 1},
      {"<table><tr><td rowspan=\"2\">A</td><td>B</td></tr><tr><td>1</td><td>2</td></tr></table>", 3},
  };
  for (const auto& c : spans) {
    // The absence of an issue is mapped to 0, which no case uses as a real count.
    auto spanIssue = firstRaggedTable(c.html);
    EXPECT_EQ(spanIssue ? spanIssue->ActualCols : 0, c.actual) << c.html;
  }

  testing::FakeEngine engine;
  // The retry fills the gap with an empty cell, as the instruction asks, so the second row reaches
  // four columns and passes the detector.
  const std::string fixedTable =
      "<table><tr><th colspan=\"2\">A</th><th>B</th><th>C</th></tr><tr><td>1</td><td>2</td><td>3</td><td></td></tr>"
      "</table>";
  engine.replies = {Envelope_("insertAfterSelection", fixedTable)};
  auto envelope = Envelope("crea una tabla", Context_("auto"));
  auto repaired = repairRaggedTable(Context::Background(), {&engine, "t"}, envelope,
                                    Parsed("insertAfterSelection", ragged));
  EXPECT_EQ(repaired.action->content, fixedTable);
  auto recorded = engine.Calls();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].streamID, "t-table-retry");
  // The count found comes first and the expected one second; the row text is quoted.
  EXPECT_THAT(recorded[0].request.messages.back().content,
              HasSubstr("tiene una fila con 3 celdas, pero el encabezado tiene 4. La fila con el problema es: "
                        "\"uno dos 23\". Vuelve"));

  // Note mode: never attempted.
  testing::FakeEngine untouched;
  // The same ragged table as before, so only the note mode can be what prevents the call.
  repairRaggedTable(Context::Background(), {&untouched, ""}, Envelope("x", Context_("auto", "note")),
                    Parsed("insertAfterSelection", ragged));
  EXPECT_TRUE(untouched.Calls().empty());
}

// Filler for the length checks; each word ends in a blank, so the count is exactly `n`.
std::string Words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "palabra ";
  return out;
}

// Keeps the order of the issues, so the comparisons below also fix the order in which they are
// reported.
std::vector<std::string> Codes(const std::vector<editorialQualityIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.Code);
  return out;
}

TEST(Editorial, IssueCodesBySkill) {
  // Three headings in all, one short of the four that the message in the retry test demands, hence
  // the expected "document-structure".
  const std::string essay = "<h1>Ensayo</h1><h2>Desarrollo</h2><p>" + Words(500) +
                            "</p><p>[[image:fig1]]</p><h2>Conclusión</h2><p>Fin.</p>";
  struct Case {
    std::string name, skill, mode, excerpt, content;
    std::vector<std::string> codes;
  };
  // Several cases differ in one input only. The same essay yields two issues under one skill and
  // none under another. The two research cases share skill and mode, but an excerpt with existing
  // text makes the insertion a partial edit, while an empty one brings in the whole-document
  // checks. The study cases differ by a single question.
  const std::vector<Case> cases = {
      {"essay", "academic-essay", "replaceDocument", "algo", essay, {"document-structure", "missing-thesis"}},
      {"focus draft", "focus-draft", "replaceDocument", "algo", essay, {}},
      {"not a full document", "research-report", "insertAfterSelection", "ya hay texto", "<p>corto</p>", {}},
      {"research full", "research-report", "insertAfterSelection", "", "<h2>A</h2><p>corto lorem ipsum</p>",
       {"placeholder", "document-too-shallow", "document-structure", "missing-conclusion", "missing-limitations"}},
      {"cover", "editorial-cover", "replaceDocument", "", "<h1>Portada</h1>", {}},
      {"duplicate", "auto", "insertAfterSelection", "x", "<h2>Datos</h2><p>a</p><h3>datos </h3>", {"duplicate-heading"}},
      {"study", "local-study", "insertAfterSelection", "x", "<p>¿Uno? ¿Dos?</p>", {}},
      {"study short", "local-study", "insertAfterSelection", "x", "<p>¿Uno?</p>", {"study-without-questions"}},
      {"outline", "local-outline", "insertAfterSelection", "x", "<h2>Solo uno</h2>", {"outline-without-hierarchy"}},
      {"executive", "executive-report", "replaceDocument", "x",
       "<h1>a</h1><h2>b</h2><h2>c</h2><h2>Cierre</h2><p>" + Words(430) + "</p>", {"missing-action"}},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, since all cases share one assertion.
    SCOPED_TRACE(c.name);
    auto envelope = Envelope("x", Context_(c.skill, "document", c.excerpt));
    EXPECT_EQ(Codes(inspectEditorialQuality(envelope, Parsed(c.mode, c.content))), c.codes);
  }
  // The headings differ in level, letter case and a trailing blank, yet count as duplicates.
  auto dup = inspectEditorialQuality(Envelope("x", Context_("auto")),
                                     Parsed("insertAfterSelection", "<h2>Datos</h2><h3>datos </h3>"));
  EXPECT_EQ(dup[0].Message, "El título \"datos\" aparece más de una vez.");
  // Filler text that is reported in the research case is ignored for an answer or a deletion.
  EXPECT_TRUE(inspectEditorialQuality(Envelope("x"), Parsed("answer", "lorem ipsum")).empty());
  EXPECT_TRUE(inspectEditorialQuality(Envelope("x"), Parsed("deleteSelection", "lorem ipsum")).empty());
}

// The source holds one address and twelve percentages, 10% to 21%. Only six tokens are reported:
// the address, without its closing parenthesis, and the first five percentages in source order.
TEST(Editorial, ProtectedTokensCapAtSix) {
  std::string source = "Ver (https://a.mx/x) Cifras:";
  for (int i = 10; i < 22; ++i) source += " " + std::to_string(i) + "%x";
  auto missing = missingProtectedTokens(source, "nada");
  EXPECT_EQ(missing, (std::vector<std::string>{"https://a.mx/x", "10%", "11%", "12%", "13%", "14%"}));
  // A blank source has nothing to protect.
  EXPECT_TRUE(missingProtectedTokens("  ", "x").empty());
  prompt::DocumentContext c = Context_("local-rewrite");
  c.selection = source;
  // The selection serves as the source here, and the joined message carries the same six tokens.
  auto issues = inspectEditorialQuality(Envelope("reescribe", c), Parsed("replaceSelection", "<p>nada</p>"));
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Message,
            "La reescritura perdió datos protegidos del original: https://a.mx/x, 10%, 11%, 12%, 13%, 14%.");
}

// Compares issue counts before and after the retry. The original has three headings and so one
// issue.
TEST(Editorial, RetryAdoptedOnlyWithFewerIssues) {
  auto envelope = Envelope("x", Context_("academic-essay", "document", "algo"));
  const std::string original = "<h1>E</h1><h2>D</h2><p>" + Words(500) + "</p><h2>Conclusión</h2><p>la tesis</p>";
  // Structure fixed, a duplicate heading added: the same count, not adopted.
  const std::string sameCount = "<h1>E</h1><h2>D</h2><h2>D</h2><p>" + Words(500) + "</p><h2>Conclusión</h2><p>tesis</p>";
  testing::FakeEngine engine;
  engine.replies = {Envelope_("replaceDocument", sameCount)};
  auto kept = repairEditorialQuality(Context::Background(), {&engine, "e"}, envelope, Parsed("replaceDocument", original));
  EXPECT_EQ(kept.action->content, original);
  ASSERT_EQ(engine.Calls().size(), 1u);
  EXPECT_EQ(engine.Calls()[0].streamID, "e-editorial-retry");
  EXPECT_THAT(engine.Calls()[0].request.messages.back().content,
              HasSubstr("encontró problemas concretos en tu propuesta:\n- El documento necesita al menos 4 títulos"));

  // Four distinct headings leave no issue, which is fewer than one, so this retry is adopted.
  const std::string better = "<h1>E</h1><h2>D</h2><h2>F</h2><p>" + Words(500) + "</p><h2>Conclusión</h2><p>tesis</p>";
  testing::FakeEngine good;
  good.replies = {Envelope_("replaceDocument", better)};
  auto adopted = repairEditorialQuality(Context::Background(), {&good, ""}, envelope, Parsed("replaceDocument", original));
  EXPECT_EQ(adopted.action->content, better);
}

}  // namespace
}  // namespace nuvra::ai::chat
