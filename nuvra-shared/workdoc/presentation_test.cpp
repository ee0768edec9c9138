/*
 * Checks how the slide state is read from and written to a document, and how themes, backgrounds
 * and frames are resolved. Most storage tests put raw JSON into a document, read it, write it back
 * and compare the stored text, so they also fix the key order and which parts are left out. The
 * rest work on a PresentationState or a BlockFrame directly, with no document.
 */
#include "nuvra-shared/workdoc/presentation.h"

#include <gtest/gtest.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::workdoc {
namespace {

// A null pointer gives a document without the entry, while the text "null" gives an entry that
// holds JSON null. The text must be valid JSON, because the parse result is dereferenced
// unchecked.
NativeDocument DocWithPresentation(const char* presentationJSON) {
  NativeDocument doc = NewNativeDocument("Deck");
  if (presentationJSON) doc.extensions["presentation"] = *json::Parse(presentationJSON);
  return doc;
}

std::string StoredJSON(const NativeDocument& doc) {
  auto it = doc.extensions.find("presentation");
  return it == doc.extensions.end() ? "<none>" : *json::Marshal(it->second);
}

// Writing an empty state must not leave an empty object behind, and removing the entry must not
// touch other extensions.
TEST(PresentationState, EmptyStateLeavesNoTrace) {
  NativeDocument doc = NewNativeDocument("Deck");
  PresentationState s = ReadPresentationState(doc);
  EXPECT_EQ(s, PresentationState{});
  NativeDocument out = WithPresentationState(doc, s);
  EXPECT_TRUE(out.extensions.empty());

  doc.extensions["other"] = 1;
  doc.extensions["presentation"] = *json::Parse(R"({"autoSplit":"heading1"})");
  s = ReadPresentationState(doc);
  EXPECT_EQ(s.autoSplit, "heading1");
  s.autoSplit = "none";  // "none" is the default and is not written
  out = WithPresentationState(doc, s);
  EXPECT_EQ(out.extensions.count("presentation"), 0u);
  EXPECT_EQ(out.extensions.count("other"), 1u);
  EXPECT_EQ(StoredJSON(doc), R"({"autoSplit":"heading1"})") << "input must not change";
}

// Two keys, "notes" and "zeta", are not known and must come back unchanged.
TEST(PresentationState, RoundTripKeepsUnknownKeysAndSlideNumbers) {
  NativeDocument doc = DocWithPresentation(
      R"({"notes":{"1":"hablar despacio","big":9007199254740993},"zeta":[1,"x"],"autoSplit":"heading1",)"
      R"("slideTransitions":{"2":"fade","10":"zoom"},"slideBackgrounds":{"1":{"kind":"color","color":"#000"}},)"
      R"("blockOverrides":{"b1":{"hidden":true,"frame":{"x":1,"y":2,"width":3}}},)"
      R"("extraBlocks":[{"id":"e","slideIndex":2,"block":{"id":"e","type":"paragraph","attrs":{}}}]})");
  // The number 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through
  // floating point would show in the stored text.
  auto s = DecodePresentationState(doc);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->slideTransitions.at(10), "zoom");
  EXPECT_EQ(s->slideBackgrounds.at(1).color, "#000");
  EXPECT_EQ(s->unknown.size(), 2u);
  EXPECT_TRUE(s->blockOverrides.at("b1").hidden);

  s->slideTransitions[3] = "slideLeft";
  NativeDocument out = WithPresentationState(doc, *s);
  // Slide numbers are sorted as text once stored, which is why "10" comes before "2" and "3".
  EXPECT_EQ(StoredJSON(out),
            R"({"autoSplit":"heading1","blockOverrides":{"b1":{"frame":{"width":3,"x":1,"y":2},"hidden":true}},)"
            R"("extraBlocks":[{"block":{"attrs":{},"id":"e","type":"paragraph"},"id":"e","slideIndex":2}],)"
            R"("notes":{"1":"hablar despacio","big":9007199254740993},)"
            R"("slideBackgrounds":{"1":{"color":"#000","kind":"color"}},)"
            R"("slideTransitions":{"10":"zoom","2":"fade","3":"slideLeft"},"zeta":[1,"x"]})");
  EXPECT_EQ(ReadPresentationState(out), *s);
}

