/*
 * Checks slide previews from the bottom up: colour, font size and frame arithmetic first, then
 * text and shapes drawn on a white raster, then whole slides and contact sheets. Small builders
 * make briefs, slides and blocks, and the drawing tests judge the result by sampling single pixels
 * or counting colours inside an area. Tests of the PNG entry points decode the data URL back into
 * a raster before looking at it. The expected numbers are fixed pixel positions, so a change to
 * margins, rounding or the font shows up here.
 */
#include "internal/ai/deck/preview.h"

#include <png.h>

#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "internal/ai/deck/slide_plan.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/placement.h"

namespace nuvra::ai::deck {
namespace {

using domain::PlannedComponent;
using domain::PlannedSlide;
using workdoc::Block;

constexpr PreviewColor kWhite{255, 255, 255, 255};

// Normalises the brief because the render functions expect that form; an empty theme leaves the
// choice to the defaults.
domain::DeckBrief PreviewBrief(std::string theme = {}) {
  domain::DeckBrief b;
  b.themeId = std::move(theme);
  return b.Normalize();
}

// The accented title sends non-ASCII UTF-8 through the drawing path. Components get an id and
// nothing else, which is enough for a labelled box.
PlannedSlide PreviewSlide(std::string templateId, std::vector<std::string> bullets = {},
                   std::vector<std::string> components = {}) {
  PlannedSlide s;
  s.id = "s1";
  s.templateId = std::move(templateId);
  s.title = "El piloto duplica la adopción";
  s.bullets.items = std::move(bullets);
  for (auto& c : components) s.components.push_back(PlannedComponent{std::move(c), {}, {}});
  return s;
}

// Empty text adds no run at all, so the block has empty content; the lone bullet case below
// depends on that.
Block PreviewTextBlock(std::string type, std::string text) {
  Block b;
  b.id = "b";
  b.type = std::move(type);
  if (!text.empty()) b.content.push_back(workdoc::TextRun{std::move(text), {}});
  return b;
}

// Decodes a PNG data URL into a raster.
PreviewRaster DecodeRaster(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_TRUE(text::HasPrefix(url, prefix));
  auto bytes = base64::Decode(std::string_view(url).substr(prefix.size()));
  EXPECT_TRUE(bytes);
  // The EXPECT above records a failure but carries on, and ASSERT cannot be used in a function
  // that returns a value. Without this return the next lines would dereference a failed result.
  if (!bytes) return {};
  png_image image{};
  // libpng's simplified reader needs the version set before the read begins. The output format is
  // chosen between begin and finish, once the header has supplied the size.
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes->data(), bytes->size()));
  image.format = PNG_FORMAT_RGBA;
  PreviewRaster out(static_cast<int>(image.width), static_cast<int>(image.height));
  // A row stride of 0 means tightly packed rows, which matches the raster's width * height * 4
  // bytes. No background colour is needed because the alpha channel is kept.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr));
  png_image_free(&image);
  return out;
}

// Matches all four channels exactly, so the blended pixels along the edge of a glyph do not count
// as the text colour. The far edges of the area are exclusive.
int CountColor(const PreviewRaster& r, PreviewRectangle area, PreviewColor c) {
  int n = 0;
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) n += r.At(x, y) == c;
  return n;
}

// Area size minus exact matches, so even a faint antialiased pixel counts as drawn. The corners
// must be in order for the product to be the true area.
int CountNot(const PreviewRaster& r, PreviewRectangle area, PreviewColor c) {
  return (area.x1 - area.x0) * (area.y1 - area.y0) - CountColor(r, area, c);
}

// A new raster is zeroed, meaning transparent black; without the fill, untouched pixels would not
// compare equal to kWhite.
PreviewRaster Blank(int w, int h) {
  PreviewRaster r(w, h);
  fillRect(r, {0, 0, w, h}, kWhite);
  return r;
}

