/*
 * Checks PlaceSlideContent through its result: the frames, order, z-index and attributes of the
 * placed blocks. Text and Texts build the input blocks, and ExpectFrame compares a rectangle. The
 * expected positions, sizes, colours and fonts are literals that come from the templates and
 * themes, so changing those means changing the numbers here too.
 */
#include "nuvra-shared/workdoc/placement.h"

#include <gtest/gtest.h>

#include <array>

namespace nuvra::workdoc {
namespace {

Block Text(std::string id, std::string type = "paragraph") {
  Block b;
  b.id = std::move(id);
  b.type = std::move(type);
  b.content = {TextRun{"texto", {}, std::nullopt}};
  return b;
}

// Ids count from 1, so the last of eight blocks with prefix "p" is "p8".
std::vector<Block> Texts(int n, const std::string& prefix, const std::string& type = "paragraph") {
  std::vector<Block> out;
  for (int i = 0; i < n; ++i) out.push_back(Text(prefix + std::to_string(i + 1), type));
  return out;
}

// Compares with a small tolerance because the frames come from floating-point divisions. The
// ASSERT leaves this helper before a missing height would be dereferenced; the calling test goes
// on.
void ExpectFrame(const BlockFrame& f, double x, double y, double w, double h) {
  EXPECT_NEAR(f.x, x, 1e-9);
  EXPECT_NEAR(f.y, y, 1e-9);
  EXPECT_NEAR(f.width, w, 1e-9);
  ASSERT_TRUE(f.height);
  EXPECT_NEAR(*f.height, h, 1e-9);
}

// Slide 0 is raised to 1, and the unset fontScale of 0 counts as 1, so the font size is the slot's
// own 46.
TEST(PlaceSlideContent, TitleIsFramedAndStyled) {
  SlideContent c{.templateId = "title-body", .title = {Text("t")}};
  auto placed = PlaceSlideContent(0, c);
  ASSERT_EQ(placed.size(), 1u);
  const auto& p = placed[0];
  EXPECT_EQ(p.id, "t");
  EXPECT_EQ(p.slideIndex, 1);
  ExpectFrame(*p.frame, 9, 13, 78, 13);
  EXPECT_EQ(p.frame->zIndex, 10);
  const BlockAttrs& a = *p.block.attrs;
  EXPECT_EQ(a.fontSize, "46px");
  EXPECT_EQ(a.color, "#0f172a");
  EXPECT_EQ(a.fontFamily, "Aptos Display");
  EXPECT_EQ(a.lineHeight, "1.08");
  EXPECT_EQ(a.textAlign, "left");
  EXPECT_EQ(a.styleRole, "slide-title");
}

TEST(PlaceSlideContent, BodyDistribution) {
  struct Case {
    const char* name;
    const char* templateId;
    std::vector<Block> body;
    // Expected x, y, width and height for each placed block; an empty list means nothing is
    // placed.
    std::vector<std::array<double, 4>> frames;
  } cases[] = {
      {"one paragraph fills the slot", "title-body", Texts(1, "p"), {{9, 33, 74, 50}}},
      {"one list item takes a row", "title-body", Texts(1, "l", "listItem"), {{9, 33, 74, 44.0 / 3}}},
      {"two paragraphs", "title-body", Texts(2, "p"), {{9, 33, 74, 44.0 / 3}, {9, 33 + 44.0 / 3 + 3, 74, 44.0 / 3}}},
      {"three-points grid", "three-points", Texts(3, "p"),
       {{7, 37, (86 - 2 * 3.01) / 3, 43},
        {7 + (86 - 2 * 3.01) / 3 + 3.01, 37, (86 - 2 * 3.01) / 3, 43},
        {7 + 2 * ((86 - 2 * 3.01) / 3 + 3.01), 37, (86 - 2 * 3.01) / 3, 43}}},
      {"two in the grid make two columns", "three-points", Texts(2, "p"),
       {{7, 37, (86 - 3.01) / 2, 43}, {7 + (86 - 3.01) / 2 + 3.01, 37, (86 - 3.01) / 2, 43}}},
      {"unknown template uses title-bullets", "no-such", Texts(1, "l", "listItem"),
       {{9, 33, 74, (52 - 0.12 * 52) / 6}}},
      {"cover has no body slot", "cover", Texts(2, "p"), {}},
  };
  // The body slot of "title-body" is 50 high with three rows: gaps of 0.12 * 50 / 2 = 3 leave 44 /
  // 3 for each row. In the grid the column gap is 0.035 * 86 = 3.01.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto placed = PlaceSlideContent(2, SlideContent{.templateId = c.templateId, .body = c.body});
    // Stops the test on a wrong count, because the loop below indexes both lists together.
    ASSERT_EQ(placed.size(), c.frames.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      ExpectFrame(*placed[i].frame, c.frames[i][0], c.frames[i][1], c.frames[i][2], c.frames[i][3]);
      EXPECT_EQ(placed[i].slideIndex, 2);
    }
  }
}

// Covers the cut at a slot's capacity and the z counter that runs on from role to role.
TEST(PlaceSlideContent, CapacityAndZOrder) {
  auto bullets = PlaceSlideContent(1, SlideContent{.templateId = "title-bullets", .body = Texts(8, "p")});
  ASSERT_EQ(bullets.size(), 6u);
  EXPECT_EQ(bullets.back().id, "p6");
  // The sixth and last row starts at about 77.37 and is about 7.63 high, so it ends at 85, the
  // bottom of the slot (33 + 52).
  ExpectFrame(*bullets[5].frame, 9, 33 + 5 * ((52 - 0.12 * 52) / 6 + 0.12 * 52 / 5), 74, (52 - 0.12 * 52) / 6);

  Block image;
  image.id = "img";
  image.type = "image";
  image.image = ImageBlock{};
  SlideContent c{.templateId = "hero-media-right",
                 .eyebrow = {Text("e")},
                 .title = {Text("t")},
                 .subtitle = {Text("s")},
                 .media = {image}};
  auto placed = PlaceSlideContent(1, c);
  ASSERT_EQ(placed.size(), 4u);
  std::vector<std::string> ids;
  for (const auto& p : placed) ids.push_back(p.id + ":" + std::to_string(*p.frame->zIndex));
  // Media is placed after the subtitle, whatever the order of the fields in SlideContent.
  EXPECT_EQ(ids, (std::vector<std::string>{"e:10", "t:11", "s:12", "img:13"}));
  EXPECT_EQ(placed[3].block, image) << "images keep their attributes";
  EXPECT_EQ(placed[0].block.attrs->color, "#6366f1");
  EXPECT_EQ(placed[0].block.attrs->fontFamily, "Aptos");
}

// The eyebrow takes the slot's role, not its own, as its style role. Each role is laid out
// separately, so the eyebrow and the first paragraph both start at the top row, y 33.
TEST(PlaceSlideContent, EyebrowWithoutItsSlotGoesToBody) {
  auto placed = PlaceSlideContent(1, SlideContent{.templateId = "title-body", .eyebrow = {Text("e")},
                                                  .body = Texts(2, "p")});
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].id, "e");
  EXPECT_EQ(placed[0].block.attrs->styleRole, "slide-body");
  EXPECT_EQ(placed[0].frame->y, 33);
  EXPECT_EQ(placed[1].frame->y, 33);
}