// The bad values are an array, a slide number that is not an integer, an object where a list
// belongs, and a plain string. Each reads as an empty state, reports an error when decoded, and
// stays as it is when a new state is written.
TEST(PresentationState, UndecodableValueIsNeverDestroyed) {
  for (const char* bad : {R"([1,2])", R"({"slideTransitions":{"one":"fade"},"notes":"keep"})",
                          R"({"extraBlocks":{"not":"a list"}})", R"("text")"}) {
    SCOPED_TRACE(bad);
    NativeDocument doc = DocWithPresentation(bad);
    EXPECT_EQ(ReadPresentationState(doc), PresentationState{});
    auto decoded = DecodePresentationState(doc);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_TRUE(text::HasPrefix(decoded.error().Message(), "decode presentation state: "));

    PresentationState s;
    s.autoSplit = "heading1";
    EXPECT_EQ(StoredJSON(WithPresentationState(doc, s)), StoredJSON(doc));
  }
  // A null value is no state at all and may be replaced.
  NativeDocument doc = DocWithPresentation("null");
  PresentationState s;
  s.autoSplit = "heading1";
  EXPECT_EQ(StoredJSON(WithPresentationState(doc, s)), R"({"autoSplit":"heading1"})");
}

TEST(PresentationState, ThemeAndBackgrounds) {
  PresentationState s;
  EXPECT_EQ(s.EffectiveTheme().id, "clean-light");
  EXPECT_EQ(s.BackgroundForSlide(1), (SlideBackground{"color", "#ffffff", "", "", std::nullopt, "", ""}));

  // Slide numbers start at 1, so 0 must not create an entry.
  s.SetSlideBackground(0, SlideBackground{"color", "#111111"});
  EXPECT_TRUE(s.slideBackgrounds.empty());
  s.SetSlideBackground(2, SlideBackground{"image", "", "", "", std::nullopt, "a1", "#00000080"});
  // Written straight into the map because SetSlideBackground would remove the entry instead of
  // storing "inherit".
  s.slideBackgrounds[3] = SlideBackground{"inherit"};
  EXPECT_EQ(s.BackgroundForSlide(2).assetId, "a1");
  EXPECT_EQ(s.BackgroundForSlide(3).color, "#ffffff");

  PresentationTheme dark;
  dark.id = "x";
  dark.background = SlideBackground{"color", "#000000"};
  s.theme = dark;
  // Slide 4 has no background of its own, so it follows the theme that was just set.
  EXPECT_EQ(s.BackgroundForSlide(4).color, "#000000");
  s.SetSlideBackground(2, SlideBackground{"inherit"});
  EXPECT_EQ(s.slideBackgrounds.count(2), 0u);
  // A default SlideBackground has an empty kind, which removes the entry just as "inherit" does.
  s.SetSlideBackground(3, SlideBackground{});
  EXPECT_TRUE(s.slideBackgrounds.empty());
}

// A frame at x 95 with width 10 would end at 105, so the width is cut to 5. Slide -3 becomes slide
// 1.
TEST(PresentationState, AddExtraBlockRaisesSlideAndNormalizesFrame) {
  PresentationState s;
  Block b;
  b.id = "x1";
  b.type = "paragraph";
  s.AddExtraBlock(-3, b, BlockFrame{95, 10, 10});
  ASSERT_EQ(s.extraBlocks.size(), 1u);
  EXPECT_EQ(s.extraBlocks[0].id, "x1");
  EXPECT_EQ(s.extraBlocks[0].slideIndex, 1);
  EXPECT_EQ(s.extraBlocks[0].frame->width, 5);
}

// The values follow the field order of BlockFrame: x, y, width, height, zIndex, rotation. A width
// of 300 at x 10 is first limited to 100 and then cut to 90.
TEST(NormalizeFrame, Cases) {
  struct Case {
    BlockFrame in, want;
  } cases[] = {
      {{95, 0, 10}, {95, 0, 5}},
      {{-5, -1, 20}, {0, 0, 20}},
      {{10, 10, 0}, {10, 10, 1}},
      {{10, 10, 300}, {10, 10, 90}},
      // At the very edge nothing of the slide is left for the frame.
      {{100, 0, 10}, {100, 0, 0}},
      {{150, 0, 10}, {100, 0, 0}},
      {{0, 80, 50, 30.0}, {0, 80, 50, 20.0}},
      {{0, 10, 50, 0.0}, {0, 10, 50, 1.0}},
      {{0, 100, 50, 10.0}, {0, 100, 50, 0.0}},
      {{0, 0, 50, std::nullopt, 7, 400.0}, {0, 0, 50, std::nullopt, 7, 360.0}},
      {{0, 0, 50, std::nullopt, std::nullopt, -720.0}, {0, 0, 50, std::nullopt, std::nullopt, -360.0}},
  };
  for (const auto& c : cases) {
    BlockFrame got = normalizeFrame(c.in);
    EXPECT_EQ(got, c.want) << *json::Marshal(c.in) << " -> " << *json::Marshal(got);
    // Holds for every case, whatever its expected frame: the right edge stays on the slide.
    EXPECT_LE(got.x + got.width, 100);
  }
}

}  // namespace
}  // namespace nuvra::workdoc