TEST(PreviewColors, Table) {
  const PreviewColor fb{1, 2, 3, 255};
  struct Case {
    const char* in;
    PreviewColor want;
  };
  // Surrounding spaces, either letter case and a missing '#' are accepted. Three or seven digits,
  // a second '#' or a non-hex letter give the fallback.
  for (const Case& c : std::vector<Case>{{" #0F172A ", {15, 23, 42, 255}},
                                          {"0f172a", {15, 23, 42, 255}},
                                          {"#fff", fb},
                                          {"rgb(1,2,3)", fb},
                                          {"", fb},
                                          {"##0f172a", fb},
                                          {"#0f172g", fb},
                                          {"#0f172a0", fb}})
    EXPECT_EQ(previewColor(c.in, fb), c.want) << c.in;
}

TEST(PreviewFontSizes, Table) {
  struct Case {
    int width;
    const char* size;
    int want;
  };
  // Sizes are given for a 1280-pixel-wide slide and scaled to the raster: 42px at 640 is 21, and
  // 41px is 20.5, rounded up to 21. Results stay within 9 and 40, so 10px gives 9 rather than 5,
  // and 120px at full width gives 40. Text that is not a usable number, "nan" included, gives 10
  // at this width.
  for (const Case& c : std::vector<Case>{{640, "42px", 21},
                                          {640, "10px", 9},
                                          {640, "", 10},
                                          {640, "huge", 10},
                                          {640, " 42 ", 21},
                                          {640, "nan", 10},
                                          {320, "76px", 19},
                                          {1280, "120px", 40},
                                          {640, "41px", 21},
                                          {640, "-3px", 9}}) {
    Block b;
    b.attrs.edit().fontSize = c.size;
    EXPECT_EQ(previewFontSize(c.width, b), c.want) << c.width << " " << c.size;
  }
}

TEST(PreviewRects, Table) {
  struct Case {
    workdoc::BlockFrame frame;
    PreviewRectangle want;
  };
  // Frames are percentages of the raster. In the first case x is 9% of 640 = 57.6, rounded to 58,
  // and the right edge is 87% = 556.8, rounded to 557; with no height the box runs to the bottom
  // of the raster.
  for (const Case& c : std::vector<Case>{
           {{9, 38, 78, std::nullopt}, {58, 137, 557, 360}},
           {{0, 0, 100, 100}, {0, 0, 640, 360}},
           {{90, 90, 20, 20}, {576, 324, 640, 360}},        // clipped to the raster
           {{50, 50, -10, -10}, {256, 144, 320, 180}},      // corners put in order
           {{-10, -10, 5, 5}, {0, 0, 0, 0}},                // fully outside: empty
       }) {
    PreviewRectangle got = previewRect(c.frame, 640, 360);
    EXPECT_EQ(got, c.want) << c.frame.x << "," << c.frame.y;
  }
  EXPECT_TRUE(previewRect({-10, -10, 5, 5}, 640, 360).Empty());
}

TEST(PreviewText, LineHeightsAndLineCaps) {
  // The expected values fit 1.28 times the font size with the fraction dropped: 9 gives 11.52, so
  // 11, and 40 gives 51.2, so 51.
  EXPECT_EQ(previewLineHeight(10), 12);
  EXPECT_EQ(previewLineHeight(21), 26);
  EXPECT_EQ(previewLineHeight(9), 11);
  EXPECT_EQ(previewLineHeight(40), 51);

  workdoc::PresentationTheme theme;
  theme.bodyColor = "#000000";
  Block b = PreviewTextBlock("paragraph", "mmmm mmmm mmmm mmmm mmmm mmmm");
  b.attrs.edit().fontSize = "40px";  // 20 px on a 640-pixel raster, line height 25
  // A 20-pixel-high box holds one line: nothing is drawn where the second would be.
  PreviewRaster one = Blank(640, 360);
  drawPreviewText(one, {0, 0, 200, 20}, b, theme);
  EXPECT_GT(CountNot(one, {0, 0, 200, 21}, kWhite), 0);
  // A second line would have its baseline at 20 + 25 = 45, with its letters inside this area. The
  // letter m has no descender, so the first line leaves these rows white.
  EXPECT_EQ(CountNot(one, {0, 27, 640, 360}, kWhite), 0);
  // A taller box wraps onto further lines, one line height apart.
  PreviewRaster many = Blank(640, 360);
  drawPreviewText(many, {0, 0, 200, 200}, b, theme);
  // The second and third baselines fall at 45 and 70, so these two bands each hold the lower part
  // of one line.
  EXPECT_GT(CountNot(many, {0, 27, 200, 46}, kWhite), 0);
  EXPECT_GT(CountNot(many, {0, 52, 200, 71}, kWhite), 0);
}

