/*
 * Drives the reply parser with fixed inputs and compares what comes back, field by field or
 * message by message. Most of the coverage sits in one table of replies for ParseAssistantContent;
 * smaller tables do the same for SalvageContent and ExtractJSONObject. The remaining tests pin
 * details a table row cannot show well: where a quoted reply is cut, which JSON fields are
 * ignored, how the duration is rounded, and that extreme inputs return at all. The tests share no
 * mutable state, so they can run in any order.
 */
#include "internal/ai/prompt/parse/parse.h"

#include <gtest/gtest.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::prompt::parse {
namespace {

// One row of the corpus, filled by position, so the order of the fields is part of every row.
// Trailing fields may be left out and take their defaults; a row that expects a failure has to
// spell out the empty values and -1, 0, 0 in between to reach `error`.
struct ParseCase {
  const char* name;
  std::string reply;
  // Success: the action's fields; failure: `error` is the whole message.
  std::string mode;
  std::string content;
  std::string skillId = {};
  int planSchema = -1;  // -1: no plan
  // Compared only when planSchema is 0 or more, as are the slides. A row that expects a plan but
  // leaves both out therefore asserts that the plan has neither.
  size_t sections = 0;
  size_t slides = 0;
  // Empty means the reply must parse. A text starting with "prefix:" or "suffix:" compares only
  // that end of the message, for errors whose remaining part is not fixed by the row.
  std::string error = {};
};

// A valid version 2 plan with two sections. The rows that embed it expect schema 2 and two
// sections, so adding a section here means changing the counts in those rows.
const std::string kPlanTwoSections =
    R"({"schemaVersion":2,"skillId":"research-report","sections":[{"id":"a","role":"intro","title":"A"},{"id":"b","role":"body","title":"B"}]})";
// Stops in the middle of a key of the third section. The repair has to drop that unfinished object
// and close the array and the plan, which leaves sections a and b; the row using it expects a
// count of 2.
const std::string kPlanCutInThirdSection =
    R"({"schemaVersion":2,"skillId":"research-report","sections":[{"id":"a","role":"intro"},{"id":"b","role":"body"},{"id":"c","ro)";

