/*
 * Checks the deck slide editor at two levels: the helpers that rebuild, open, clear and fill
 * single slides, and then whole edits through Studio::EditJSON. Fixture decks come either from the
 * real slide compiler or from loose extra blocks. Tests snapshot the block ids per slide before an
 * edit and compare them afterwards, which shows what moved, what was replaced and what stayed. For
 * whole edits a scripted engine answers the model calls and a fake resolver answers image
 * requests. The scripted engine tells the edit call from the review call by its token limit, so
 * that number ties the fixture to the code under test.
 */
#include "internal/ai/deck/edit.h"

#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/deck/fakes_for_test.h"
#include "internal/ai/deck/slide_plan.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::deck {
namespace {

using domain::PlannedSlide;
using workdoc::Block;
using workdoc::NativeDocument;
using workdoc::PresentationExtraBlock;
using workdoc::PresentationState;
using ::testing::HasSubstr;

// Covers the common fields; a test that needs a subtitle, eyebrow, table or transition sets it on
// the returned slide before compiling or placing it.
PlannedSlide EditSlide(std::string title, std::vector<std::string> bullets = {}, std::string body = {},
                   std::string templateId = {}) {
  PlannedSlide s;
  s.title = std::move(title);
  s.bullets.items = std::move(bullets);
  s.body = std::move(body);
  s.templateId = std::move(templateId);
  return s;
}

// Runs the real compiler, so the decks carry the block ids, roles and layout that the rebuild
// helpers must be able to read back.
NativeDocument Compile(std::vector<PlannedSlide> slides) {
  domain::DocumentPlan plan;
  plan.schemaVersion = 1;
  plan.skillId = "presentation-deck";
  plan.slides = std::move(slides);
  auto compiled = compileSlidePlanWithBrief("Energía comunitaria", &plan, domain::DeckBrief{}.Normalize());
  EXPECT_TRUE(compiled.document.has_value());
  return *compiled.document;
}

// Four compiled slides with a transition on every slide and a background on
// slides 2 to 4.
NativeDocument FourSlideDeck() {
  PlannedSlide cover = EditSlide("Las cooperativas bajan la factura un tercio");
  cover.subtitle = "Resultados de tres barrios piloto";
  PlannedSlide chapter = EditSlide("El ahorro llega en el segundo invierno", {}, "Los socios recuperan la cuota pronto.",
                               "side-title");
  // Kept apart from the body text so that the rebuild test can tell whether the two are mixed up.
  chapter.eyebrow = "Capítulo dos";
  PlannedSlide table = EditSlide("Tres barrios, tres escalas");
  table.table = domain::PlannedTable{{{"Barrio", "Socios"}, {"Norte", "120"}}};
  NativeDocument doc = Compile({cover,
                                EditSlide("Tres palancas explican el ahorro",
                                      {"Compra conjunta de paneles", "Tarifa social negociada", "Mantenimiento local"}),
                                chapter, table});
  // This is a copy: changes to it reach the deck through WithPresentationState below. Each slide
  // gets a different transition and each background a different colour, so a value that lands on
  // the wrong slide number shows up.
  PresentationState state = workdoc::ReadPresentationState(doc);
  state.slideTransitions = {{1, "fade"}, {2, "zoom"}, {3, "slideUp"}, {4, "slideLeft"}};
  state.slideBackgrounds = {{2, {"color", "#200000"}}, {3, {"color", "#002000"}}, {4, {"color", "#000020"}}};
  return workdoc::WithPresentationState(doc, state);
}

// Sets make the comparison independent of block order. A slide without extra blocks has no key, so
// contains() tells whether a slide is empty; operator[] on the result would add that key.
std::map<int64_t, std::set<std::string>> IdsBySlide(const NativeDocument& doc) {
  std::map<int64_t, std::set<std::string>> out;
  for (const auto& e : workdoc::ReadPresentationState(doc).extraBlocks) out[e.slideIndex].insert(e.id);
  return out;
}

// Keeps document order, unlike IdsBySlide, so a comparison also catches blocks that were
// reordered.
std::vector<std::string> TopLevelIds(const NativeDocument& doc) {
  std::vector<std::string> out;
  for (const auto& b : doc.blocks) out.push_back(b.id);
  return out;
}

// Gives the block exactly one run even for blank text, so tests can pass a block that has content
// but nothing to read.
Block TextBlock(std::string id, std::string type, std::string text, std::string styleRole = {}) {
  Block b;
  b.id = std::move(id);
  b.type = std::move(type);
  b.content.push_back(workdoc::TextRun{std::move(text), {}, {}});
  b.attrs.edit().styleRole = std::move(styleRole);
  return b;
}

// Without the record the block has the image type but no picture data, which lets a test show that
// the type alone does not make a media slide.
Block ImageBlock(std::string id, bool withRecord) {
  Block b;
  b.id = std::move(id);
  b.type = "image";
  if (withRecord) {
    // The qualifier is needed because the helper function has the same name as the type.
    workdoc::ImageBlock image;
    image.assetId = "mapa";
    image.alt = "Mapa de los barrios";
    b.image = image;
  }
  return b;
}

// A one-paragraph document whose slides exist only as extra blocks.
NativeDocument ExtraOnlyDeck(const std::vector<std::pair<int64_t, Block>>& extras) {
  NativeDocument doc = workdoc::NewNativeDocument("Barrios solares");
  doc.kind = "presentation";
  // There is one top-level block and no page break, so by page breaks alone this deck has a single
  // slide; any higher count has to come from the extra blocks.
  doc.blocks.push_back(TextBlock("p1", "paragraph", ""));
  PresentationState state;
  // All blocks share one frame because the tests using this deck look at text, type and slide
  // number, not at position.
  for (const auto& [slide, block] : extras) state.AddExtraBlock(slide, block, workdoc::BlockFrame{10, 10, 50, 20});
  return workdoc::WithPresentationState(doc, state);
}

// ---------------------------------------------------------------------------
// Document plumbing

TEST(DeckEditOperation, ExactOperationStaysOtherwiseTheInstructionDecides) {
  // The first two cases set the operation against the instruction's wording, and the operation
  // wins. "InsertAfter" differs in case, so it is not an exact match and the instruction decides:
  // "acorta el texto" gives replaceSlide. "reinsertar" counts as an insertion although the word
  // begins with another prefix.
  struct Case {
    const char* operation;
    const char* instruction;
    const char* want;
  } cases[] = {
      {"insertAfter", "cambia el título", "insertAfter"},
      {"replaceSlide", "añade una gráfica", "replaceSlide"},
      {"auto", "Añade una gráfica de consumo", "insertAfter"},
      {"InsertAfter", "acorta el texto", "replaceSlide"},
      {"", "  ADD SLIDE con el calendario ", "insertAfter"},
      {"", "haz el título más directo", "replaceSlide"},
      {"", "reinsertar la cita del alcalde", "insertAfter"},
      {"", "quiero una nueva diapositiva de cierre", "insertAfter"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveDeckEditOperation(c.operation, c.instruction), c.want) << c.operation << " / " << c.instruction;
}

TEST(DeckEditDocument, InsertAfterAMiddleSlideShiftsLaterSlides) {
  NativeDocument doc = FourSlideDeck();
  auto before = IdsBySlide(doc);
  NativeDocument out = insertDeckEditSlide(2, doc);

  auto blocks = TopLevelIds(doc);
  // The break has to come before the anchor: the break opens the new slide and the anchor must lie
  // on it. In the other order the anchor would belong to slide 2.
  blocks.insert(blocks.begin() + 1, {"edit-break-1", "edit-anchor-1"});
  EXPECT_EQ(TopLevelIds(out), blocks);
  EXPECT_EQ(out.blocks[1].type, "pageBreak");
  EXPECT_EQ(out.blocks[2].type, "paragraph");

  PresentationState state = workdoc::ReadPresentationState(out);
  auto after = IdsBySlide(out);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  // Slide 3 is the newly opened slide. Insertion leaves it without extra blocks, as filling it is
  // the job of placeDeckEditSlide; the old slides 3 and 4 are now 4 and 5.
  EXPECT_FALSE(after.contains(3));
  EXPECT_EQ(after[4], before[3]);
  EXPECT_EQ(after[5], before[4]);
  // The keys move with their slides: "slideUp" goes from 3 to 4 and "slideLeft" from 4 to 5.
  // Number 3 has no entry, so the new slide does not inherit the transition of the slide it pushed
  // back.
  EXPECT_EQ(state.slideTransitions,
            (std::map<int64_t, std::string>{{1, "fade"}, {2, "zoom"}, {4, "slideUp"}, {5, "slideLeft"}}));
  EXPECT_EQ(state.slideBackgrounds.at(2).color, "#200000");
  EXPECT_EQ(state.slideBackgrounds.at(4).color, "#002000");
  EXPECT_EQ(state.slideBackgrounds.at(5).color, "#000020");
  EXPECT_FALSE(state.slideBackgrounds.contains(3));
  // Asserted first because at() below throws on a missing key. The override sets the last flag and
  // nothing else, which keeps the anchor paragraph from showing on the slide.
  ASSERT_TRUE(state.blockOverrides.contains("edit-anchor-1"));
  EXPECT_EQ(state.blockOverrides.at("edit-anchor-1"), (workdoc::PresentationBlockOverride{{}, {}, {}, true}));
  EXPECT_EQ(deckEditSlideCount(out, state), 5);
  EXPECT_TRUE(out.Validate());
}

TEST(DeckEditDocument, InsertAfterTheLastSlideAppendsWithFreeIds) {
  NativeDocument doc = FourSlideDeck();
  // Ids already taken by a top-level block and by an extra block.
  doc.blocks.push_back(TextBlock("edit-anchor-1", "paragraph", ""));
  // Reads the state after the top-level block was added, then takes the break id with an extra
  // block. One id is thus used in each of the two places that the id search must cover.
  PresentationState state = workdoc::ReadPresentationState(doc);
  state.AddExtraBlock(4, TextBlock("edit-break-1", "paragraph", "Nota"), workdoc::BlockFrame{5, 5, 20, 10});
  doc = workdoc::WithPresentationState(doc, state);

  NativeDocument out = insertDeckEditSlide(4, doc);
  auto ids = TopLevelIds(out);
  ASSERT_GE(ids.size(), 2u);
  // Number 1 is taken for both prefixes, once by an extra block and once by a top-level block, so
  // each search moves on to 2.
  EXPECT_EQ(ids[ids.size() - 2], "edit-break-2");
  EXPECT_EQ(ids.back(), "edit-anchor-2");
  PresentationState after = workdoc::ReadPresentationState(out);
  // The highest extra block still sits on slide 4, so the fifth slide is counted through the new
  // page break alone.
  EXPECT_EQ(deckEditSlideCount(out, after), 5);
  // No slide follows the insertion point, so nothing may shift: both the blocks and the
  // transitions keep their numbers.
  EXPECT_EQ(IdsBySlide(out), IdsBySlide(doc));
  EXPECT_EQ(after.slideTransitions, state.slideTransitions);
}

TEST(DeckEditDocument, ReplaceAndPlaceTouchOnlyTheirSlide) {
  NativeDocument doc = FourSlideDeck();
  auto before = IdsBySlide(doc);
  // Clearing comes before placing, as in a real replacement; otherwise the old blocks of slide 3
  // would stay beside the new ones.
  NativeDocument cleared = replaceDeckEditSlide(3, doc);
  EXPECT_FALSE(IdsBySlide(cleared).contains(3));
  EXPECT_FALSE(workdoc::ReadPresentationState(cleared).slideTransitions.contains(3));
  EXPECT_FALSE(workdoc::ReadPresentationState(cleared).slideBackgrounds.contains(3));

  PlannedSlide slide = EditSlide("El ahorro se reinvierte en el barrio", {"Becas de oficio", "Huertos en azoteas"});
  slide.templateId = "title-bullets";
  slide.transition = "slideLeft";
  NativeDocument out = placeDeckEditSlide(3, cleared, slide, domain::DeckBrief{}.Normalize());

  // A replacement works in the presentation state. If it added or removed a top-level block such
  // as a page break, the numbers of later slides would change.
  EXPECT_EQ(TopLevelIds(out), TopLevelIds(doc));
  auto after = IdsBySlide(out);
  for (int64_t n : {1, 2, 4}) EXPECT_EQ(after[n], before[n]) << n;
  // The ids end in 1 although the blocks land on slide 3, so the slide number must be taken from
  // slideIndex and not from the id.
  EXPECT_EQ(after[3], (std::set<std::string>{"edit-title-1-1", "edit-bullet-2-1", "edit-bullet-3-1"}));
  PresentationState state = workdoc::ReadPresentationState(out);
  // Slide 3 had "slideUp" before it was cleared, so this value comes from the placed slide. Slide
  // 4 had "slideLeft" from the fixture and keeps it.
  EXPECT_EQ(state.slideTransitions.at(3), "slideLeft");
  EXPECT_EQ(state.slideTransitions.at(4), "slideLeft");
  EXPECT_FALSE(state.slideBackgrounds.contains(3));
  EXPECT_EQ(state.slideBackgrounds.at(4).color, "#000020");
  // Sorted by slide, then by id.
  for (size_t i = 1; i < state.extraBlocks.size(); ++i) {
    const auto& a = state.extraBlocks[i - 1];
    const auto& b = state.extraBlocks[i];
    // The comparison is strict, so two blocks with the same id on one slide fail. Ids compare as
    // text, which puts a number such as 10 before 2.
    EXPECT_TRUE(a.slideIndex < b.slideIndex || (a.slideIndex == b.slideIndex && a.id < b.id)) << b.id;
  }
  EXPECT_TRUE(out.Validate());
}

TEST(DeckEditDocument, PlacementDropsAnUnknownTransition) {
  // Slide 2 starts with "zoom". Clearing it first means that a transition found at the end could
  // come from the placement alone.
  NativeDocument doc = replaceDeckEditSlide(2, FourSlideDeck());
  PlannedSlide slide = EditSlide("El ahorro se reinvierte en el barrio", {}, "Cada socio decide el destino.");
  slide.transition = "spin";
  NativeDocument out = placeDeckEditSlide(2, doc, slide, domain::DeckBrief{}.Normalize());
  EXPECT_FALSE(workdoc::ReadPresentationState(out).slideTransitions.contains(2));
}

// ---------------------------------------------------------------------------
// Rebuilding slides from the deck

TEST(DeckEditRebuild, HeadingsFillSubtitleThenTitleThenBody) {
  // Four headings all claim the subtitle role. The first takes it, the second falls through to the
  // empty title, and the rest gather in the body, trimmed and separated by a blank line. The
  // heading on slide 2 must not leak into slide 1.
  NativeDocument doc = ExtraOnlyDeck({{1, TextBlock("h1", "heading", "Primera", "slide-subtitle")},
                                      {1, TextBlock("h2", "heading", "Segunda", "slide-subtitle")},
                                      {1, TextBlock("h3", "heading", "Tercera", "slide-subtitle")},
                                      {1, TextBlock("h4", "heading", " Cuarta ", "slide-subtitle")},
                                      {1, TextBlock("li", "listItem", "  ")},
                                      {2, TextBlock("x", "heading", "Otra")}});
  PlannedSlide s = plannedSlideFromDeck(1, doc, workdoc::ReadPresentationState(doc));
  EXPECT_EQ(s.id, "slide-1");
  EXPECT_EQ(s.subtitle, "Primera");
  EXPECT_EQ(s.title, "Segunda");
  EXPECT_EQ(s.body, "Tercera\n\nCuarta");
  // The list item holds just spaces, and a blank item must not become an empty bullet.
  EXPECT_TRUE(s.bullets.items.empty());
}

TEST(DeckEditRebuild, TemplateFollowsWhatTheCompilerMakesOfTheContent) {
  // The third case pairs a paragraph with an image block that has no record. It gives "statement",
  // while the second case, with a real record, gives "media-right": an image without data does not
  // count as media.
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    const char* want;
  } cases[] = {
      {"image alone", {ImageBlock("i1", true)}, "media-full"},
      {"image and text", {ImageBlock("i1", true), TextBlock("p", "paragraph", "Tres barrios ya producen.")},
       "media-right"},
      {"one paragraph", {ImageBlock("i0", false), TextBlock("p", "paragraph", "La energía es de quien la produce.")},
       "statement"},
      {"title and bullets",
       {TextBlock("h", "heading", "Tres palancas"), TextBlock("a", "listItem", "Compra"),
        TextBlock("b", "listItem", "Tarifa"), TextBlock("c", "listItem", "Mantenimiento")},
       "title-bullets"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int64_t, Block>> extras;
    for (const auto& b : c.blocks) extras.emplace_back(1, b);
    NativeDocument doc = ExtraOnlyDeck(extras);
    PlannedSlide s = plannedSlideFromDeck(1, doc, workdoc::ReadPresentationState(doc));
    EXPECT_EQ(s.templateId, c.want) << c.name;
  }
  NativeDocument doc = ExtraOnlyDeck({{1, ImageBlock("i1", true)}});
  PlannedSlide s = plannedSlideFromDeck(1, doc, workdoc::ReadPresentationState(doc));
  // Stops the test here if there is no component, since the checks below index element 0.
  ASSERT_EQ(s.components.size(), 1u);
  EXPECT_EQ(s.components[0].componentId, "image-slot");
  EXPECT_EQ(s.components[0].props.at("assetId"), "mapa");
  EXPECT_EQ(s.components[0].props.at("alt"), "Mapa de los barrios");
  // The fixture block sets an asset id and an alt text but no fit, so "cover" is a value the block
  // helper never wrote.
  EXPECT_EQ(s.components[0].props.at("fit"), "cover");
  EXPECT_TRUE(s.components[0].slot.empty());
}

TEST(DeckEditRebuild, CompiledSlidesComeBackWithTheirParts) {
  NativeDocument doc = FourSlideDeck();
  PresentationState state = workdoc::ReadPresentationState(doc);
  PlannedSlide cover = plannedSlideFromDeck(1, doc, state);
  EXPECT_EQ(cover.title, "Las cooperativas bajan la factura un tercio");
  EXPECT_EQ(cover.subtitle, "Resultados de tres barrios piloto");
  // The transition is no part of a block; it is looked up in the presentation state under the
  // slide's number.
  EXPECT_EQ(cover.transition, "fade");

  PlannedSlide bullets = plannedSlideFromDeck(2, doc, state);
  EXPECT_EQ(bullets.bullets.items.size(), 3u);

  // The eyebrow line stays an eyebrow, not a paragraph of the body.
  PlannedSlide chapter = plannedSlideFromDeck(3, doc, state);
  EXPECT_EQ(chapter.eyebrow, "Capítulo dos");
  EXPECT_EQ(chapter.body, "Los socios recuperan la cuota pronto.");

  PlannedSlide table = plannedSlideFromDeck(4, doc, state);
  ASSERT_TRUE(table.table.has_value());
  // The header row comes back as an ordinary first row, in the same shape the plan had before
  // compiling.
  EXPECT_EQ(table.table->rows, (std::vector<std::vector<std::string>>{{"Barrio", "Socios"}, {"Norte", "120"}}));
}

TEST(DeckEditRebuild, TableCellsJoinTheirTextsAndKeepEmptyRows) {
  Block table;
  table.id = "t";
  table.type = "table";
  // Checked before any row is added: a table without rows yields no value, which callers can tell
  // apart from a table whose rows are empty.
  EXPECT_FALSE(plannedTableFromBlock(table).has_value());
  workdoc::TableCell twoParts;
  // The parts are trimmed, the empty one is skipped and the others are joined with one space,
  // giving "Norte alto". Joining the empty part too would leave a double space.
  twoParts.blocks = {TextBlock("a", "paragraph", " Norte "), TextBlock("b", "paragraph", ""),
                     TextBlock("c", "paragraph", "alto")};
  workdoc::TableCell empty;
  // The empty cell stays as "" so that later cells would keep their column, and the row without
  // cells stays as an empty row, so the planned table still has two rows.
  table.rows = {workdoc::TableRow{{twoParts, empty}}, workdoc::TableRow{}};
  auto planned = plannedTableFromBlock(table);
  ASSERT_TRUE(planned.has_value());
  EXPECT_EQ(planned->rows, (std::vector<std::vector<std::string>>{{"Norte alto", ""}, {}}));
}

TEST(DeckEditRebuild, SlidesOnlyAsExtraBlocksStillCountAndGetAnOutline) {
  // Slide 3 is left out on purpose. Without page breaks the base count is 1, and the block on
  // slide 4 raises it to 4, so slide 3 exists with no content.
  NativeDocument doc = ExtraOnlyDeck({{1, TextBlock("a", "heading", "Barrios que producen su energía")},
                                      {2, TextBlock("b", "paragraph", "Una cifra protagonista.")},
                                      {4, TextBlock("c", "heading", "Lo que sigue")}});
  PresentationState state = workdoc::ReadPresentationState(doc);
  EXPECT_EQ(deckEditSlideCount(doc, state), 4);
  domain::DeckBrief brief = deckEditBrief(domain::DeckBrief{}.Normalize(), doc, state);
  EXPECT_EQ(brief.topic, "Barrios solares");
  // The deck sets no theme, so the brief falls back to the first preset.
  EXPECT_EQ(brief.themeId, "clean-light");
  EXPECT_EQ(brief.slideCount, 4);

  EditableDeckPlan plan = editableDeckPlan(doc, state, brief);
  ASSERT_EQ(plan.slides.size(), 4u);
  // Slide 2 has a paragraph but no heading and slide 3 has nothing at all; both get a numbered
  // placeholder, so no outline entry is left without a title.
  EXPECT_EQ(plan.slides[1].title, "Diapositiva 2");
  EXPECT_EQ(plan.slides[2].title, "Diapositiva 3");
  ASSERT_EQ(plan.outline.slides.size(), 4u);
  EXPECT_EQ(plan.outline.title, "Barrios solares");
  // The role depends on position at both ends: the first slide is the cover and the last one the
  // close, although both hold just a heading.
  EXPECT_EQ(plan.outline.slides[0].role, "cover");
  EXPECT_EQ(plan.outline.slides[1].role, "evidence");
  EXPECT_EQ(plan.outline.slides[3].role, "close");
  EXPECT_EQ(plan.outline.slides[3].id, "slide-4");
  EXPECT_EQ(plan.outline.slides[1].visualIntent, "Composición editorial centrada en la afirmación principal.");
  // The document has no stored art direction, so normalising has to fill the concept. The trailing
  // underscore avoids the C++20 keyword.
  EXPECT_FALSE(plan.outline.artDirection.concept_.empty());
}

TEST(DeckEditRebuild, BriefAndArtDirectionComeFromTheDeck) {
  NativeDocument doc = FourSlideDeck();
  PresentationState state = workdoc::ReadPresentationState(doc);
  // Uses a preset other than the first, so the fallback theme cannot pass for the one stored in
  // the deck.
  state.theme = workdoc::PresetThemes()[2];
  doc = workdoc::WithPresentationState(doc, state);
  // Stores two fields only. They must survive, while missing ones such as contrast are filled in
  // by normalising.
  doc.extensions["ai"] = json::Value::parse(R"({"artDirection":{"compositionStyle":"data-led","motif":"Línea solar"}})");

  domain::DeckBrief asked;
  asked.topic = "Cooperativas";
  asked.themeId = "midnight";
  // A theme named in the request wins over the theme of the deck.
  EXPECT_EQ(deckEditBrief(asked.Normalize(), doc, state).themeId, "midnight");
  domain::DeckBrief brief = deckEditBrief(domain::DeckBrief{}.Normalize(), doc, state);
  EXPECT_EQ(brief.themeId, workdoc::PresetThemes()[2].id);
  EXPECT_EQ(brief.slideCount, 4);

  domain::DeckArtDirection art = deckEditArtDirection(doc, brief);
  EXPECT_EQ(art.compositionStyle, "data-led");
  EXPECT_EQ(art.motif, "Línea solar");
  EXPECT_FALSE(art.contrast.empty());
  // A value of the wrong type is treated like a missing one: the result is the default style, not
  // an error.
  doc.extensions["ai"] = json::Value::parse(R"({"artDirection":"no es un objeto"})");
  EXPECT_EQ(deckEditArtDirection(doc, brief).compositionStyle, "editorial");
}

// ---------------------------------------------------------------------------
// The whole edit through a scripted model

constexpr const char* kEditedSlide =
    R"({"slides":[{"title":"El ahorro se reinvierte en el barrio","bullets":["Becas de oficio para jóvenes",)"
    R"("Huertos en azoteas comunitarias","Fondo para reparar techos"],"transition":"slideUp"}]})";

// Holds the scripted replies and fakes for one edit. The engine callback points back to this
// object, so it must stay in place and outlive every call made through the studio. Tests change a
// reply before they start the edit.
struct EditRun {
  std::shared_ptr<testing::ScriptedEngine> engine = std::make_shared<testing::ScriptedEngine>();
  testing::FakeImageResolver images;
  std::string editReply = kEditedSlide;
  std::string reviewReply = R"({"selectedCandidateId":""})";

  Studio MakeStudio() {
    engine->respond = [this](const domain::ChatRequest& r, int) {
      // 5200 is the token limit of the edit call; any other request gets the review reply. If that
      // limit changes in the code under test, the edit call would receive the review text and
      // these tests would fail.
      return r.maxTokens == 5200 ? editReply : reviewReply;
    };
    Studio studio;
    studio.engine = engine;
    studio.resolveImage = images.Func();
    return studio;
  }
};

// The padded, mixed-case provider exercises decoding; a later test expects the engine to see
// "openai". No operation is set, so the wording of the instruction decides between inserting and
// replacing.
domain::DeckEditRequest EditRequest(NativeDocument doc, int64_t selected, std::string instruction) {
  domain::DeckEditRequest r;
  r.provider = " OpenAI ";
  r.model = "gpt-5";
  r.document = std::move(doc);
  r.selectedSlideIndex = selected;
  r.instruction = std::move(instruction);
  return r;
}

std::string Text(const domain::DeckEditRequest& r) { return *json::Marshal(r); }

domain::DeckEditResult Decode(const Result<std::string>& out) {
  // The message is read just on failure, because error() may not be called on a result that holds
  // a value.
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().Message());
  domain::DeckEditResult result;
  // After a failed edit the caller gets a default result, so its own checks fail with a message
  // instead of reading a value that is not there.
  if (out) {
    EXPECT_TRUE(json::UnmarshalInto(*out, result));
  }
  return result;
}

TEST(DeckEditJSON, RefusesBadRequestsBeforeAnyModelCall) {
  NativeDocument textDoc = FourSlideDeck();
  textDoc.kind = "document";
  NativeDocument broken = FourSlideDeck();
  broken.metadata.title = " ";
  // Breaks two rules at once, a local provider and a document that is no deck. The expected
  // message is the one about the model, which fixes the order: the provider is checked before the
  // document.
  domain::DeckEditRequest local = EditRequest(textDoc, 1, "cambia el título");
  local.provider = "ollama";
  domain::DeckEditRequest empty = EditRequest(FourSlideDeck(), 1, "   ");

  struct Case {
    std::string request;
    std::string wantPrefix;
  } cases[] = {
      {"{not json", "decode deck edit request: "},
      {Text(empty), "escribe qué quieres cambiar en la presentación"},
      {Text(local), "el estudio de presentaciones requiere un modelo de alta capacidad"},
      {Text(EditRequest(textDoc, 1, "cambia el título")), "el copiloto de presentación necesita un deck abierto"},
      {Text(EditRequest(broken, 1, "cambia el título")), "el deck activo no es válido: "},
  };
  for (const auto& c : cases) {
    EditRun run;
    auto out = run.MakeStudio().EditJSON(Context::Background(), c.request);
    ASSERT_FALSE(out.has_value()) << c.wantPrefix;
    // Compares the start of the message, since the text after the colon is detail from the decoder
    // or the validator.
    EXPECT_TRUE(out.error().Message().starts_with(c.wantPrefix)) << out.error().Message();
    EXPECT_TRUE(run.engine->Requests().empty());
  }
}

// Selections outside the deck are moved to the nearest slide: 0 and -3 become 1, and 99 becomes 4
// in a deck of four slides.
TEST(DeckEditJSON, ReplacesTheClampedSelectionAndReportsWhatHappened) {
  struct Case {
    int64_t selected;
    int64_t want;
  } cases[] = {{0, 1}, {-3, 1}, {2, 2}, {99, 4}};
  for (const auto& c : cases) {
    EditRun run;
    NativeDocument doc = FourSlideDeck();
    auto before = IdsBySlide(doc);
    auto raw = run.MakeStudio().EditJSON(Context::Background(),
                                         Text(EditRequest(doc, c.selected, "haz el mensaje más concreto")));
    domain::DeckEditResult result = Decode(raw);
    EXPECT_EQ(result.operation, "replaceSlide");
    EXPECT_EQ(result.slideIndex, c.want) << c.selected;
    EXPECT_EQ(result.summary, fmt::format("Actualicé y revisé la diapositiva {}.", c.want));
    EXPECT_EQ(result.report.slideCount, 4);
    EXPECT_GE(result.report.candidatesGenerated, 1);
    EXPECT_LE(result.report.candidatesGenerated, 3);
    EXPECT_EQ(result.report.slidesVisuallyReviewed, 1);
    EXPECT_FALSE(result.report.globalAuditCompleted);
    EXPECT_TRUE(result.report.warnings.empty());

    auto after = IdsBySlide(result.document);
    for (int64_t n = 1; n <= 4; ++n) {
      if (n != c.want) {
        EXPECT_EQ(after[n], before[n]) << n;
        continue;
      }
      // Without this the loop below would pass on an empty set, and a slide that was cleared but
      // never filled would go unnoticed.
      ASSERT_FALSE(after[n].empty());
      // A single id without the prefix would mean that a block of the old slide survived the
      // replacement.
      for (const auto& id : after[n]) EXPECT_TRUE(id.starts_with("edit-")) << id;
    }
    EXPECT_EQ(workdoc::ReadPresentationState(result.document).slideTransitions.at(c.want), "slideUp");
    EXPECT_TRUE(result.document.Validate());

    auto calls = run.engine->Requests();
    // One edit call and one review call, in that order. A replacement runs no audit of the whole
    // deck, which matches the report flag checked above.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].provider, "openai");
    EXPECT_EQ(calls[0].maxTokens, 5200);
    EXPECT_DOUBLE_EQ(calls[0].temperature, 0.45);
    // The edit request is text alone and carries no slide images.
    EXPECT_TRUE(calls[0].messages.at(0).imageDataURLs.empty());
    EXPECT_EQ(calls[1].maxTokens, 4200);
  }
}

TEST(DeckEditJSON, InsertsAfterTheLastSlide) {
  EditRun run;
  NativeDocument doc = FourSlideDeck();
  auto result = Decode(run.MakeStudio().EditJSON(Context::Background(),
                                                 Text(EditRequest(doc, 4, "Añade una slide sobre el reparto"))));
  EXPECT_EQ(result.operation, "insertAfter");
  // The reported index is the new slide's number, one more than the selected slide 4, and not the
  // selection itself.
  EXPECT_EQ(result.slideIndex, 5);
  EXPECT_EQ(result.summary, "Agregué y diseñé la diapositiva 5.");
  EXPECT_EQ(result.report.slideCount, 5);
  auto ids = TopLevelIds(result.document);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[ids.size() - 2], "edit-break-1");
  EXPECT_EQ(ids.back(), "edit-anchor-1");
  auto before = IdsBySlide(doc);
  auto after = IdsBySlide(result.document);
  for (int64_t n = 1; n <= 4; ++n) EXPECT_EQ(after[n], before[n]) << n;
  EXPECT_FALSE(after[5].empty());
  // The new slide is designed after the last one, which the prompt sees.
  auto calls = run.engine->Requests();
  ASSERT_FALSE(calls.empty());
  EXPECT_THAT(calls[0].messages.at(0).content, HasSubstr("OPERACIÓN: inserta"));
  EXPECT_THAT(calls[0].messages.at(0).content, HasSubstr("Añade una slide sobre el reparto"));
}