TEST(PreviewText, ColoursByBlockThemeAndFallback) {
  Block b = PreviewTextBlock("heading", "HHHH IIII");
  // Becomes 32 pixels here, large enough for the strokes to have fully covered pixels that match
  // the wanted colour exactly.
  b.attrs.edit().fontSize = "64px";
  struct Case {
    const char* blockColor;
    const char* bodyColor;
    PreviewColor want;
  };
  // The block's own colour wins, then the theme's body colour, then the constant. An unreadable
  // block colour such as "bogus" counts as absent and moves on to the theme.
  for (const Case& c : std::vector<Case>{{"#ff0000", "#00ff00", {255, 0, 0, 255}},
                                          {"", "#00ff00", {0, 255, 0, 255}},
                                          {"bogus", "#00ff00", {0, 255, 0, 255}},
                                          {"", "", kPreviewTextFallback}}) {
    b.attrs.edit().color = c.blockColor;
    workdoc::PresentationTheme theme;
    theme.bodyColor = c.bodyColor;
    PreviewRaster r = Blank(640, 360);
    drawPreviewText(r, {10, 10, 600, 200}, b, theme);
    EXPECT_GT(CountColor(r, {0, 0, 640, 360}, c.want), 20) << c.blockColor << "/" << c.bodyColor;
  }
}

TEST(PreviewText, BaselineStartAndCentering) {
  workdoc::PresentationTheme theme;
  theme.bodyColor = "#000000";
  Block b = PreviewTextBlock("paragraph", "HHH");
  b.attrs.edit().fontSize = "60px";  // 30 px at width 640
  PreviewRaster left = Blank(640, 360);
  drawPreviewText(left, {100, 50, 500, 200}, b, theme);
  // The bounds start outside the raster, so the first inked pixel replaces them; if nothing were
  // drawn, the checks below would fail.
  int minX = 640, maxY = -1, minY = 360;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if (!(left.At(x, y) == kWhite)) {
        minX = std::min(minX, x);
        maxY = std::max(maxY, y);
        minY = std::min(minY, y);
      }
  // "H" sits on the baseline y0 + size and starts near x0 + 2.
  EXPECT_EQ(maxY, 50 + 30 - 1);
  EXPECT_NEAR(minX, 102, 3);
  EXPECT_NEAR(minY, 58, 2);

  b.attrs.edit().textAlign = "center";
  // Must be the same weight and size that drawPreviewText picks for this paragraph, or the
  // measured width would not describe the drawn line.
  auto face = previewFontFace(false, 30);
  ASSERT_TRUE(face);
  const int width = face->Measure("HHH");
  PreviewRaster centered = Blank(640, 360);
  drawPreviewText(centered, {100, 50, 500, 200}, b, theme);
  int cMin = 640, cMax = -1;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if (!(centered.At(x, y) == kWhite)) {
        cMin = std::min(cMin, x);
        cMax = std::max(cMax, x);
      }
  // Half of the unused width goes on the left, so the ink is centred on 100 + 400 / 2 = 300. The
  // tolerance absorbs the blank space at the sides of the glyphs.
  EXPECT_NEAR(cMin, 100 + (400 - width) / 2, 3);
  EXPECT_NEAR((cMin + cMax) / 2.0, 300, 3);
}