// Builds the rows on each call because several of them join the plan strings above at run time.
// Where a body could be read in two ways, the row's name says which reading must win, for instance
// that an unquoted mode is no envelope and the reply then goes on to the JSON attempt.
std::vector<ParseCase> Corpus() {
  return {
      {"simple envelope", R"(<nuvra-action mode="answer">Hola</nuvra-action>)", "answer", "Hola"},
      {"fenced with a label",
       "```html\n<nuvra-action mode=\"replaceDocument\" skill-id=\" research-report \">\n<p>Hola</p>\n</nuvra-action>\n```",
       "replaceDocument", "<p>Hola</p>", "research-report"},
      {"capitals, single quotes, no closing tag", "<NUVRA-ACTION MODE='answer'>Hola", "answer", "Hola"},
      {"prose around the envelope", "Claro, aquí va:\n<nuvra-action mode=\"answer\">Listo</nuvra-action>\nAlgo más",
       "answer", "Listo"},
      {"closing fence only", "<nuvra-action mode=\"answer\">hi</nuvra-action>\n```", "answer", "hi"},
      {"data-mode matches mode", R"(<nuvra-action data-mode="answer">x)", "answer", "x"},
      {"mode kept as written", R"(<nuvra-action mode=" answer">x)", "", "", "", -1, 0, 0,
       R"(assistant action invalid: unknown mode " answer")"},
      {"unquoted mode falls through to JSON", "<nuvra-action mode=answer>hola", "", "", "", -1, 0, 0,
       "assistant response does not contain a JSON object"},
      {"tag without mode falls through to JSON", R"(<nuvra-action skill-id="x">{"mode":"answer","content":"hi"})",
       "answer", "hi"},
      {"tag without closing bracket is no envelope", R"(<nuvra-action mode="answer" {"mode":"answer","content":"j"})",
       "answer", "j"},
      {"structured body",
       "<nuvra-action mode=\"replaceDocument\" skill-id=\"research-report\">\n<nuvra-plan>\n" + kPlanTwoSections +
           "\n</nuvra-plan>\n<nuvra-content>\n<h1>A</h1><h1>B</h1>\n</nuvra-content>\n</nuvra-action>",
       "replaceDocument", "<h1>A</h1><h1>B</h1>", "research-report", 2, 2},
      {"section tags in any case",
       "<nuvra-action mode=\"replaceDocument\"><NUVRA-PLAN>" + kPlanTwoSections +
           "</Nuvra-Plan><Nuvra-Content>x</NUVRA-CONTENT></nuvra-action>",
       "replaceDocument", "x", "", 2, 2},
      {"content section without its closing tag",
       "<nuvra-action mode=\"replaceDocument\"><nuvra-plan>" + kPlanTwoSections +
           "</nuvra-plan><nuvra-content>\n<p>A</p>\n",
       "replaceDocument", "<p>A</p>", "", 2, 2},
      {"plan cut off inside its third section",
       "<nuvra-action mode=\"replaceDocument\"><nuvra-plan>" + kPlanCutInThirdSection +
           "<nuvra-content><p>A</p></nuvra-content></nuvra-action>",
       "replaceDocument", "<p>A</p>", "", 2, 2},
      {"plan with trailing commas",
       R"(<nuvra-action mode="replaceDocument"><nuvra-plan>{"schemaVersion":2,"sections":[{"id":"a","role":"r",},],}</nuvra-plan><nuvra-content>c</nuvra-content>)",
       "replaceDocument", "c", "", 2, 1},
      {"slide plan without content section",
       R"(<nuvra-action mode="replaceDocument" skill-id="presentation-deck"><nuvra-plan>{"slides":[{"id":"s1","title":"T"}]}</nuvra-plan></nuvra-action>)",
       "replaceDocument", "", "presentation-deck", 1, 0, 1},
      {"plan without schemaVersion counts as 1",
       R"(<nuvra-action mode="replaceDocument"><nuvra-plan>{"skillId":"x"}</nuvra-plan><nuvra-content>c</nuvra-content>)",
       "replaceDocument", "c", "", 1},
      {"the same plan in bare JSON has schema 0",
       R"({"mode":"replaceDocument","content":"c","plan":{"skillId":"x"}})", "", "", "", -1, 0, 0,
       "assistant action invalid: unsupported document plan schemaVersion 0"},
      {"content section without plan section",
       R"(<nuvra-action mode="answer"><nuvra-content>{"mode":"answer","content":"x"}</nuvra-content></nuvra-action>)",
       "", "", "", -1, 0, 0, "assistant editorial envelope requires nuvra-plan and nuvra-content"},
      {"document plan without content section",
       "<nuvra-action mode=\"replaceDocument\"><nuvra-plan>" + kPlanTwoSections + "</nuvra-plan></nuvra-action>", "",
       "", "", -1, 0, 0, "assistant editorial envelope requires nuvra-plan and nuvra-content"},
      {"plan that cannot be repaired",
       R"(<nuvra-action mode="replaceDocument"><nuvra-plan>{"schemaVersion": [}</nuvra-plan><nuvra-content>c</nuvra-content>)",
       "", "", "", -1, 0, 0, "prefix:assistant document plan is invalid: "},
      {"plan that breaks a rule",
       R"(<nuvra-action mode="replaceDocument"><nuvra-plan>{"schemaVersion":2,"images":[{"id":"i","alt":"x"}]}</nuvra-plan><nuvra-content>c</nuvra-content>)",
       "", "", "", -1, 0, 0, "assistant action invalid: plan images[0] requires query or sourceUrl"},
      {"delete with content", R"(<nuvra-action mode="deleteSelection">x</nuvra-action>)", "", "", "", -1, 0, 0,
       "assistant action invalid: deleteSelection must have empty content"},
      {"bare JSON in prose", R"(Aquí está: {"mode":"answer","content":"a {b} \"c\""} gracias)", "answer",
       R"(a {b} "c")"},
      {"bare JSON with trailing comma", R"({"mode":"answer","content":"x",})", "answer", "x"},
      {"fence label holding a brace is content", R"(```{"mode":"answer","content":"x"}```)", "answer", "x"},
      {"loose: unescaped quotes and raw line breaks",
       "{\"mode\": \"replaceDocument\", \"content\": \"<p class=\"a\">Hola, \"mundo\"</p>\nlínea\"\n}",
       "replaceDocument", "<p class=\"a\">Hola, \"mundo\"</p>\nlínea"},
      {"loose: carriage returns become line feeds", "{\"mode\":\"answer\",\"content\":\"a\\rb\rc \"x\"\"}", "answer",
       "a\nb\nc \"x\""},
      {"loose: surrogate pair gives two replacement characters",
       R"({"mode":"answer","content":"\ud83d\ude00 "q""})", "answer", "\uFFFD\uFFFD \"q\""},
      {"loose: escapes", R"({"mode":"answer","content":"\u0041\/\b\t\uXYZW\u41zz "q"","note":"n"})", "answer",
       "A/\b\tuXYZW\x41 \"q\""},
      {"loose: mode ends only before content",
       R"({"mode":"answer", "skillId":"x", "content":"say "hi""})", "", "", "", -1, 0, 0,
       R"(assistant action invalid: unknown mode "answer\", \"skillId\":\"x")"},
      {"loose: content stops before note", R"({"mode":"answer","content":"a "b" c", "note":"n"})", "answer",
       "a \"b\" c"},
      {"loose: content runs to the end", "{\"mode\":\"answer\",\"content\":\"abierto \"sin cierre\n}", "answer",
       "abierto \"sin cierre\n}"},
      {"invalid JSON both ways", R"({"mode": answer})", "", "", "", -1, 0, 0,
       "suffix: (raw=\"{\\\"mode\\\": answer}\")"},
      {"empty reply", "  \n ", "", "", "", -1, 0, 0, "assistant returned empty content"},
      {"only a fence", "```json\n```", "", "", "", -1, 0, 0, "assistant returned empty content"},
      {"only a fence label", "```json", "", "", "", -1, 0, 0, "assistant returned empty content"},
      {"prose only", "Lo siento, no puedo.", "", "", "", -1, 0, 0,
       "assistant response does not contain a JSON object"},
      {"unclosed object", R"({"mode":"answer","content":"x")", "", "", "", -1, 0, 0,
       "assistant response does not contain a JSON object"},
  };
}