TEST(DeckEditJSON, AFailedReviewStillDeliversTheBestLocalCandidate) {
  // The review fails in two ways, by an error from the engine and by a reply without JSON. Both
  // must end in the same single warning and a finished slide.
  for (const char* review : {"ERR:el crítico no respondió", "sin JSON alguno"}) {
    EditRun run;
    run.reviewReply = review;
    auto result = Decode(run.MakeStudio().EditJSON(Context::Background(),
                                                   Text(EditRequest(FourSlideDeck(), 2, "haz el mensaje más concreto"))));
    ASSERT_EQ(result.report.warnings.size(), 1u) << review;
    EXPECT_EQ(result.report.warnings[0],
              "La edición usó la mejor composición validada localmente porque el crítico visual no devolvió una "
              "selección válida.");
    EXPECT_GE(result.report.candidatesGenerated, 1);
    // The slide still counts as reviewed, so it is the warning that tells the user the review gave
    // no valid choice.
    EXPECT_EQ(result.report.slidesVisuallyReviewed, 1);
    EXPECT_FALSE(IdsBySlide(result.document)[2].empty());
  }
}

TEST(DeckEditJSON, ModelFailuresEndTheEdit) {
  // Unlike a failed review, a failed edit call leaves nothing to place, so each case ends in an
  // error: an engine error, a reply without JSON, an empty slide list, and a title that breaks off
  // in "...".
  struct Case {
    std::string reply;
    std::string want;
  } cases[] = {
      {"ERR:límite de uso", "límite de uso"},
      {"no hay nada", "edición de presentación: la respuesta no contiene JSON"},
      {R"({"slides":[]})", "edición de presentación no devolvió diapositivas"},
      {R"({"slides":[{"title":"Un mensaje que queda a medias..."}]})", "frase incompleta"},
  };
  for (const auto& c : cases) {
    EditRun run;
    run.editReply = c.reply;
    auto out = run.MakeStudio().EditJSON(Context::Background(), Text(EditRequest(FourSlideDeck(), 2, "mejóralo")));
    ASSERT_FALSE(out.has_value()) << c.reply;
    EXPECT_THAT(out.error().Message(), HasSubstr(c.want));
  }
}

