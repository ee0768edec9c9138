/*
 * Exercises the slide plan compiler with small hand-built plans and pins the block ids, caps,
 * template choices and issue codes it produces. Deck-wide behaviour goes through the whole
 * compiler, and the resulting document is read back into a presentation state, since the visible
 * blocks are held there and not in the main flow. Limits and layout of a single slide go through
 * the one-slide step directly, with its own id counter. Table building and text cleaning are
 * called on their own. The tests share no state, so they can run in any order.
 */
#include "internal/ai/deck/slide_plan.h"

#include <gtest/gtest.h>

#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::ai::deck {
namespace {

using domain::DocumentPlan;
using domain::PlannedComponent;
using domain::PlannedSlide;
using workdoc::Block;

PlannedSlide PlanSlide(std::string title, std::vector<std::string> bullets = {}, std::string body = {}) {
  PlannedSlide s;
  s.title = std::move(title);
  s.bullets.items = std::move(bullets);
  s.body = std::move(body);
  return s;
}

// The props stay empty. With the default empty slot a known component lands in the media list;
// "body" sends it to the body list.
PlannedComponent PlanComponent(std::string id, std::string slot = {}) {
  return PlannedComponent{std::move(id), {}, std::move(slot)};
}

// An empty theme id is a valid choice: it compiles to "clean-light" without raising an issue,
// unlike an id that is not recognised.
DocumentPlan Plan(std::vector<PlannedSlide> slides, std::string theme = {}) {
  DocumentPlan p;
  p.schemaVersion = 1;
  p.themeId = std::move(theme);
  p.slides = std::move(slides);
  return p;
}

// Keeps order and duplicates, so comparing against a list also pins the sequence in which the
// issues are raised.
std::vector<std::string> Codes(const std::vector<domain::PreflightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.code);
  return out;
}

// Runs the one-slide step as slide 1. The counter lives here and is captured by reference, so ids
// restart with each call ("title1", "bullet2") and carry no "ai-" prefix. The brief is normalised
// first because the step expects that.
SlideContentFromPlan Content(const PlannedSlide& s, std::string density = "balanced") {
  int n = 0;
  domain::DeckBrief brief;
  brief.density = std::move(density);
  return slideContentFromPlan(1, [&n](std::string_view role) { return std::string(role) + std::to_string(++n); }, s,
                              brief.Normalize());
}

std::vector<std::string> BlockIds(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const Block& b : blocks) out.push_back(b.id);
  return out;
}

// Ids come from one counter that runs through the whole deck, so they stay unique across slides.
// Slide one shows 1 to 3, the break has 5 and the second title 6; number 4 is in neither list, so
// a gap in the sequence is expected.
TEST(SlidePlan, IdsAcrossSlides) {
  DocumentPlan plan = Plan({PlanSlide("Uno", {"a", "b"}), PlanSlide("Dos")});
  SlidePlanCompilation c = CompileSlidePlan("Mazo", &plan);
  ASSERT_TRUE(c.document) << c.document.error().Message();
  const auto& doc = *c.document;
  EXPECT_EQ(doc.kind, "presentation");
  EXPECT_EQ(BlockIds(doc.blocks), (std::vector<std::string>{"ai-break-5"}));
  workdoc::PresentationState state = workdoc::ReadPresentationState(doc);
  std::vector<std::string> extra;
  for (const auto& e : state.extraBlocks) extra.push_back(std::to_string(e.slideIndex) + ":" + e.block.id);
  EXPECT_EQ(extra, (std::vector<std::string>{"1:ai-title-1", "1:ai-bullet-2", "1:ai-bullet-3", "2:ai-title-6"}));
  EXPECT_EQ(state.theme->id, "clean-light");
  EXPECT_TRUE(c.issues.empty());

  // With one slide there is nothing to separate, yet the main flow must not be empty: it gets a
  // single empty paragraph as an anchor.
  DocumentPlan one = Plan({PlanSlide("Solo")});
  c = CompileSlidePlan("Mazo", &one);
  ASSERT_TRUE(c.document);
  ASSERT_EQ(c.document->blocks.size(), 1u);
  EXPECT_EQ(c.document->blocks[0].id, "ai-anchor-3");
  EXPECT_EQ(c.document->blocks[0].type, "paragraph");
  EXPECT_TRUE(c.document->blocks[0].content.empty());
}

// A null plan and a plan without slides fail with different messages, and neither yields a
// document. The empty plan adds no preflight issue, so the error is its only report.
TEST(SlidePlan, Failures) {
  SlidePlanCompilation none = CompileSlidePlan("x", nullptr);
  EXPECT_EQ(none.document.error().Message(), "slide plan is required");
  DocumentPlan empty = Plan({});
  SlidePlanCompilation noSlides = CompileSlidePlan("x", &empty);
  EXPECT_EQ(noSlides.document.error().Message(), "the plan did not produce any slide");
  EXPECT_TRUE(noSlides.issues.empty());
}