// A slot size of 64 becomes 80 at scale 1.25, while at 0.5 both sizes fall below their minimum and
// are raised to 35 and 16. Scales of 0 and below act as 1.
TEST(PlaceSlideContent, FontScaleFloorsAndExistingAttrs) {
  struct Case {
    double scale;
    const char* title;
    // Holds the expected size of the subtitle block, which is the second one placed.
    const char* body;
  } cases[] = {{0.5, "35px", "16px"}, {1.25, "80px", "30px"}, {0, "64px", "24px"}, {-2, "64px", "24px"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    auto placed = PlaceSlideContent(
        1, SlideContent{.templateId = "title-only", .title = {Text("t")}, .subtitle = {Text("s")}, .fontScale = c.scale});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].block.attrs->fontSize, c.title);
    EXPECT_EQ(placed[1].block.attrs->fontSize, c.body);
  }
  auto hero = PlaceSlideContent(1, SlideContent{.templateId = "title-body", .title = {Text("t")}, .fontScale = 1.25});
  // 46 * 1.25 is 57.5, which rounds up to 58.
  EXPECT_EQ(hero[0].block.attrs->fontSize, "58px");

  Block styled = Text("t");
  styled.attrs.edit().color = "#123456";
  // Below the 35 pixel minimum for titles on purpose: the minimum applies only to sizes taken from
  // the slot.
  styled.attrs.edit().fontSize = "12px";
  styled.attrs.edit().styleRole = "mine";
  PresentationTheme theme = PresetThemes()[1];
  auto placed = PlaceSlideContent(1, SlideContent{.templateId = "title-body", .title = {styled}, .theme = theme});
  EXPECT_EQ(placed[0].block.attrs->color, "#123456");
  EXPECT_EQ(placed[0].block.attrs->fontSize, "12px");
  EXPECT_EQ(placed[0].block.attrs->styleRole, "mine");
  // The font was left empty on the block, so it is still filled in beside the attributes that were
  // kept.
  EXPECT_EQ(placed[0].block.attrs->fontFamily, "Aptos Display");
}

// The "bleed" treatment has to reach ResolveSlideTemplate, which then gives a media frame that
// touches the slide's left, top and right edges.
TEST(PlaceSlideContent, CompositionReachesTheTemplate) {
  SlideContent c{.templateId = "media-top", .media = {Text("m", "table")}};
  c.composition = SlideComposition{.mediaTreatment = "bleed"};
  auto placed = PlaceSlideContent(1, c);
  ASSERT_EQ(placed.size(), 1u);
  ExpectFrame(*placed[0].frame, 0, 0, 100, 65);
}

}  // namespace
}  // namespace nuvra::workdoc