TEST(DeckEditJSON, ACancelledEditStopsAfterTheEditCall) {
  EditRun run;
  Studio studio = run.MakeStudio();
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancels during the edit call but still returns a good reply, so the error can come from the
  // context alone. The init-capture copies the function because lambdas could not capture a
  // structured binding before C++20.
  run.engine->respond = [&, cancelEdit = cancel](const domain::ChatRequest&, int) {
    cancelEdit();
    return std::string(kEditedSlide);
  };
  auto out = studio.EditJSON(ctx, Text(EditRequest(FourSlideDeck(), 2, "mejóralo")));
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().IsCanceled());
  // The review call must not start once the context is cancelled.
  EXPECT_EQ(run.engine->Requests().size(), 1u);
}

TEST(DeckEditJSON, ImageSlotsResolveUnlessTheyNameAnAssetOfTheDeck) {
  // "logo" is already an asset of the deck, so nothing is requested. "ghost" names no asset and
  // the last case names none, so the purpose text has to lead to a resolved image in both.
  struct Case {
    const char* assetId;
    int64_t wantRequested;
  } cases[] = {{"logo", 0}, {"ghost", 1}, {"", 1}};
  for (const auto& c : cases) {
    EditRun run;
    // The doubled braces are format escapes for the JSON braces; the one single pair takes the
    // asset id.
    run.editReply = fmt::format(
        R"({{"slides":[{{"title":"Los techos del barrio ya producen","body":"Tres cubiertas generan la mitad del )"
        R"(consumo común.","components":[{{"componentId":"image-slot","props":{{"assetId":"{}",)"
        R"("purpose":"Paneles solares sobre techos de barrio"}}}}]}}]}})",
        c.assetId);
    NativeDocument doc = FourSlideDeck();
    doc.assets["logo"] = workdoc::Asset{"image/png", "embedded", "iVBORw0KGgo=", {}, {}, {}, {}};
    auto result = Decode(run.MakeStudio().EditJSON(Context::Background(), Text(EditRequest(doc, 2, "pon una foto"))));
    EXPECT_EQ(result.report.imagesRequested, c.wantRequested) << c.assetId;
    EXPECT_EQ(result.report.imagesResolved, c.wantRequested) << c.assetId;
    // The logo is always there, so the total is 1 when nothing was requested and 2 when one image
    // was resolved and stored.
    EXPECT_EQ(result.document.assets.size(), 1u + static_cast<size_t>(c.wantRequested)) << c.assetId;
    EXPECT_TRUE(result.document.assets.contains("logo"));
    EXPECT_EQ(run.images.seen->size(), static_cast<size_t>(c.wantRequested));
  }
}

TEST(DeckEditJSON, ReplacesASlideBeyondTheOutlineLimit) {
  std::vector<PlannedSlide> slides;
  // 32 slides exceed the 30 entries a normalised outline can hold, so the selected slide has no
  // entry of its own in the outline list.
  for (int i = 1; i <= 32; ++i)
    slides.push_back(EditSlide(fmt::format("Conclusión número {} del programa", i), {}, "Un dato que la sostiene."));
  NativeDocument doc = Compile(slides);
  EditRun run;
  auto before = IdsBySlide(doc);
  auto result =
      Decode(run.MakeStudio().EditJSON(Context::Background(), Text(EditRequest(doc, 32, "haz el cierre más claro"))));
  EXPECT_EQ(result.slideIndex, 32);
  EXPECT_EQ(result.report.slideCount, 32);
  auto after = IdsBySlide(result.document);
  // The direct neighbour must be untouched, which would fail if the edit fell back to a slide
  // within the limit or was off by one.
  EXPECT_EQ(after[31], before[31]);
  for (const auto& id : after[32]) EXPECT_TRUE(id.starts_with("edit-")) << id;
  // The slide's own entry reaches the prompt: its title and closing role.
  auto calls = run.engine->Requests();
  ASSERT_FALSE(calls.empty());
  EXPECT_THAT(calls[0].messages.at(0).content,
              HasSubstr("Contexto narrativo de la slide: Conclusión número 32 del programa | papel: close"));
}

}  // namespace
}  // namespace nuvra::ai::deck