TEST(SlidePlan, DeckLevelIssues) {
  std::vector<PlannedSlide> many(41, PlanSlide("t"));
  // Transitions are matched exactly, case included: "Fade" is dropped with an issue. "none" is a
  // real value and is stored for its slide, not treated as absent.
  many[0].transition = "Fade";
  many[1].transition = "none";
  many[2].transition = "zoom";
  // The leading space matters: theme ids are not trimmed, so this one counts as unknown and falls
  // back to the theme of the same name. The message quotes the id with its space.
  DocumentPlan plan = Plan(many, " clean-light");
  SlidePlanCompilation c = CompileSlidePlan("x", &plan);
  ASSERT_TRUE(c.document);
  ASSERT_GE(c.issues.size(), 3u);
  EXPECT_EQ(Codes(c.issues), (std::vector<std::string>{"slides_truncated", "unknown_theme", "unknown_transition"}));
  EXPECT_EQ(c.issues[0].message, "El plan traía 41 diapositivas; se conservaron las primeras 40.");
  EXPECT_EQ(c.issues[1].message, "Tema \" clean-light\" desconocido; se usó \"clean-light\".");
  EXPECT_EQ(c.issues[1].severity, "info");
  EXPECT_EQ(c.issues[2].message, "Transición \"Fade\" desconocida en la diapositiva 1; se ignoró.");
  auto state = workdoc::ReadPresentationState(*c.document);
  EXPECT_EQ(state.slideTransitions, (std::map<int64_t, std::string>{{2, "none"}, {3, "zoom"}}));
  // 40 slides survive the cut, and breaks stand only between slides: 40 - 1 = 39.
  EXPECT_EQ(c.document->blocks.size(), 39u);

  DocumentPlan midnight = Plan({PlanSlide("t")}, "midnight");
  EXPECT_EQ(workdoc::ReadPresentationState(*CompileSlidePlan("x", &midnight).document).theme->id, "midnight");
}

