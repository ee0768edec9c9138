/*
 * Checks BuildPresentation by building small documents and reading the presentation state back
 * from the result. Block helpers make the input, Build runs and validates each successful case,
 * and Placed reduces the extra blocks to slide numbers and ids. Templates are not exposed by the
 * result, so the tests recognise them by frame coordinates.
 */
#include "nuvra-shared/workdoc/builder.h"

#include <gtest/gtest.h>

#include <set>

#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::workdoc {
namespace {

Block Make(std::string id, std::string type, std::string text = "", int64_t level = 0) {
  // Without text the block has no runs at all, which suits images and page breaks; the level
  // matters only for headings.
  Block b;
  b.id = std::move(id);
  b.type = std::move(type);
  b.level = level;
  if (!text.empty()) b.content = {TextRun{std::move(text), {}, std::nullopt}};
  return b;
}
Block H(std::string id, int64_t level, std::string text) { return Make(std::move(id), "heading", std::move(text), level); }
Block P(std::string id, std::string text = "texto") { return Make(std::move(id), "paragraph", std::move(text)); }

NativeDocument Doc(std::vector<Block> blocks) {
  NativeDocument doc = NewNativeDocument("Informe");
  doc.blocks = std::move(blocks);
  return doc;
}

// Validates every result it returns, so tests that use it also check that the built document is
// well formed. Cases expected to fail call BuildPresentation directly.
NativeDocument Build(const NativeDocument& doc, std::optional<PresentationTheme> theme = std::nullopt) {
  auto built = BuildPresentation(theme, doc);
  EXPECT_TRUE(built.has_value()) << built.error().Message();
  EXPECT_TRUE(built->Validate().has_value());
  return *built;
}

// "slide:id" for each extra block, in order.
std::vector<std::string> Placed(const PresentationState& s) {
  std::vector<std::string> out;
  for (const auto& e : s.extraBlocks) out.push_back(std::to_string(e.slideIndex) + ":" + e.id);
  return out;
}

std::string TextOf(const Block& b) {
  std::string s;
  for (const auto& r : b.content) s += r.text;
  return s;
}

TEST(BuildPresentation, OneSectionHidesTheDocument) {
  NativeDocument doc = Doc({H("h", 1, "Tema"), P("a"), P("b")});
  NativeDocument out = Build(doc);
  EXPECT_EQ(out.kind, "presentation");
  ASSERT_EQ(out.blocks.size(), 3u);
  PresentationState s = ReadPresentationState(out);
  for (const char* id : {"h", "a", "b"}) EXPECT_TRUE(s.blockOverrides.at(id).hidden) << id;
  // The number is shared by all words, so it runs 1, 2, 3 across title and body and does not
  // restart at "deck-body-1".
  EXPECT_EQ(Placed(s), (std::vector<std::string>{"1:deck-title-1", "1:deck-body-2", "1:deck-body-3"}));
  // title-body frames: the title slot, then two of three body rows.
  EXPECT_EQ(s.extraBlocks[0].frame->y, 13);
  EXPECT_EQ(s.extraBlocks[1].frame->y, 33);
  EXPECT_EQ(s.extraBlocks[0].block.attrs->styleRole, "slide-title");
  EXPECT_EQ(s.extraBlocks[0].block.level, 1);
  EXPECT_EQ(doc.kind, "document") << "input unchanged";
  EXPECT_FALSE(out.extensions.at("presentation").contains("autoSplit"));
}

TEST(BuildPresentation, SectionsAndIdSequence) {
  // The level-2 heading opens the second section, while the level-3 heading joins its body. Two
  // sections need one break, and it takes number 1 because breaks get their ids before any copy;
  // the copies go on from 2.
  NativeDocument out = Build(Doc({H("h1", 1, "Uno"), P("a"), H("h2", 2, "Dos"), P("b"), H("h3", 3, "Tres")}));
  ASSERT_EQ(out.blocks.size(), 6u);
  EXPECT_EQ(out.blocks[5].id, "deck-break-1");
  EXPECT_EQ(out.blocks[5].type, "pageBreak");
  PresentationState s = ReadPresentationState(out);
  EXPECT_EQ(Placed(s), (std::vector<std::string>{"1:deck-title-2", "1:deck-body-3", "2:deck-title-4", "2:deck-body-5",
                                                 "2:deck-body-6"}));
  EXPECT_EQ(s.extraBlocks[2].block.level, 1) << "a level-2 heading is shown at level 1";
  EXPECT_EQ(s.extraBlocks[4].block.level, 3) << "a level-3 heading is body text";
}

TEST(BuildPresentation, TemplateChoiceAndContinuations) {
  Block image = Make("img", "image");
  image.image = ImageBlock{};
  image.image->assetId = "a1";
  Block image2 = image;
  image2.id = "img2";
  // Expected slides are written as the number of body blocks and the title text: "6/Plan" is six
  // bodies under "Plan", and "6/" has no title. Eight paragraphs split into six and two; exactly
  // six still leave a slide with only the continued title.
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::vector<std::string> slides;  // per slide: "bodyCount/title text"
  } cases[] = {
      {"long section continues", {H("h", 1, "Plan"), P("1"), P("2"), P("3"), P("4"), P("5"), P("6"), P("7"), P("8")},
       {"6/Plan", "2/Plan (cont.)"}},
      {"exactly six leave a title-only slide", {H("h", 1, "Plan"), P("1"), P("2"), P("3"), P("4"), P("5"), P("6")},
       {"6/Plan", "0/Plan (cont.)"}},
      {"no second suffix", {H("h", 1, "Plan (cont.)"), P("1"), P("2"), P("3"), P("4"), P("5"), P("6"), P("7")},
       {"6/Plan (cont.)", "1/Plan (cont.)"}},
      {"six without heading", {P("1"), P("2"), P("3"), P("4"), P("5"), P("6")}, {"6/"}},
      {"blank paragraphs skipped", {H("h", 1, "T"), P("e", "   "), P("x")}, {"1/T"}},
      {"media right shows one image", {H("h", 1, "T"), P("x"), image, image2}, {"1/T"}},
      {"page breaks cut", {P("x"), Make("pb", "pageBreak"), P("y")}, {"1/", "1/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NativeDocument doc = Doc(c.blocks);
    // Both image blocks refer to asset "a1", so this case must define it.
    if (std::string(c.name) == "media right shows one image")
      doc.assets["a1"] = Asset{"image/png", "embedded", "iVBOR", "", "", "", ""};
    PresentationState s = ReadPresentationState(Build(doc));
    // Keyed by slide number, so the slides come out in order even if the blocks do not. A slide
    // without placed blocks would not show up here.
    std::map<int64_t, std::pair<int, std::string>> slides;
    for (const auto& e : s.extraBlocks) {
      auto& [bodies, title] = slides[e.slideIndex];
      // Titles are told apart by their style role, not by block type, since a lower heading may be
      // body text. Images count as neither.
      if (e.block.attrs->styleRole == "slide-title") title = TextOf(e.block);
      else if (e.block.type != "image") ++bodies;
    }
    std::vector<std::string> got;
    for (const auto& [n, v] : slides) got.push_back(std::to_string(v.first) + "/" + v.second);
    EXPECT_EQ(got, c.slides);
  }
  // The chosen templates show in the frames: one paragraph alone is a statement,
  // a continued title alone is title-only.
  PresentationState one = ReadPresentationState(Build(Doc({P("x")})));
  EXPECT_EQ(one.extraBlocks[0].frame->x, 11);
  PresentationState media = ReadPresentationState([&] {
    NativeDocument d = Doc({H("h", 1, "T"), P("x"), image, image2});
    d.assets["a1"] = Asset{"image/png", "embedded", "iVBOR", "", "", "", ""};
    return Build(d);
  }());
  // Title, one paragraph and two images would make four copies, but this template places only one
  // of the images.
  ASSERT_EQ(media.extraBlocks.size(), 3u);
  // Ids are given out in the order title, body, media, so the first image gets 3 although it is
  // placed second, ahead of the paragraph.
  EXPECT_EQ(media.extraBlocks[1].id, "deck-media-3");
  EXPECT_EQ(media.extraBlocks[1].frame->x, 52);
}

// The stored state is kept except for what the build replaces: splitting, overrides and extra
// blocks. The background of slide 2 survives even though this document makes a single slide.
TEST(BuildPresentation, KeepsBackgroundsTransitionsAndUnknownKeys) {
  NativeDocument doc = Doc({P("x")});
  doc.extensions["presentation"] =
      *json::Parse(R"({"autoSplit":"heading1","slideTransitions":{"1":"fade"},"notes":{"1":"n"},)"
                   R"("slideBackgrounds":{"2":{"kind":"color","color":"#000"}},"blockOverrides":{"x":{"frame":{"x":1,"y":1,"width":1}}}})");
  PresentationState s = ReadPresentationState(Build(doc, PresetThemes()[1]));
  // The build sets "none", which is not stored and so reads back as an empty string.
  EXPECT_EQ(s.autoSplit, "");
  EXPECT_EQ(s.slideTransitions.at(1), "fade");
  EXPECT_EQ(s.slideBackgrounds.at(2).color, "#000");
  EXPECT_EQ(s.unknown.count("notes"), 1u);
  // Block "x" has an override again, but a new one that only hides it; the stored frame is gone.
  EXPECT_FALSE(s.blockOverrides.at("x").frame);
  ASSERT_TRUE(s.theme);
  EXPECT_EQ(s.theme->id, "midnight");
  // Text colours follow the theme handed in, so they read on its background.
  EXPECT_EQ(s.extraBlocks[0].block.attrs->color, "#f8fafc");
}

// The second build starts from a document that already holds deck-break-1 and deck-break-2. Its
// counter passes over both, so the new breaks are 3 and 4 and the copies go on from 5. One set
// covers document blocks and extra blocks, because ids must differ across both.
TEST(BuildPresentation, RebuildNeverRepeatsIds) {
  NativeDocument doc = Doc({H("a", 1, "Uno"), P("deck-title-1"), H("b", 1, "Dos"), P("p2"), H("c", 1, "Tres")});
  NativeDocument first = Build(doc);
  NativeDocument second = Build(first);  // validated inside Build
  std::set<std::string> ids;
  for (const auto& b : second.blocks) EXPECT_TRUE(ids.insert(b.id).second) << b.id;
  for (const auto& e : ReadPresentationState(second).extraBlocks) EXPECT_TRUE(ids.insert(e.id).second) << e.id;
}

// An empty document places nothing, so no id is used before the blank paragraph and it gets number
// 1. A stored state of the wrong JSON type must give an error, not be replaced by a fresh state.
TEST(BuildPresentation, EmptyDocumentAndUnreadableState) {
  NativeDocument empty = NewNativeDocument("x");
  empty.blocks.clear();
  auto out = BuildPresentation(std::nullopt, empty);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->blocks.size(), 1u);
  EXPECT_EQ(out->blocks[0].id, "deck-empty-1");
  EXPECT_EQ(out->blocks[0].type, "paragraph");
  EXPECT_TRUE(ReadPresentationState(*out).extraBlocks.empty());

  NativeDocument broken = Doc({P("x")});
  broken.extensions["presentation"] = json::Value::array({1});
  auto refused = BuildPresentation(std::nullopt, broken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "decode presentation state: cannot unmarshal array into a value of type object");
}

}  // namespace
}  // namespace nuvra::workdoc
