/*
 * Checks the composition steps end to end through Compile, and the source merging and layout
 * helpers on their own. The fixture supplies a fixed clock and a fake image resolver that counts
 * its calls; Reply and Plan build inputs, and Run passes them through Compile. Some expectations
 * compare serialized JSON, so a field changed by accident shows up too. Expected ids and issue
 * orders follow from the numbering and joining order in the pipeline, so changing either means
 * changing these values.
 */
#include "internal/ai/document/compile.h"

#include <gtest/gtest.h>

#include "nuvra-shared/base/json.h"

namespace nuvra::ai::document {
namespace {

using domain::ChatResult;
using domain::DocumentAction;
using domain::DocumentPlan;

const TimePoint kNow = TimePoint(std::chrono::seconds(1'767'225'600));  // 2026-01-01T00:00:00Z

// The reply counts as parsed and has an action, so Compile goes past its first check unless a test
// alters it. The text "raw" is there to show that the reply's own content is left alone.
ChatResult Reply(std::string mode, std::string content, std::optional<DocumentPlan> plan = std::nullopt) {
  ChatResult r;
  r.provider = "openai";
  r.model = "m";
  r.content = "raw";
  r.parsed = true;
  DocumentAction a;
  a.mode = std::move(mode);
  a.content = std::move(content);
  a.plan = std::move(plan);
  r.action = std::move(a);
  return r;
}

// Schema 0 stands for unset and makes Compile choose 2 for documents or 1 for slides.
DocumentPlan Plan(int schema = 0, std::string skill = {}) {
  DocumentPlan p;
  p.schemaVersion = schema;
  p.skillId = std::move(skill);
  return p;
}

std::string JSON(const ChatResult& r) { return *json::Marshal(r); }

// Resolves intents whose id starts with "ok"; reports the rest.
struct FakeImages : ImageResolver {
  // Mutable because the overridden method is const. Tests use the count to tell whether the
  // pipeline got as far as images.
  mutable int calls = 0;
  ResolvedImages ResolveImages(const Context&, const DocumentPlan* plan) const override {
    ++calls;
    ResolvedImages out;
    if (!plan) return out;
    for (const auto& intent : plan->images) {
      // Deciding by id prefix lets one plan hold both outcomes: "ok-map" gets asset "ai-ok-map",
      // "lost" gets a warning.
      if (intent.id.starts_with("ok")) {
        ResolvedImage img;
        img.intent = intent;
        img.assetId = "ai-" + intent.id;
        img.asset = {"image/png", "embedded", "AAAA", "", "https://img.example/a.png", "img.example", "unverified"};
        img.image.assetId = img.assetId;
        img.image.alt = intent.alt;
        out.byIntent[intent.id] = img;
      } else {
        out.issues.push_back({"image_unresolved", "warning", "No se pudo incorporar la imagen \"" + intent.id + "\": x",
                              intent.id, 0});
      }
    }
    return out;
  }
};

struct Fixture : ::testing::Test {
  FakeClock clock{kNow};
  FakeImages images;
  ChatResult Run(const CompileRequest& req, ChatResult r) {
    return Compile(Context::Background(), &images, req, std::move(r), clock);
  }
};

using Composition = Fixture;

// Each case meets one of Compile's early returns. The output must equal the input, so not even the
// empty skill id may be filled in.
TEST_F(Composition, PassThrough) {
  struct Case {
    const char* name;
    CompileRequest req;
    ChatResult result;
  };
  ChatResult unparsed = Reply("replaceDocument", "<p>x</p>", Plan(2));
  unparsed.parsed = false;
  ChatResult noAction = Reply("replaceDocument", "<p>x</p>");
  noAction.action.reset();
  noAction.parsed = false;
  const Case cases[] = {
      {"no action", {"research-report", "T"}, noAction},
      {"not parsed", {"research-report", "T"}, unparsed},
      {"answer", {"research-report", "T"}, Reply("answer", "<p>x</p>", Plan(2))},
      {"note mode", {"research-report", "T", true}, Reply("replaceDocument", "# x", Plan(2))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JSON(Run(c.req, c.result)), JSON(c.result)) << c.name;
  }
  EXPECT_EQ(images.calls, 0);
}

TEST_F(Composition, OnlySkillFilledWithoutPlan) {
  // Covers an id that needs trimming and lower-casing, an unknown id that falls back to "auto",
  // and known skills that get no plan.
  for (const char* skill : {"presentation-deck", "auto", " AUTO ", "no-such-skill", "local-rewrite"}) {
    ChatResult in = Reply("replaceDocument", "<p>x</p>");
    ChatResult out = Run({skill, "T"}, in);
    // Run received its own copy, so in can now be turned into the expected result, which differs
    // only in the skill id.
    in.action->skillId = std::string(skill) == "presentation-deck" ? "presentation-deck"
                         : std::string(skill) == "local-rewrite"   ? "local-rewrite"
                                                                   : "auto";
    EXPECT_EQ(JSON(out), JSON(in)) << skill;
  }
  // The action's own skill id is kept.
  ChatResult own = Reply("replaceDocument", "<p>x</p>");
  own.action->skillId = "mine";
  EXPECT_EQ(Run({"auto", "T"}, own).action->skillId, "mine");
}

TEST_F(Composition, AutoWithPlanCompilesAsDocument) {
  // The title of two spaces must count as missing, and the empty skill id and schema 0 must be
  // filled in.
  ChatResult out = Run({"auto", "  "}, Reply("insertAfterSelection", "<h1>Uno</h1><p>Texto.</p>", Plan(0, "")));
  const DocumentAction& a = *out.action;
  EXPECT_EQ(a.mode, "insertAfterSelection");
  EXPECT_EQ(a.plan->schemaVersion.value, 2);
  EXPECT_EQ(a.plan->skillId, "auto");
  ASSERT_TRUE(a.compiledDocument);
  EXPECT_EQ(a.compiledDocument->metadata.title, "Documento generado");
  EXPECT_EQ(ParseRFC3339(a.compiledDocument->metadata.updatedAt).value(), kNow);
  EXPECT_EQ(a.preflight->status, "ready");
  EXPECT_EQ(a.compiledDocument->blocks.size(), 2u);  // no profile: no table of contents
  EXPECT_EQ(out.content, "raw");
  EXPECT_EQ(images.calls, 1);
}

TEST_F(Composition, ResearchReportGetsProfilePlanSourcesAndContents) {
  // Four results give two sources: the second has no address and the fourth repeats the first. Ids
  // follow the position in this list, hence source-1 and source-3.
  CompileRequest req{"Research-Report", " Agua en la ciudad ", false,
                     {{"Uno", "https://a.example"}, {"Sin dirección", ""}, {"Dos", "https://b.example"},
                      {"Uno repetido", "https://a.example"}}};
  // Blocks are numbered in document order, so the cover's heading and paragraph are ai-b1 and
  // ai-b2 and the Resumen heading is ai-b3. Inserted blocks have ids of their own and do not shift
  // these.
  std::string html =
      "<h1>Agua en la ciudad</h1><p>Preparado para el cabildo.</p><h1>Resumen</h1><p>Resumen breve.</p>"
      "<h1>Contexto</h1><p>Texto.</p><h2>Detalle</h2><p>Más texto.</p>";
  ChatResult out = Run(req, Reply("replaceDocument", html));
  const DocumentAction& a = *out.action;
  ASSERT_TRUE(a.plan);
  EXPECT_EQ(a.skillId, "research-report");
  EXPECT_EQ(a.plan->themeId, "research-emerald");
  ASSERT_EQ(a.plan->sources.size(), 2u);
  EXPECT_EQ(a.plan->sources[0].id, "source-1");
  EXPECT_EQ(a.plan->sources[0].title, "Uno");
  EXPECT_EQ(a.plan->sources[1].id, "source-3");
  EXPECT_TRUE(a.plan->sources[1].verified);
  EXPECT_EQ(ParseRFC3339(a.plan->sources[1].accessedAt).value(), kNow);
  ASSERT_TRUE(a.compiledDocument);
  const auto& doc = *a.compiledDocument;
  std::vector<std::string> ids;
  for (const auto& b : doc.blocks) ids.push_back(b.id);
  // Cover, the summary's page break (which also opens the table of
  // contents), the table, its closing break, then the sections.
  ASSERT_GE(ids.size(), 8u);
  EXPECT_EQ(ids[0], "ai-b1");
  EXPECT_EQ(doc.blocks[0].attrs->styleRole, "cover");
  EXPECT_EQ(doc.blocks[1].attrs->styleRole, "cover");
  EXPECT_EQ(ids[2], "ai-page-break-summary");
  EXPECT_EQ(ids[3], "ai-toc-heading");
  EXPECT_EQ(ids[4], "ai-toc-entry-1");
  EXPECT_EQ(ids[7], "ai-toc-end");
  EXPECT_EQ(ids[8], "ai-b3");
  // Planned sections missing from the text are reported after the editorial issues.
  std::vector<std::string> codes;
  for (const auto& i : a.preflight->issues) codes.push_back(i.code + ":" + i.blockId);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "planned_section_missing:methodology"), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "low_text_contrast:ai-toc-entry-1"), codes.end());
  EXPECT_EQ(a.preflight->status, "warning");
  EXPECT_GE(a.preflight->estimatedPageCount, 3);

