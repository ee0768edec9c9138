/*
 * Pins the built-in tables and the results of resolving them. The table tests check counts, order
 * and the exact JSON of sample entries, so an intended change to the tables has to be made here
 * too. The composition test runs rows of hints against expected frames and text settings, and the
 * visual test covers which emphasis colour ends up as the accent. Several checks address entries
 * by position, which ties them to the table order.
 */
#include "nuvra-shared/workdoc/templates.h"

#include <gtest/gtest.h>

#include <set>

namespace nuvra::workdoc {
namespace {

// The static empty slot gives the reference something to bind to after the failure is recorded, so
// the test can go on to its other checks.
const SlideSlot& SlotOf(const SlideTemplate& t, std::string_view role) {
  for (const auto& s : t.slots)
    if (s.role == role) return s;
  static SlideSlot none;
  ADD_FAILURE() << t.id << " has no " << role << " slot";
  return none;
}

TEST(SlideTemplates, TableShape) {
  const auto& t = SlideTemplates();
  // Stops the test on a wrong size, because the checks below index into the table.
  ASSERT_EQ(t.size(), 19u);
  EXPECT_EQ(t.front().id, "cover");
  EXPECT_EQ(t.back().id, "quote-media");
  std::set<std::string> emphasis;
  size_t slots = 0;
  for (const auto& tpl : t) {
    if (tpl.visualVariant == "emphasis") emphasis.insert(tpl.id);
    slots += tpl.slots.size();
    for (const auto& s : tpl.slots) EXPECT_TRUE(s.frame.height.has_value()) << tpl.id;
  }
  EXPECT_EQ(emphasis, (std::set<std::string>{"cover", "section", "statement", "quote", "quote-media"}));
  // Sum over all templates, so adding or dropping a single slot shows up even when the template
  // count is unchanged.
  EXPECT_EQ(slots, 48u);
  // Entry 13 is "three-points", whose body slot fills in the grid fields. The false display flag
  // is absent from the JSON.
  EXPECT_EQ(*json::Marshal(t[13].slots[1]),
            R"({"role":"body","frame":{"x":7,"y":37,"width":86,"height":43},"maxBlocks":3,"fontSize":25,)"
            R"("weight":560,"colorRole":"body","align":"left","lineHeight":"1.3","arrangement":"grid","columns":3})");
  EXPECT_TRUE(t[0].HasSlot("eyebrow"));
  EXPECT_FALSE(t[0].HasSlot("body"));
}

TEST(PresetThemes, DefaultFirst) {
  const auto& themes = PresetThemes();
  ASSERT_EQ(themes.size(), 6u);
  // Compares addresses: the default must be the table entry itself and not an equal copy.
  EXPECT_EQ(&DefaultPresentationTheme(), &themes[0]);
  EXPECT_EQ(*json::Marshal(themes[1]),
            R"({"id":"midnight","name":"Nocturno","background":{"kind":"gradient","from":"#0f172a","to":"#1e1b4b","angle":145},)"
            R"("titleColor":"#f8fafc","bodyColor":"#cbd5f5","accent":"#818cf8","displayFont":"Aptos Display","bodyFont":"Aptos",)"
            R"("emphasisBackground":{"kind":"gradient","from":"#4338ca","to":"#7c3aed","angle":135},)"
            R"("emphasisTitleColor":"#ffffff","emphasisBodyColor":"#ede9fe","surfaceColor":"#1e293b"})");
  EXPECT_EQ(themes[5].id, "editorial-violet");
}

TEST(ResolveSlideTemplate, UnknownOrCapitalisedIds) {
  // Matching is exact, so a capital letter, an empty id and a leading space all find nothing.
  for (const char* id : {"Title-Body", "nope", "", " title-body"}) EXPECT_FALSE(ResolveSlideTemplate(id)) << id;
  auto plain = ResolveSlideTemplate("title-body");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, SlideTemplates()[3]);
}

TEST(ResolveSlideTemplate, CompositionAdjustments) {
  // Each row names a template, the hints to apply, the slot to look at and the values that slot
  // should have afterwards. Rows where nothing should change matter as well: "big-number" has no
  // bleed geometry, and an archetype alone alters no slot.
  struct Case {
    const char* id;
    SlideComposition c;
    const char* role;
    BlockFrame frame;
    int64_t maxBlocks, fontSize;
    const char* align;
  } cases[] = {
      {"title-body", {.rhythm = "compact"}, "body", {9, 33, 74, 51.2}, 4, 24, "left"},
      {"title-bullets", {.rhythm = "compact"}, "body", {9, 33, 74, 53.2}, 6, 27, "left"},
      {"title-bullets", {.rhythm = "airy"}, "title", {9.8, 13.8, 76.4, 11.4}, 1, 46, "left"},
      {"media-top", {.mediaTreatment = "bleed"}, "media", {0, 0, 100, 65}, 1, 0, ""},
      {"hero-media-right", {.mediaTreatment = "bleed"}, "media", {51, 0, 49, 100}, 1, 0, ""},
      {"hero-media-left", {.mediaTreatment = "bleed"}, "media", {0, 0, 49, 100}, 1, 0, ""},
      {"media-left", {.mediaTreatment = "bleed"}, "media", {0, 30, 48, 56}, 1, 0, ""},
      {"media-right", {.mediaTreatment = "bleed"}, "media", {52, 30, 48, 56}, 1, 0, ""},
      {"media-pair", {.mediaTreatment = "bleed"}, "media", {0, 24, 100, 64}, 2, 0, ""},
      {"big-number", {.mediaTreatment = "bleed"}, "media", {9, 28, 82, 38}, 1, 0, ""},
      {"big-number", {.mediaTreatment = "framed"}, "media", {10.1, 29.1, 79.8, 35.8}, 1, 0, ""},
      {"cover", {.focalPoint = "text", .balance = "center"}, "title", {9, 38, 78, 22}, 1, 79, "center"},
      {"cover", {.balance = "center"}, "subtitle", {9, 63, 68, 9}, 1, 26, "center"},
      {"statement", {.balance = "center"}, "body", {11, 33, 78, 34}, 1, 54, "center"},
      {"title-body", {.archetype = "anything"}, "body", {9, 33, 74, 50}, 3, 26, "left"},
  };
  for (const auto& c : cases) {
    // Rows share the assertions below, so the trace tells which template and role failed.
    SCOPED_TRACE(std::string(c.id) + " " + c.role);
    for (int pass = 0; pass < 2; ++pass) {  // resolving never changes the table
      auto t = ResolveSlideTemplate(c.id, c.c);
      ASSERT_TRUE(t);
      const SlideSlot& s = SlotOf(*t, c.role);
      // Sums such as 9 + 1.1 are not exact in binary, hence the tolerance.
      EXPECT_NEAR(s.frame.x, c.frame.x, 1e-9);
      EXPECT_NEAR(s.frame.y, c.frame.y, 1e-9);
      EXPECT_NEAR(s.frame.width, c.frame.width, 1e-9);
      EXPECT_NEAR(*s.frame.height, *c.frame.height, 1e-9);
      EXPECT_EQ(s.maxBlocks, c.maxBlocks);
      EXPECT_EQ(s.fontSize, c.fontSize);
      EXPECT_EQ(s.align, c.align);
    }
  }
  // Reads the table directly after the compact row raised its copy of this height to 51.2.
  EXPECT_EQ(*SlideTemplates()[3].slots[1].frame.height, 50);
}

TEST(ResolveSlideTemplateVisual, EmphasisColours) {
  const PresentationTheme& light = DefaultPresentationTheme();
  auto cover = ResolveSlideTemplateVisual("cover", light);
  // The background is dereferenced next, so a missing one must end the test here.
  ASSERT_TRUE(cover.background);
  EXPECT_EQ(*cover.background, (SlideBackground{"gradient", "", "#312e81", "#6366f1", 135.0, "", ""}));
  EXPECT_EQ(cover.theme.background, *cover.background);
  EXPECT_EQ(cover.theme.titleColor, "#ffffff");
  EXPECT_EQ(cover.theme.bodyColor, "#e0e7ff");
  // Equal to the body colour, since that is applied to the accent after the title colour.
  EXPECT_EQ(cover.theme.accent, "#e0e7ff");
  EXPECT_EQ(light.titleColor, "#0f172a") << "the table is not changed";

  PresentationTheme titleOnly = light;
  titleOnly.emphasisBodyColor.clear();
  // With no emphasis body colour, the accent keeps the value taken from the title colour.
  EXPECT_EQ(ResolveSlideTemplateVisual("quote", titleOnly).theme.accent, "#ffffff");

  // An ordinary template and an unknown id give the same result: the theme as passed in.
  for (const char* id : {"title-body", "unknown"}) {
    auto v = ResolveSlideTemplateVisual(id, light);
    EXPECT_EQ(v.theme, light);
    EXPECT_FALSE(v.background);
  }
  // An emphasis template still leaves the theme alone when the theme's emphasis background has no
  // kind.
  PresentationTheme plain = light;
  plain.emphasisBackground = {};
  auto v = ResolveSlideTemplateVisual("statement", plain);
  EXPECT_EQ(v.theme, plain);
  EXPECT_FALSE(v.background);
}

}  // namespace
}  // namespace nuvra::workdoc