TEST(ParseAssistantContent, Corpus) {
  for (const auto& c : Corpus()) {
    // All rows run inside one test, so the trace is what ties a failed check to its row.
    SCOPED_TRACE(c.name);
    auto r = ParseAssistantContent(c.reply);
    if (!c.error.empty()) {
      // An ASSERT leaves the whole test, not just this row, so the rows after it go unchecked. It
      // is needed here because error() is read next and a parsed reply has none to read.
      ASSERT_FALSE(r) << "parsed mode " << r->mode;
      const std::string& msg = r.error().Message();
      if (text::HasPrefix(c.error, "prefix:")) {
        // Both markers are seven characters long, so substr(7) leaves the bare text to compare in
        // this branch and the next.
        EXPECT_TRUE(text::HasPrefix(msg, c.error.substr(7))) << msg;
      } else if (text::HasPrefix(c.error, "suffix:")) {
        EXPECT_TRUE(text::HasSuffix(msg, c.error.substr(7))) << msg;
      } else {
        EXPECT_EQ(msg, c.error);
      }
      // A failed result holds no action, so the field checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->mode, c.mode);
    EXPECT_EQ(r->content, c.content);
    EXPECT_EQ(r->skillId, c.skillId);
    // -1 asserts that no plan was attached at all, which differs from a plan with schema 0 or an
    // empty one.
    if (c.planSchema < 0) {
      EXPECT_FALSE(r->plan.has_value());
      continue;
    }
    ASSERT_TRUE(r->plan.has_value());
    EXPECT_EQ(r->plan->schemaVersion.value, c.planSchema);
    EXPECT_EQ(r->plan->sections.size(), c.sections);
    EXPECT_EQ(r->plan->slides.size(), c.slides);
  }
}

TEST(ParseAssistantContent, RawQuoteIsCutAt240BytesOnACharacterBoundary) {
  // 1 + 239 bytes, then "é" straddles byte 240: the cut keeps 240 whole bytes at most.
  std::string filler(238, 'x');
  // The brace and quote are 2 bytes and the filler 238, so the first 240 bytes end right before
  // the two-byte "é". The bare word nope makes the object invalid while its braces still balance,
  // so the reply gets as far as the JSON error that quotes it.
  std::string reply = R"({")" + filler + "é" + std::string(300, 'y') + R"(": nope})";
  auto r = ParseAssistantContent(reply);
  ASSERT_FALSE(r);
  const std::string& msg = r.error().Message();
  size_t raw = msg.find("(raw=\"");
  ASSERT_NE(raw, std::string::npos);
  // The marker has six characters and its last one is the opening quote, so raw + 5 starts at that
  // quote. The length leaves out the final parenthesis, so `quoted` keeps both quote marks and can
  // be compared with text::Quote directly.
  std::string quoted = msg.substr(raw + 5, msg.size() - raw - 6);
  EXPECT_EQ(quoted, text::Quote(R"({")" + filler + "..."));
  // Half of an "é" would leave a lone lead byte in the message and fail this check.
  EXPECT_TRUE(text::ValidUTF8(msg));

  // Short invalid JSON is quoted whole, without "...".
  auto shortR = ParseAssistantContent(R"({"a": nope})");
  ASSERT_FALSE(shortR);
  EXPECT_TRUE(text::HasSuffix(shortR.error().Message(), R"((raw="{\"a\": nope}"))"));
}

// The reply is valid JSON that carries a compiled document and a preflight result. Both must be
// missing from the action, while `note` in the same object must survive, which shows that the two
// are left out selectively and not because extra fields are lost in general.
TEST(ParseAssistantContent, ModelCannotSupplyCompilerFields) {
  auto r = ParseAssistantContent(
      R"({"mode":"replaceDocument","content":"x","compiledDocument":{"schemaVersion":2,"kind":"document","metadata":{"title":"t"},"layout":{},"blocks":[]},"preflight":{"status":"ready","estimatedPageCount":1},"note":"n"})");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_FALSE(r->compiledDocument.has_value());
  EXPECT_FALSE(r->preflight.has_value());
  EXPECT_EQ(r->note, "n");
}

TEST(SalvageContent, Table) {
  // Pairs of reply and expected text. A filled content section wins and is trimmed; without one,
  // the envelope body is used with a complete plan section removed. A blank content section does
  // not count, so that row returns the body as it stands. An opening tag that never ends yields
  // the text in front of it.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"  Solo texto  ", "Solo texto"},
      {"```markdown\n# Título\n```", "# Título"},
      {R"(<nuvra-action mode="replaceDocument"><nuvra-plan>{"a":1}</nuvra-plan><nuvra-content> <p>C</p> </nuvra-content>)",
       "<p>C</p>"},
      {R"(<nuvra-action mode="replaceDocument"><nuvra-plan>{"a":1})", R"(<nuvra-plan>{"a":1})"},
      {"<nuvra-action mode=\"replaceDocument\"><nuvra-plan>{\"a\":1}</nuvra-plan>\n<p>Cuerpo</p></NUVRA-ACTION> cola",
       "<p>Cuerpo</p>"},
      {R"(Texto previo <nuvra-action mode="x")", "Texto previo"},
      {R"(Intro <nuvra-action mode="answer">Hola</nuvra-action> fin)", "Hola"},
      {R"(<nuvra-action mode="a"><nuvra-content> </nuvra-content></nuvra-action>)", "<nuvra-content> </nuvra-content>"},
      {"</nuvra-plan> antes <nuvra-plan> despues", "</nuvra-plan> antes <nuvra-plan> despues"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(SalvageContent(in), want) << in;
}

TEST(ExtractJSONObject, Table) {
  // Pairs of reply and expected object. A truncated reply is cut back to its last finished object
  // or array and then closed: with s1 and s2 complete and s3 cut, the result ends after s2. Commas
  // and brackets inside strings stay untouched. The "tru" row has nothing finished to go back to
  // and comes back unchanged, so a non-empty result is not necessarily valid JSON.
  const std::pair<std::string, std::string> cases[] = {
      {"```json\n{\"a\":1,}\n```", R"({"a":1})"},
      {R"(Respuesta: {"a":[1,2,]} fin {"b":2})", R"({"a":[1,2]})"},
      {R"({"title":"x","slides":[{"id":"s1"},{"id":"s2"},{"id":"s3","ti)",
       R"({"title":"x","slides":[{"id":"s1"},{"id":"s2"}]})"},
      {R"({"a":[{"x":1},)", R"({"a":[{"x":1}]})"},
      {R"({"a":{"b":[1,{"c":2}],"d":"}{"}, "e":[)", R"({"a":{"b":[1,{"c":2}],"d":"}{"}})"},
      {R"({"a":"say \"hi\" }"})", R"({"a":"say \"hi\" }"})"},
      {R"({"a":"x, ]"})", R"({"a":"x, ]"})"},
      {R"({"a": tru)", R"({"a": tru)"},
      {"sin objeto", ""},
      {"   ", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ExtractJSONObject(in), want) << in;
}

TEST(NewChatResult, DurationAndParsedAction) {
  FakeClock clock(TimePoint{} + std::chrono::hours(1));
  TimePoint start = clock.Now();
  // 1999 microseconds is 1.999 ms; the expected durationMs of 1 shows that the fraction is dropped
  // and not rounded up to 2.
  clock.Advance(std::chrono::microseconds(1999));

  auto ok = NewChatResult("ollama", "m", R"(<nuvra-action mode="answer">Hola</nuvra-action>)", start, clock);
  EXPECT_EQ(ok.provider, "ollama");
  EXPECT_EQ(ok.model, "m");
  EXPECT_EQ(ok.durationMs, 1);
  ASSERT_TRUE(ok.action.has_value());
  EXPECT_TRUE(ok.parsed);
  EXPECT_EQ(ok.action->content, "Hola");

  // A reply that does not parse still gives a full result: the content is kept as received and the
  // duration is measured, only the action is absent.
  auto bad = NewChatResult("ollama", "m", "sin formato", start, clock);
  EXPECT_FALSE(bad.parsed);
  EXPECT_FALSE(bad.action.has_value());
  EXPECT_EQ(bad.content, "sin formato");
  // Compares the exact text, so it fixes the order of the keys and that an absent action is left
  // out instead of being written as null.
  EXPECT_EQ(*json::Marshal(bad), R"({"provider":"ollama","model":"m","content":"sin formato","parsed":false,"durationMs":1})");

  auto empty = NewChatResult("ollama", "m", "", start, clock);
  EXPECT_FALSE(empty.parsed);
}

// Hostile shapes must end quickly and never crash.
TEST(Parser, HostileInputs) {
  const std::string inputs[] = {
      std::string(100000, '{'),
      std::string(100000, '['),
      std::string(50000, '"'),
      std::string(100000, '\\'),
      "```" + std::string(10000, '`'),
      std::string(20000, ',') + "}",
      "<nuvra-action mode=\"answer\">" + std::string(50000, '<'),
      "<nuvra-action mode=\"replaceDocument\"><nuvra-plan>" + std::string(100000, '{') + "<nuvra-content>x",
      "{\"mode\":\"answer\",\"content\":\"" + std::string(50000, '"') + "}",
      std::string("{\"mode\":\"answer\",\"content\":\"\\u") ,
      std::string("\xff\xfe<NUVRA-ACTION mode='answer'>\xc3"),
  };
  // Nothing is asserted about the results; the test passes when all three functions return for
  // each input. Each function gets the raw input, since a shape that one of them rejects early may
  // go deep in another.
  for (const auto& in : inputs) {
    (void)ParseAssistantContent(in);
    (void)SalvageContent(in);
    (void)ExtractJSONObject(in);
  }
}

}  // namespace
}  // namespace nuvra::ai::prompt::parse