  const json::Value& ai = doc.extensions.at("ai");
  EXPECT_EQ(ai["skillId"], "research-report");
  EXPECT_EQ(ai["themeId"], "research-emerald");
  EXPECT_EQ(ai["brief"]["documentType"], "research-report");
  EXPECT_TRUE(ai["claims"].is_null());
  EXPECT_EQ(ai["sources"].size(), 2u);
  EXPECT_EQ(ai["theme"]["bodyLineHeight"], "1.45");
  EXPECT_EQ(ai["theme"]["border"], "#A7F3D0");
  // The action's report is marshalled and parsed back so that both sides are JSON values; the
  // stored copy must match it in full.
  EXPECT_EQ(doc.extensions.at("aiPreflight"), json::Parse(*json::Marshal(*a.preflight)).value());
}

TEST_F(Composition, Failures) {
  DocumentPlan tableless = Plan(2);
  struct Case {
    const char* name;
    std::string content;
    DocumentPlan plan;
    std::string message;
  };
  // All four fail inside compileDocumentPlan. Schema 0 is first raised to 2, so that case fails on
  // its empty content, while schema 3 is refused before the content is parsed. The table without
  // rows is dropped by the HTML conversion and leaves nothing.
  const Case cases[] = {
      {"blank content", "<p>  </p><p>&nbsp;</p>", Plan(2), "the plan did not produce document blocks"},
      {"empty content", "", Plan(0), "the plan did not produce document blocks"},
      {"schema 3", "<p>x</p>", Plan(3), "unsupported document plan schemaVersion 3"},
      {"only a table without rows", "<table></table>", Plan(2), "the plan did not produce document blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatResult out = Run({"auto", "T"}, Reply("replaceSelection", c.content, c.plan));
    const DocumentAction& a = *out.action;
    EXPECT_EQ(a.mode, "replaceSelection");
    EXPECT_FALSE(a.compiledDocument);
    ASSERT_TRUE(a.preflight);
    EXPECT_EQ(a.preflight->status, "error");
    EXPECT_EQ(a.preflight->estimatedPageCount, 0);
    ASSERT_EQ(a.preflight->issues.size(), 1u);
    EXPECT_EQ(a.preflight->issues[0].code, "plan_compile_failed");
    EXPECT_EQ(a.preflight->issues[0].severity, "error");
    EXPECT_EQ(a.preflight->issues[0].message, c.message);
    EXPECT_TRUE(a.preflight->issues[0].blockId.empty());
  }
}

TEST_F(Composition, ImageIssuesComeFirst) {
  DocumentPlan plan = Plan(2);
  plan.images = {{"ok-map", "", "", "", "Mapa de la cuenca"}, {"lost", ""}};
  // A claim with no source ids, to draw an issue from the evidence check that runs last.
  plan.claims = {{"c1", "Sin fuente", {}}};
  ChatResult out = Run({"auto", "T"}, Reply("replaceDocument",
                                           "<h1>Uno</h1><img data-nuvra-image=\"ok-map\"><img data-nuvra-image=\"lost\">"
                                           "<p>Texto final.</p>",
                                           plan));
  const DocumentAction& a = *out.action;
  ASSERT_TRUE(a.compiledDocument);
  std::vector<std::string> codes;
  for (const auto& i : a.preflight->issues) codes.push_back(i.code + ":" + i.blockId);
  // Same order as in compileDocumentPlan: the resolver's issue, then the document check, then the
  // evidence check.
  EXPECT_EQ(codes, (std::vector<std::string>{"image_unresolved:lost", "image_license_unverified:ai-ok-map",
                                             "claim_without_source:c1"}));
  const auto& blocks = a.compiledDocument->blocks;
  // The heading is block 0, and each img element keeps its place: the resolved one becomes an
  // image, the other a paragraph with fallback text.
  EXPECT_EQ(blocks[1].type, "image");
  EXPECT_EQ(blocks[2].content[0].text, "Imagen no disponible: lost");
  EXPECT_TRUE(a.compiledDocument->assets.contains("ai-ok-map"));
}

TEST_F(Composition, NullResolverPlacesFallbacks) {
  DocumentPlan plan = Plan(2);
  plan.images = {{"ok-map", ""}};
  // With no data-nuvra-image attribute the alt text serves as the id. It names an image the plan
  // does list, yet without a resolver nothing is resolved.
  ChatResult out = Compile(Context::Background(), nullptr, {"auto", "T"},
                           Reply("replaceDocument", "<p>a</p><img alt=\"ok-map\">", plan), clock);
  ASSERT_TRUE(out.action->compiledDocument);
  EXPECT_EQ(out.action->compiledDocument->blocks[1].attrs->styleRole, "image-fallback");
}

TEST_F(Composition, SlidePlans) {
  DocumentPlan slides = Plan(0, "");
  slides.slides.resize(3);
  slides.slides[0].title = "Portada del informe";
  slides.slides[1].title = "Dos";
  slides.slides[1].bullets.items = {"a", "b"};
  slides.slides[2].body = "Cierre";
  // The content is empty because this branch builds from the slides alone. Mode
  // insertAfterSelection must become replaceDocument, and schema 0 must become 1.
  ChatResult out = Run({"presentation-deck", "Mazo"}, Reply("insertAfterSelection", "", slides));
  const DocumentAction& a = *out.action;
  EXPECT_EQ(a.mode, "replaceDocument");
  EXPECT_EQ(a.plan->schemaVersion.value, 1);
  ASSERT_TRUE(a.compiledDocument);
  EXPECT_EQ(a.compiledDocument->kind, "presentation");
  EXPECT_EQ(a.preflight->estimatedPageCount, 3);
  EXPECT_EQ(a.preflight->status, "ready");

  // Has a plan but no slides, so it passes Compile's plan check and fails in the slide compiler.
  ChatResult failed = Run({"presentation-deck", "Mazo"}, Reply("replaceDocument", "", Plan(1)));
  EXPECT_EQ(failed.action->mode, "answer");
  EXPECT_FALSE(failed.action->compiledDocument);
  EXPECT_EQ(failed.action->preflight->status, "error");
  ASSERT_EQ(failed.action->preflight->issues.size(), 1u);
  EXPECT_EQ(failed.action->preflight->issues[0].code, "slide_plan_compile_failed");
  EXPECT_EQ(failed.action->preflight->issues[0].message, "the plan did not produce any slide");

  // A document skill with a schema-1 plan is compiled as a document; its slides are ignored.
  slides.schemaVersion = 1;
  ChatResult asDoc = Run({"auto", "T"}, Reply("replaceDocument", "<p>x</p>", slides));
  EXPECT_EQ(asDoc.action->compiledDocument->kind, "document");
}

TEST(PlanSources, MergeIdsAndIdempotence) {
  FakeClock clock(kNow);
  DocumentPlan plan;
  // The first and third sources match results B and A and have blank titles to fill; the second
  // matches nothing.
  plan.sources = {{"source-2", "", "https://b"}, {"mine", "Mía", "https://nowhere"}, {"x", "  ", "https://a"}};
  plan.sources[1].verified = true;
  plan.sources[2].accessedAt = "2025-05-01T00:00:00Z";
  // Positions give the new ids: C is third, so source-3; C2 repeats its address and is skipped; D
  // is fifth, so source-5; the last has no address.
  std::vector<WebResult> web = {{"A", "https://a"}, {"B", "https://b"}, {"C", "https://c"}, {"C2", "https://c"},
                                {"D", "https://d"}, {"", ""}};
  mergeVerifiedPlanSources(&plan, web, clock);
  ASSERT_EQ(plan.sources.size(), 5u);
  EXPECT_TRUE(plan.sources[0].verified);
  EXPECT_EQ(plan.sources[0].title, "B");
  EXPECT_FALSE(plan.sources[1].verified);  // the model's own claim does not count
  EXPECT_EQ(plan.sources[2].title, "A");
  EXPECT_EQ(plan.sources[2].accessedAt, "2025-05-01T00:00:00Z");
  EXPECT_EQ(plan.sources[3].id, "source-3");
  EXPECT_EQ(plan.sources[3].title, "C");
  EXPECT_EQ(plan.sources[4].id, "source-5");
  // A second merge finds each address already listed and no blank title or time on a confirmed
  // source, so the plan must come out identical.
  std::string once = *json::Marshal(plan);
  mergeVerifiedPlanSources(&plan, web, clock);
  EXPECT_EQ(*json::Marshal(plan), once);
  mergeVerifiedPlanSources(nullptr, web, clock);

  DocumentPlan clash;
  // Result A takes source-1; B would take source-2, which is used, so it gets source-2-2. It sits
  // at index 2, after the clashing source and A.
  clash.sources = {{"source-2", "x", "https://zzz"}};
  mergeVerifiedPlanSources(&clash, {{"A", "https://a"}, {"B", "https://b"}}, clock);
  EXPECT_EQ(clash.sources[2].id, "source-2-2");

  EXPECT_EQ(uniquePlanSourceID("  ", {}), "source");
  EXPECT_EQ(uniquePlanSourceID(" a ", {"a", "a-2"}), "a-3");
}

TEST(PlanLayout, FromBrief) {
  workdoc::DocumentLayout base;
  base.pageSize = "letter";
  base.marginPreset = "normal";
  // The function does not set this field, so it shows that unrelated settings survive.
  base.orientation = "landscape";
  // The rows cover trimming and letter case, the plain "pdf" format that keeps letter size, and
  // the page target rule: 2 pages force "moderate", 3 leave "wide", and "Executive-Report" is not
  // matched because the skill id is compared exactly.
  struct Case {
    const char* density;
    const char* format;
    int64_t target;
    const char* skill;
    const char* preset;
    const char* size;
  } cases[] = {
      {" AIRY ", "PDF-A4", 0, "research-report", "wide", "a4"},   {"dense", "", 0, "x", "moderate", "letter"},
      {"compact", "a4", 0, "x", "moderate", "a4"},                {"", "pdf", 0, "x", "normal", "letter"},
      {"airy", "", 2, "executive-report", "moderate", "letter"}, {"airy", "", 3, "executive-report", "wide", "letter"},
      {"airy", "", 1, "Executive-Report", "wide", "letter"},
  };
  for (const auto& c : cases) {
    domain::DocumentBrief brief;
    brief.density = c.density;
    brief.outputFormat = c.format;
    brief.pageTarget = c.target;
    auto l = documentLayoutForBrief(&brief, c.skill, base);
    EXPECT_EQ(l.marginPreset, c.preset) << c.density << c.format << c.target << c.skill;
    EXPECT_EQ(l.pageSize, c.size) << c.density << c.format << c.target << c.skill;
    EXPECT_EQ(l.orientation, "landscape");
  }
  // "narrow" is a preset the function does not assign, so equality proves that a null brief
  // changed nothing.
  base.marginPreset = "narrow";
  EXPECT_EQ(documentLayoutForBrief(nullptr, "x", base), base);
}

}  // namespace
}  // namespace nuvra::ai::document