TEST(PreviewText, BlockTextAndWrapping) {
  EXPECT_EQ(blockTextForPreview(PreviewTextBlock("listItem", "")), "\u2022");
  Block item = PreviewTextBlock("listItem", " uno");
  item.content.push_back(workdoc::TextRun{"dos  ", {}});
  // Runs are joined without a separator and the result is trimmed at both ends, so " uno" and "dos
  // " become "unodos" after the bullet and its two spaces.
  EXPECT_EQ(blockTextForPreview(item), "\u2022  unodos");
  EXPECT_EQ(blockTextForPreview(PreviewTextBlock("paragraph", "  hola \n")), "hola");

  auto face = previewFontFace(false, 12);
  ASSERT_TRUE(face);
  // Text made of whitespace yields no lines rather than one empty line, and inner runs of spaces
  // collapse to one.
  EXPECT_TRUE(wrapPreviewText(" \n\t ", *face, 100).empty());
  EXPECT_EQ(wrapPreviewText("a b  c", *face, 1000), std::vector<std::string>{"a b c"});
  const std::string longWord = "Supercalifragilístico";
  // A word wider than the box is not split; it takes a line of its own and overflows.
  EXPECT_EQ(wrapPreviewText("x " + longWord + " y", *face, face->Measure("x y")),
            (std::vector<std::string>{"x", longWord, "y"}));
  // Exactly fitting text stays on the line; one pixel less breaks it.
  const int fit = face->Measure("ab cd");
  EXPECT_EQ(wrapPreviewText("ab cd", *face, fit).size(), 1u);
  EXPECT_EQ(wrapPreviewText("ab cd", *face, fit - 1).size(), 2u);
  // A pixel size of zero is an error, not an empty face.
  EXPECT_FALSE(previewFontFace(true, 0));
}

TEST(PreviewShapes, StrokeRect) {
  const PreviewColor red{255, 0, 0, 255};
  PreviewRaster r = Blank(50, 50);
  strokeRect(r, {10, 10, 30, 40}, red, 2);
  // The border lies inside the rectangle: 20 by 30 outside minus 16 by 26 inside leaves 184 red
  // pixels.
  EXPECT_EQ(CountColor(r, {0, 0, 50, 50}, red), 20 * 30 - 16 * 26);
  EXPECT_EQ(r.At(10, 10), red);
  EXPECT_EQ(r.At(11, 39), red);
  EXPECT_EQ(r.At(29, 25), red);
  EXPECT_EQ(r.At(12, 12), kWhite);
  // These two points sit just outside the left edge and on the exclusive right edge.
  EXPECT_EQ(r.At(9, 10), kWhite);
  EXPECT_EQ(r.At(30, 10), kWhite);

  PreviewRaster none = Blank(50, 50);
  // A zero border width and a rectangle without width both draw nothing.
  strokeRect(none, {10, 10, 30, 40}, red, 0);
  strokeRect(none, {10, 10, 10, 40}, red, 2);
  EXPECT_EQ(CountColor(none, {0, 0, 50, 50}, red), 0);

  PreviewRaster thick = Blank(50, 50);
  // A border thicker than the box fills it and does not spill over: 6 * 6 = 36 pixels.
  strokeRect(thick, {0, 0, 6, 6}, red, 10);
  EXPECT_EQ(CountColor(thick, {0, 0, 50, 50}, red), 36);
}

TEST(PreviewShapes, VisualPlaceholders) {
  Block table;
  table.type = "table";
  Block slot;
  slot.type = "component";
  slot.componentId = "image-slot";
  Block image;
  image.type = "image";
  EXPECT_EQ(previewVisualLabel(table), "TABLA");
  EXPECT_EQ(previewVisualLabel(slot), "IMAGE-SLOT");
  EXPECT_EQ(previewVisualLabel(image), "IMAGEN");

  workdoc::PresentationTheme theme;
  theme.surfaceColor = "#102030";
  theme.accent = "#a0b0c0";
  const PreviewColor surface{16, 32, 48, 255}, accent{160, 176, 192, 255};
  PreviewRaster r = Blank(640, 360);
  drawPreviewVisual(r, {100, 100, 300, 250}, slot, theme);
  // The accent border is two pixels wide: 100 and 101 belong to it, 102 is already surface, and
  // 298 is the first column of the right border.
  EXPECT_EQ(r.At(100, 100), accent);
  EXPECT_EQ(r.At(101, 200), accent);
  EXPECT_EQ(r.At(298, 249), accent);
  EXPECT_EQ(r.At(102, 102), surface);
  EXPECT_EQ(r.At(290, 240), surface);
  EXPECT_EQ(r.At(99, 99), kWhite);
  // The label sits at x0 + 10 with its baseline at y0 + 22.
  EXPECT_GT(CountNot(r, {110, 110, 200, 122}, surface), 20);
  // Starts just below the label's baseline and stays inside the border, so it proves that nothing
  // but the label is drawn on the surface.
  EXPECT_EQ(CountNot(r, {102, 124, 298, 248}, surface), 0);

  PreviewRaster fallback = Blank(640, 360);
  // A default-constructed theme supplies no usable colours, so both constants appear.
  drawPreviewVisual(fallback, {100, 100, 300, 250}, table, workdoc::PresentationTheme{});
  EXPECT_EQ(fallback.At(100, 100), kPreviewAccentFallback);
  EXPECT_EQ(fallback.At(290, 240), kPreviewSurfaceFallback);
}

