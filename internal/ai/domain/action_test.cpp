/*
 * Pins the JSON form, the tolerant decoding and the validation of document actions and their
 * plans. The JSON tests compare whole strings, so field order and the choice between dropping an
 * empty field and writing it are part of what they check. The decoding tests parse a small text,
 * run JsonDecode into a value that already holds something and look at what is left in it. The
 * validation tests wrap an edited plan in an action and compare the exact text of the error.
 */
#include "internal/ai/domain/action.h"

#include <gtest/gtest.h>

namespace nuvra::ai::domain {
namespace {

TEST(DocumentActionJSON, LeavesOutEmptyFieldsAndKeepsOrder) {
  DocumentAction a;
  a.mode = "answer";
  // An action without a plan or preflight writes neither key, yet content stays even when empty.
  EXPECT_EQ(*json::Marshal(a), R"({"mode":"answer","content":""})");

  DocumentPlan p;
  p.schemaVersion = 2;
  p.sections = {{.id = "intro", .role = "introduction"}};
  p.images = {{.id = "img1", .alt = ""}};
  p.sources = {{.id = "s1", .title = "", .url = "https://x.test"}};
  p.claims = {{.id = "c1", .statement = "x"}};
  // The second slide has no bullets and so writes no "bullets" key, unlike a claim, which writes
  // an empty "sourceIds" list.
  p.slides = {{.id = "s1", .bullets = FlexibleStringList({"a"})}, {.id = "s2"}};
  // A table that is present but empty is still written, as "table":{"rows":[]}. The first slide
  // leaves it unset and so has no such key.
  p.slides[1].table = PlannedTable{};
  a.plan = p;
  a.preflight = PreflightReport{.status = "ready"};
  EXPECT_EQ(*json::Marshal(a),
            R"({"mode":"answer","content":"","plan":{"schemaVersion":2,"skillId":"",)"
            R"("sections":[{"id":"intro","role":"introduction"}],"images":[{"id":"img1","alt":""}],)"
            R"("sources":[{"id":"s1","title":"","url":"https://x.test"}],)"
            R"("claims":[{"id":"c1","statement":"x","sourceIds":[]}],)"
            R"("slides":[{"id":"s1","bullets":["a"]},{"id":"s2","table":{"rows":[]}}]},)"
            R"("preflight":{"status":"ready","estimatedPageCount":0}})");
}

// The input lists its keys in the order Marshal writes them and holds no value that would be
// dropped, so decoding and encoding again must give back the same bytes. A field that is lost,
// renamed or moved on either side breaks the equality.
TEST(DocumentActionJSON, RoundTripsEveryPart) {
  const char* in =
      R"({"mode":"replaceDocument","content":"T","skillId":"research-report",)"
      R"("plan":{"schemaVersion":2,"skillId":"research-report","themeId":"academic-indigo",)"
      R"("brief":{"documentType":"informe","pageTarget":4,"mustInclude":["a"]},)"
      R"("sections":[{"id":"a","role":"r","title":"T","startOnNewPage":true}],)"
      R"("images":[{"id":"i","query":"q","alt":"x","placement":"left"}],)"
      R"("sources":[{"id":"s","title":"t","url":"u","verified":true}],)"
      R"("claims":[{"id":"c","statement":"st","sourceIds":["s"],"sectionId":"a"}],)"
      R"("metadata":{"a":"1","b":"2"},)"
      R"("slides":[{"id":"x","templateId":"media-full","components":[{"componentId":"chart","props":{"data":[1,2]},"slot":"body"}],)"
      R"("composition":{"archetype":"hero"}}]},)"
      R"("preflight":{"status":"warning","estimatedPageCount":3,"issues":[{"code":"c","severity":"warning","message":"m","page":2}]},)"
      R"("note":"n"})";
  auto a = json::Unmarshal<DocumentAction>(in);
  // Stops the test on a decoding failure, since *a below needs a value.
  ASSERT_TRUE(a) << a.error().Message();
  EXPECT_EQ(*json::Marshal(*a), in);
}

struct FlexibleIntCase {
  const char* json;
  // Compared only in rows that succeed; the failing rows just carry 0.
  int64_t want;
  const char* error;  // empty: success
};

TEST(FlexibleInt, ReadsTolerantly) {
  // The tolerance covers quotes and one leading sign, but not inner spaces, a fraction or a second
  // sign. 9223372036854775808 is one above the largest int64_t, so it has to fail rather than wrap
  // round.
  const FlexibleIntCase cases[] = {
      {"2", 2, ""},
      {R"("2")", 2, ""},
      {"-7", -7, ""},
      {R"("+3")", 3, ""},
      {"null", 5, ""},
      {R"("")", 5, ""},
      {"2.0", 0, R"(valor entero inválido "2.0")"},
      {R"(" 2 ")", 0, R"(valor entero inválido " 2 ")"},
      {"true", 0, R"(valor entero inválido "true")"},
      {R"("+-3")", 0, R"(valor entero inválido "+-3")"},
      {"9223372036854775808", 0, R"(valor entero inválido "9223372036854775808")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Starts at 5 so that "left alone" differs from "read as 0": null and "" must keep the 5.
    FlexibleInt v = 5;
    auto node = json::Parse(c.json);
    ASSERT_TRUE(node);
    auto r = JsonDecode(*node, v);
    // The first character of an empty text is its terminator, so this is false for the rows that
    // expect success.
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(v.value, c.want);
    }
  }
  // Tolerance applies to reading only; writing gives a plain number without quotes.
  EXPECT_EQ(*json::Marshal(FlexibleInt(2)), "2");
}

// A JSON string is split into lines, each trimmed, and blank lines are dropped: "first\n\n  second
// \n" gives "first" and "second". Null and "" leave the list untouched, while numbers, booleans,
// objects and an array holding a number are refused.
TEST(FlexibleStringList, ReadsStringsAndLines) {
  struct Case {
    const char* json;
    std::vector<std::string> want;
    bool ok;
  } cases[] = {
      {R"(["a","b"])", {"a", "b"}, true},
      {R"("one")", {"one"}, true},
      {R"("  padded  ")", {"padded"}, true},
      {R"("first\n\n  second  \n")", {"first", "second"}, true},
      {R"("")", {"keep"}, true},
      {"null", {"keep"}, true},
      {"3", {}, false},
      {"true", {}, false},
      {R"({"a":1})", {}, false},
      {R"([1])", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The starting item shows whether a decode replaced the list or left it alone: "one" must push
    // "keep" out, null must not.
    FlexibleStringList v({"keep"});
    auto node = json::Parse(c.json);
    ASSERT_TRUE(node);
    auto r = JsonDecode(*node, v);
    EXPECT_EQ(r.has_value(), c.ok);
    // What the list holds after a failed decode is left open, so it is compared only on success.
    if (c.ok) {
      EXPECT_EQ(v.items, c.want);
    }
  }
  EXPECT_EQ(*json::Marshal(FlexibleStringList({"a", "b"})), R"(["a","b"])");
}

// Checks that the tolerant types still work when they are reached through a plan's own decoding:
// "2" becomes version 2 and "x\ny" becomes two bullets.
TEST(FlexibleFields, ReadInsidePlans) {
  auto plan = json::Unmarshal<DocumentPlan>(R"({"schemaVersion":"2","slides":[{"id":"s","bullets":"x\ny"}]})");
  ASSERT_TRUE(plan) << plan.error().Message();
  EXPECT_EQ(plan->schemaVersion.value, 2);
  EXPECT_EQ(plan->slides[0].bullets.items, (std::vector<std::string>{"x", "y"}));
  // One bad value deep inside a slide fails the whole plan; the slide is not skipped.
  EXPECT_FALSE(json::Unmarshal<DocumentPlan>(R"({"slides":[{"id":"s","bullets":4}]})"));
}

// Wraps a plan in an action whose mode and content pass by themselves, so an error from Validate
// in these rows comes from the plan.
DocumentAction WithPlan(DocumentPlan p) {
  DocumentAction a;
  a.mode = "replaceDocument";
  a.content = "<p>x</p>";
  a.plan = std::move(p);
  return a;
}

TEST(DocumentActionValidate, ChecksInOrder) {
  // Starts from schemaVersion 2, which is accepted, so that a row only has to add the part it
  // tests. The parameter is auto because each lambda passed in has its own type.
  auto plan = [](auto edit) {
    DocumentPlan p;
    p.schemaVersion = 2;
    edit(p);
    return p;
  };
  struct Case {
    const char* name;
    DocumentAction action;
    const char* error;  // empty: valid
  };
  DocumentAction answer{.mode = "answer", .content = "hola"};
  // Modes are matched with their letter case, so "Answer" is not "answer".
  DocumentAction capital{.mode = "Answer"};
  // One space already counts as content here; the rule asks for an empty text, not a blank one.
  DocumentAction deleteSpace{.mode = "deleteSelection", .content = " "};
  DocumentAction deleteEmpty{.mode = "deleteSelection"};
  // Its content meets the delete rule, so Validate must go on and reject the plan's version 0.
  // Returning early for a valid delete would break this row.
  DocumentAction deleteBadPlan = deleteEmpty;
  deleteBadPlan.plan = plan([](DocumentPlan& p) { p.schemaVersion = 0; });
  // Schema versions 1 and 2 pass, 0 and 3 do not. Blank text is judged by field: a section role of
  // one space passes, but a source url or a claim statement made of spaces counts as missing.
  const Case cases[] = {
      {"answer", answer, ""},
      {"mode letter case", capital, R"(unknown mode "Answer")"},
      {"delete with a blank", deleteSpace, "deleteSelection must have empty content"},
      {"delete empty", deleteEmpty, ""},
      {"delete goes on to the plan", deleteBadPlan, "unsupported document plan schemaVersion 0"},
      {"schema 3", WithPlan(plan([](DocumentPlan& p) { p.schemaVersion = 3; })),
       "unsupported document plan schemaVersion 3"},
      {"schema 1", WithPlan(plan([](DocumentPlan& p) { p.schemaVersion = 1; })), ""},
      {"section without role", WithPlan(plan([](DocumentPlan& p) { p.sections = {{.id = "a", .role = "r"}, {.id = "b"}}; })),
       "plan sections[1] requires id and role"},
      {"section blank role counts",
       WithPlan(plan([](DocumentPlan& p) { p.sections = {{.id = "a", .role = " "}}; })), ""},
      {"duplicate section",
       WithPlan(plan([](DocumentPlan& p) { p.sections = {{.id = "a", .role = "r"}, {.id = "a", .role = "r"}}; })),
       R"(plan sections[1] has duplicate id "a")"},
      {"image without alt", WithPlan(plan([](DocumentPlan& p) { p.images = {{.id = "i", .query = "q"}}; })),
       "plan images[0] requires id and alt"},
      {"image without query or url", WithPlan(plan([](DocumentPlan& p) { p.images = {{.id = "i", .alt = "x"}}; })),
       "plan images[0] requires query or sourceUrl"},
      {"duplicate image before missing query",
       WithPlan(plan([](DocumentPlan& p) {
         // The second image breaks two rules, a repeated id and no query or sourceUrl. The
         // expected text fixes that the duplicate is reported first.
         p.images = {{.id = "i", .query = "q", .alt = "x"}, {.id = "i", .alt = "x"}};
       })),
       R"(plan images[1] has duplicate id "i")"},
      {"section and image share an id", WithPlan(plan([](DocumentPlan& p) {
         // Ids must be unique within their own list only, so a section and an image may both be
         // "x".
         p.sections = {{.id = "x", .role = "r"}};
         p.images = {{.id = "x", .sourceUrl = "https://a", .alt = "x"}};
       })),
       ""},
      {"source with blank url", WithPlan(plan([](DocumentPlan& p) { p.sources = {{.id = "s", .url = "  "}}; })),
       "plan sources[0] requires id and url"},
      {"padded source ids are distinct", WithPlan(plan([](DocumentPlan& p) {
         // Ids are compared as written, without trimming, so these two are no duplicates and the
         // claim's "s1" finds its match.
         p.sources = {{.id = " s1 ", .url = "u"}, {.id = "s1", .url = "u"}};
         p.claims = {{.id = "c", .statement = "st", .sourceIds = {"s1"}}};
       })),
       ""},
      {"duplicate source",
       WithPlan(plan([](DocumentPlan& p) { p.sources = {{.id = "s", .url = "u"}, {.id = "s", .url = "v"}}; })),
       R"(plan sources[1] has duplicate id "s")"},
      {"claim with blank statement",
       WithPlan(plan([](DocumentPlan& p) { p.claims = {{.id = "c", .statement = " "}}; })),
       "plan claims[0] requires id and statement"},
      {"duplicate claim", WithPlan(plan([](DocumentPlan& p) {
         p.claims = {{.id = "c", .statement = "a"}, {.id = "c", .statement = "b"}};
       })),
       R"(plan claims[1] has duplicate id "c")"},
      {"claim cites a section's source only", WithPlan(plan([](DocumentPlan& p) {
         // Being named by a section does not make "s9" a known source; it would have to be in
         // sources. The claim's ids are taken in order: "s1" is found, "s9" is reported and "s8"
         // is not mentioned.
         p.sections = {{.id = "a", .role = "r", .sourceIds = {"s9"}}};
         p.sources = {{.id = "s1", .url = "u"}};
         p.claims = {{.id = "c", .statement = "a", .sourceIds = {"s1", "s9", "s8"}}};
       })),
       R"(plan claims[0] references unknown source "s9")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.action.Validate();
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), c.error);
    } else {
      EXPECT_TRUE(r) << r.error().Message();
    }
  }
}

}  // namespace
}  // namespace nuvra::ai::domain