TEST(SlidePlan, TextCapsAndNotices) {
  struct Case {
    const char* name;
    PlannedSlide slide;
    std::string density;
    std::vector<std::string> codes;
    size_t bodyBlocks;
  };
  // The second bullet is empty once its tags are removed. The cap is applied before empty ones are
  // dropped: balanced keeps "a", the empty one and "c", giving 2 blocks; airy keeps the first two,
  // giving 1; dense keeps all five, giving 4.
  PlannedSlide five = PlanSlide("t", {"a", "<p></p>", "c", "d", "e"});
  // Lengths are tested at the edge: 90 characters of title or 320 of body pass silently, one more
  // raises an autofit issue. Overlong text is reported but still yields its block.
  const Case cases[] = {
      {"title 90", PlanSlide(std::string(90, 'x')), "balanced", {}, 0},
      {"title 91", PlanSlide(std::string(91, 'x')), "balanced", {"title_autofit"}, 0},
      {"five bullets balanced", five, "balanced", {"bullets_truncated"}, 2},
      {"five bullets dense", five, "dense", {}, 4},
      {"five bullets airy", five, "airy", {"bullets_truncated"}, 1},
      {"long bullet", PlanSlide("t", {std::string(161, 'b')}), "balanced", {"bullet_autofit"}, 1},
      {"long body", PlanSlide("t", {}, std::string(321, 'c')), "balanced", {"body_autofit"}, 1},
      {"body 320", PlanSlide("t", {}, std::string(320, 'c')), "balanced", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Content(c.slide, c.density);
    EXPECT_EQ(Codes(got.issues), c.codes);
    EXPECT_EQ(got.content.body.size(), c.bodyBlocks);
  }
  auto truncated = Content(five);
  // The count in the message is the cap, 3, not the 2 blocks that remain after the empty bullet is
  // dropped.
  EXPECT_EQ(truncated.issues[0].message,
            "La diapositiva 1 traía 5 viñetas; se conservaron 3 para que siga siendo legible.");
  PlannedSlide sub = PlanSlide("t");
  sub.subtitle = std::string(91, 's');
  EXPECT_EQ(Codes(Content(sub).issues), (std::vector<std::string>{"subtitle_autofit"}));
}

TEST(SlidePlan, ComponentsAndCaps) {
  PlannedSlide s = PlanSlide("Datos");
  s.table = domain::PlannedTable{{{"A", "B"}, {"1", "2"}}};
  // The table and the chart fill the two media places, so "carousel" is cut. "mapa" is still
  // reported as unknown although the list is full, so the name is checked before the cap;
  // "carousel" is thus recognised despite its blanks. "Body" with a capital does not match the
  // body slot, so that callout counts as media and is cut too. The blank id is skipped without an
  // issue.
  s.components = {PlanComponent("chart"), PlanComponent(" carousel "), PlanComponent("mapa"), PlanComponent("callout", "Body"),
                  PlanComponent("  ")};
  auto got = Content(s);
  EXPECT_EQ(Codes(got.issues), (std::vector<std::string>{"visuals_truncated", "unknown_component", "visuals_truncated",
                                                         "layout_repaired"}));
  EXPECT_EQ(got.issues[1].message, "El componente \"mapa\" de la diapositiva 1 no existe y se omitió.");
  ASSERT_EQ(got.content.media.size(), 2u);
  EXPECT_EQ(got.content.media[0].type, "table");
  EXPECT_EQ(got.content.media[1].componentId, "chart");
  EXPECT_GE(got.content.media[1].version, 1);
  EXPECT_TRUE(got.content.media[1].props.empty());

  // The body list holds four blocks, and text goes in before components. Three bullets plus the
  // paragraph leave no place; without the paragraph, the callout takes the fourth and the second
  // component is dropped.
  PlannedSlide body = PlanSlide("t", {"a", "b", "c"}, "d");
  body.components = {PlanComponent("callout", "body"), PlanComponent("stat-highlight", "body")};
  got = Content(body);
  EXPECT_EQ(Codes(got.issues)[0], "visuals_truncated");  // body already holds four blocks
  EXPECT_EQ(got.content.body.size(), 4u);
  body.body.clear();
  got = Content(body);
  EXPECT_EQ(got.content.body.size(), 4u);
  EXPECT_EQ(got.content.body[3].componentId, "callout");
}

TEST(SlidePlan, TemplateChoiceAndRepairs) {
  struct Case {
    const char* name;
    PlannedSlide slide;
    std::string want;
    std::vector<std::string> codes;
  };
  PlannedSlide mediaFull = PlanSlide("t", {}, "cuerpo");
  mediaFull.templateId = "media-full";
  mediaFull.components = {PlanComponent("chart")};
  PlannedSlide cover = PlanSlide("Portada", {"a", "b", "c"});
  // Template ids are trimmed, unlike theme ids: this one is recognised and the message quotes it
  // without blanks.
  cover.templateId = " cover ";
  cover.eyebrow = "Informe";
  PlannedSlide hero = PlanSlide("t", {}, "uno");
  hero.templateId = "hero";
  PlannedSlide subtitleMedia = PlanSlide("t");
  subtitleMedia.subtitle = "s";
  subtitleMedia.components = {PlanComponent("chart"), PlanComponent("image-slot")};
  PlannedSlide oneMedia = PlanSlide("t");
  oneMedia.subtitle = "s";
  oneMedia.components = {PlanComponent("chart")};
  PlannedSlide statement = PlanSlide("", {}, "Frase");
  PlannedSlide noTitleTwo = PlanSlide("", {"a", "b"});
  // A repair can be reported even when the slide names no template, as in the last two cases: the
  // default choice is tested against the content as well, and replaced when it does not fit. An
  // unknown id goes to the default choice and reports only that.
  const Case cases[] = {
      {"media-full repaired", mediaFull, "media-right", {"layout_repaired"}},
      {"cover repaired", cover, "three-points", {"layout_repaired"}},
      {"unknown template", hero, "title-body", {"unknown_template"}},
      {"title only", PlanSlide("t"), "title-only", {}},
      {"title bullets", PlanSlide("t", {"a", "b", "c"}), "title-bullets", {}},
      {"statement", statement, "statement", {}},
      {"no title, two bullets", noTitleTwo, "title-body", {}},
      {"two media with subtitle", subtitleMedia, "media-pair", {"layout_repaired"}},
      {"one media and a subtitle", oneMedia, "hero-media-right", {"layout_repaired"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Content(c.slide);
    EXPECT_EQ(got.content.templateId, c.want);
    EXPECT_EQ(Codes(got.issues), c.codes);
  }
  auto repaired = Content(cover);
  EXPECT_EQ(repaired.issues[0].message,
            "La plantilla \"cover\" de la diapositiva 1 no admitía todo el contenido; se cambió por \"three-points\".");
  // The eyebrow moved to the head of the body; the new choice is not tested again.
  ASSERT_EQ(repaired.content.body.size(), 4u);
  EXPECT_EQ(repaired.content.body[0].content[0].text, "Informe");
  EXPECT_TRUE(repaired.content.eyebrow.empty());
  EXPECT_EQ(Content(hero).issues[0].message, "Plantilla \"hero\" desconocida en la diapositiva 1; se usó \"title-body\".");
}

TEST(SlidePlan, EmphasisBackgroundAndComponentStyle) {
  PlannedSlide cover = PlanSlide("Portada");
  cover.templateId = "cover";
  PlannedSlide data = PlanSlide("Cifras", {"a"});
  data.components = {PlanComponent("stat-highlight"), PlanComponent("animated-text", "body")};
  DocumentPlan plan = Plan({cover, data}, "midnight");
  SlidePlanCompilation c = CompileSlidePlan("x", &plan);
  ASSERT_TRUE(c.document);
  auto state = workdoc::ReadPresentationState(*c.document);
  auto visual = workdoc::ResolveSlideTemplateVisual("cover", *state.theme);
  // Whether the cover has a background of its own depends on the theme's visual, so the stored one
  // is compared only when there is something to store. The second slide must have no entry at all.
  if (visual.background && !visual.background->kind.empty() && visual.background->kind != "inherit") {
    ASSERT_TRUE(state.slideBackgrounds.contains(1));
    EXPECT_EQ(state.slideBackgrounds.at(1), *visual.background);
  }
  EXPECT_FALSE(state.slideBackgrounds.contains(2));
  const Block* stat = nullptr;
  const Block* animated = nullptr;
  // The pointers refer to blocks inside the state, which must stay alive and unchanged until the
  // last check. Both must be found before they are read.
  for (const auto& e : state.extraBlocks) {
    if (e.block.componentId == "stat-highlight") stat = &e.block;
    if (e.block.componentId == "animated-text") animated = &e.block;
  }
  ASSERT_TRUE(stat && animated);
  EXPECT_EQ(stat->props.at("accent"), state.theme->accent);
  EXPECT_EQ(stat->props.at("fontFamily"), state.theme->displayFont);
  EXPECT_EQ(stat->animation.at("preset"), "scaleIn");
  EXPECT_EQ(stat->animation.at("speed"), 0.9);
  EXPECT_EQ(animated->props.at("fontSize"), 3.75);
  EXPECT_EQ(animated->props.at("bold"), true);
  EXPECT_EQ(animated->animation.at("preset"), "blurIn");
}

TEST(SlidePlan, Tables) {
  // Only the first six rows are read, so "7" never arrives, and the sixth column is cut.
  domain::PlannedTable t{{{"A", "B", "C", "D", "E", "F"}, {}, {"<b>x</b>"}, {"4"}, {"5"}, {"6"}, {"7"}}};
  auto block = tableBlockFrom(&t, "ai-table-4");
  ASSERT_TRUE(block);
  ASSERT_EQ(block->rows.size(), 5u);  // 6 planned rows read, the empty one skipped
  EXPECT_EQ(block->rows[0].cells.size(), 5u);
  EXPECT_TRUE(block->rows[0].repeatHeader);
  EXPECT_FALSE(block->rows[1].repeatHeader);
  // The id counts planned rows, not kept ones: this is the second row kept, but it stood at index
  // 2 in the plan because the empty row still uses up its number.
  EXPECT_EQ(block->rows[1].cells[0].blocks[0].id, "ai-table-4-r2c0");
  EXPECT_EQ(block->rows[1].cells[0].blocks[0].content[0].text, "x");
  EXPECT_FALSE(tableBlockFrom(nullptr, "t"));
  domain::PlannedTable emptyRows{{{}, {}}};
  EXPECT_FALSE(tableBlockFrom(&emptyRows, "t"));
}

TEST(SlidePlan, Sanitizing) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  ", ""},
      {"<b>Hola</b>   <i>mundo</i>\n", "Hola mundo"},
      {"5 &amp;lt; 7 <script>alert(1)</script><style>p{}</style>fin", "5 < 7 fin"},
      {"&amp;lt;b&amp;gt;texto", "<b>texto"},
      {"a&nbsp;b", "a b"},
      {"<p>uno</p><p>dos</p>", "uno dos"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeSlideText(c.in), c.want) << c.in;
  // Cleaning goes down through objects and arrays and changes only strings. Numbers, booleans and
  // nulls pass through, and a null prop keeps its key.
  json::Value nested = {{"items", {"<i>a</i>", 3, {{"label", "<b>b</b>"}}}}, {"n", 2}, {"ok", true}};
  auto props = sanitizeComponentProps({{"title", "<em>t</em>"}, {"data", nested}, {"none", nullptr}});
  EXPECT_EQ(props.at("title"), "t");
  EXPECT_EQ(props.at("data")["items"][0], "a");
  EXPECT_EQ(props.at("data")["items"][1], 3);
  EXPECT_EQ(props.at("data")["items"][2]["label"], "b");
  EXPECT_EQ(props.at("data")["ok"], true);
  EXPECT_TRUE(props.at("none").is_null());
}

}  // namespace
}  // namespace nuvra::ai::deck