// The fallback is fully transparent, so a theme colour that cannot be parsed fails the comparison
// with an opaque pixel instead of passing unnoticed.
PreviewColor Hex(std::string_view s) { return previewColor(s, {0, 0, 0, 0}); }

TEST(SlidePreview, BackgroundsByThemeAndTemplate) {
  const auto& themes = workdoc::PresetThemes();
  struct Case {
    const char* templateId;
    const char* themeId;
    PreviewColor want;
  };
  // An unknown template gets the plain background and an unknown theme gets the first preset. The
  // cover shows the gradient's start colour at both opposite corners, so the preview paints it
  // flat.
  for (const Case& c : std::vector<Case>{
           {"title-bullets", "", Hex(themes[0].background.color)},
           {"no-such-template", "", Hex(themes[0].background.color)},
           {"cover", "", Hex(themes[0].emphasisBackground.from)},
           {"title-bullets", "midnight", Hex("#0f172a")},
           {"title-bullets", "unknown-theme", Hex(themes[0].background.color)},
       }) {
    auto r = renderSlidePreviewImage(320, 180, PreviewSlide(c.templateId, {"Una idea"}), PreviewBrief(c.themeId));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->At(0, 0), c.want) << c.templateId << " " << c.themeId;
    EXPECT_EQ(r->At(319, 179), c.want) << c.templateId << " " << c.themeId;
  }
  // The compiler moves a cover with a chart to another template; the emphasis background stays.
  auto moved = renderSlidePreviewImage(320, 180, PreviewSlide("cover", {}, {"chart"}), PreviewBrief());
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->At(0, 0), Hex(themes[0].emphasisBackground.from));
}

TEST(SlidePreview, MediaBoxLandsInItsPlacedFrame) {
  PlannedSlide s = PreviewSlide("media-right", {"Una idea con su porqué"}, {"image-slot"});
  auto r = renderSlidePreviewImage(640, 360, s, PreviewBrief());
  ASSERT_TRUE(r);
  int n = 0;
  // Repeats the renderer's path to learn where the box should land. The callback makes ids
  // distinct by adding a running number to the role.
  auto content = slideContentFromPlan(1, [&n](std::string_view role) { return std::string(role) + std::to_string(++n); },
                                      s, PreviewBrief())
                     .content;
  // Placement has to run with the default theme and a font scale of 1 to give the frame used in
  // the rendered preview.
  content.theme = workdoc::DefaultPresentationTheme();
  content.fontScale = 1;
  std::optional<PreviewRectangle> media;
  for (const auto& placed : workdoc::PlaceSlideContent(1, content))
    if (placed.block.type == "component") media = previewRect(*placed.frame, 640, 360);
  ASSERT_TRUE(media);
  const auto& theme = workdoc::DefaultPresentationTheme();
  EXPECT_EQ(r->At(media->x0, media->y0), Hex(theme.accent));
  EXPECT_EQ(r->At(media->x1 - 1, media->y1 - 1), Hex(theme.accent));
  // Five pixels in from the far corner is past the two-pixel border and far from the label at the
  // top left.
  EXPECT_EQ(r->At(media->x1 - 5, media->y1 - 5), Hex(theme.surfaceColor));
}

TEST(SlidePreview, Errors) {
  for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-1, 10}}) {
    auto r = renderSlidePreviewImage(w, h, PreviewSlide("title-bullets"), PreviewBrief());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "preview dimensions must be positive");
  }
  PreviewRaster broken(4, 4);
  // A 4 by 4 raster needs 64 bytes; with 3, encoding has to fail instead of reading past the
  // buffer.
  broken.pixels.resize(3);
  EXPECT_FALSE(previewDataURL(broken));
  auto sheet = renderDeckContactSheet({}, PreviewBrief());
  ASSERT_FALSE(sheet);
  EXPECT_EQ(sheet.error().Message(), "cannot render an empty deck");
}

TEST(SlidePreview, CandidatePreviewIsA640By360Png) {
  auto url = renderCandidatePreview(PreviewSlide("title-bullets", {"Una idea"}), PreviewBrief());
  ASSERT_TRUE(url);
  PreviewRaster r = DecodeRaster(*url);
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 360);
  // The default theme's background is white, which is what lets the count below treat non-white
  // pixels as text.
  EXPECT_EQ(r.At(0, 0), kWhite);
  EXPECT_GT(CountNot(r, {0, 0, 640, 360}, kWhite), 100);  // some text was drawn
}

TEST(ContactSheet, SizesAndTileOrigins) {
  const PreviewColor sheetBg = kContactSheetBackground;
  const auto& theme = workdoc::PresetThemes()[0];
  const PreviewColor plain = Hex(theme.background.color), emphasis = Hex(theme.emphasisBackground.from);
  // Emphasis, plain, emphasis: neighbouring tiles differ in colour, so tiles placed in the wrong
  // order would be noticed.
  std::vector<PlannedSlide> deck = {PreviewSlide("cover"), PreviewSlide("title-bullets", {"a"}), PreviewSlide("section")};
  auto url = renderDeckContactSheet(deck, PreviewBrief());
  ASSERT_TRUE(url);
  PreviewRaster r = DecodeRaster(*url);
  // Width is 12 + 320 + 12 + 320 + 12 = 676. Two rows give a height of 12 + 180 + 12 + 180 + 12 =
  // 396.
  ASSERT_EQ(r.width, 676);
  ASSERT_EQ(r.height, 396);
  struct Sample {
    int x, y;
    PreviewColor want;
  };
  // Samples come in pairs on both sides of a tile edge, such as 11 and 12 or 331 and 332. Tiles
  // start at (12, 12), (344, 12) and (12, 204); the unused fourth cell at (344, 204) keeps the
  // sheet colour.
  for (const Sample& s : std::vector<Sample>{{11, 11, sheetBg},      {12, 12, emphasis}, {331, 191, emphasis},
                                             {332, 12, sheetBg},     {343, 12, sheetBg}, {344, 12, plain},
                                             {663, 191, plain},      {664, 12, sheetBg}, {12, 192, sheetBg},
                                             {12, 203, sheetBg},     {12, 204, emphasis}, {331, 383, emphasis},
                                             {344, 204, sheetBg},    {12, 384, sheetBg}, {675, 395, sheetBg}})
    EXPECT_EQ(r.At(s.x, s.y), s.want) << s.x << "," << s.y;

  auto single = renderDeckContactSheet({PreviewSlide("title-bullets")}, PreviewBrief());
  ASSERT_TRUE(single);
  PreviewRaster one = DecodeRaster(*single);
  EXPECT_EQ(one.width, 676);
  // One slide still gets the full sheet width, with a single row: 12 + 180 + 12 = 204.
  EXPECT_EQ(one.height, 204);
  EXPECT_EQ(one.At(344, 12), sheetBg);
}

TEST(SlidePreview, ConcurrentCallsDrawTheSame) {
  PlannedSlide s = PreviewSlide("media-right", {"Una idea con su porqué", "Otra más"}, {"chart"});
  auto expected = renderCandidatePreview(s, PreviewBrief());
  ASSERT_TRUE(expected);
  // Declared after the slide that the tasks capture by reference. A future from std::async waits
  // in its destructor, so even an early return from a failed ASSERT lets the tasks finish before
  // the slide is destroyed.
  std::vector<std::future<Result<std::string>>> runs;
  for (int i = 0; i < 8; ++i)
    runs.push_back(std::async(std::launch::async, [&s] { return renderCandidatePreview(s, PreviewBrief()); }));
  for (auto& f : runs) {
    auto got = f.get();
    ASSERT_TRUE(got);
    // Compares whole data URLs, so the PNG encoding must be repeatable as well as the drawing.
    EXPECT_EQ(*got, *expected);
  }
}

}  // namespace
}  // namespace nuvra::ai::deck
