/*
 * Draws simplified pictures of planned slides in memory and returns them as PNG data URLs, either
 * one slide at a time or as a two-column sheet of a whole deck. A slide is turned into placed
 * blocks whose percentage frames are mapped to pixels; text blocks are wrapped and drawn with
 * FreeType, while tables, images and components become labelled boxes. Blocks are painted straight
 * onto an RGBA raster over the theme background, so their order decides what ends up on top. The
 * finished raster is encoded by libpng and then in base64.
 */
#include "internal/ai/deck/preview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include "internal/ai/deck/preview_fonts.h"
#include "internal/ai/deck/slide_plan.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/placement.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::deck {
namespace {

// These are fixed pixel values, not scaled with the raster, so labels and borders keep the same
// size on small sheet tiles and on larger previews.
constexpr int kLabelSize = 12;
constexpr int kLabelInsetX = 10;
constexpr int kLabelBaseline = 22;
constexpr int kVisualBorder = 2;
constexpr int kTextInset = 2;

// Returns -1 for a character that is not a hex digit, which previewColor uses to reject the whole
// string.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Coverage runs from 0, which keeps dst, to 255, which gives src. Adding 127 rounds to nearest
// instead of down: dst 200, src 100 and coverage 64 give 44727 / 255, which is 175.
uint8_t blend(uint8_t dst, uint8_t src, unsigned coverage) {
  return static_cast<uint8_t>((src * coverage + dst * (255 - coverage) + 127) / 255);
}

// An unknown or empty theme id falls back to the first preset, so the preset list must not be
// empty. The result refers into that list and is not a copy.
const workdoc::PresentationTheme& themeFor(const domain::DeckBrief& brief) {
  for (const auto& t : workdoc::PresetThemes())
    if (t.id == brief.themeId) return t;
  return workdoc::PresetThemes().front();
}

PreviewColor backgroundColor(const workdoc::SlideBackground& bg) {
  PreviewColor c = previewColor(bg.color, kPreviewBackgroundFallback);
  // Gradients are flattened to their starting colour. If that colour does not parse, the plain
  // colour is used, and after that the constant fallback.
  if (bg.kind == "gradient") c = previewColor(bg.from, c);
  return c;
}

void copyTile(PreviewRaster& sheet, const PreviewRaster& tile, int left, int top) {
  for (int y = 0; y < tile.height; ++y) {
    const int sy = top + y;
    if (sy < 0 || sy >= sheet.height) continue;
    // Clips the row to the sheet and skips the same number of source pixels. With left = -5,
    // copying starts at sheet column 0 and tile column 5. Pixels are replaced, not blended.
    const int x0 = std::max(0, left), x1 = std::min(sheet.width, left + tile.width);
    if (x1 <= x0) continue;
    std::copy_n(&tile.pixels[(static_cast<size_t>(y) * tile.width + (x0 - left)) * 4], static_cast<size_t>(x1 - x0) * 4,
                &sheet.pixels[(static_cast<size_t>(sy) * sheet.width + x0) * 4]);
  }
}

}  // namespace

// Neither At nor Set checks bounds; callers must clip first, as fillRect does.
PreviewColor PreviewRaster::At(int x, int y) const {
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void PreviewRaster::Set(int x, int y, PreviewColor c) {
  uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

// Owns the FreeType handles. The face goes first because closing the library also destroys its
// faces and would leave the handle dangling. The null checks let a half-built state be destroyed
// when previewFontFace returns early.
struct PreviewFontFace::State {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Glyph advances in 1/64 pixel. They hold for one font at one size, which is fixed when the face
  // is created, so entries never need clearing.
  mutable std::unordered_map<char32_t, FT_Pos> advances;
  ~State() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

PreviewFontFace::PreviewFontFace(std::unique_ptr<State> state, int pixelSize)
    : state_(std::move(state)), pixelSize_(pixelSize) {}
// Defaulted here rather than in the class because unique_ptr needs the complete State type to
// delete it.
PreviewFontFace::PreviewFontFace(PreviewFontFace&&) noexcept = default;
PreviewFontFace::~PreviewFontFace() = default;

Result<PreviewFontFace> previewFontFace(bool bold, int pixelSize) {
  if (pixelSize <= 0) return Failf("preview font size must be positive");
  auto state = std::make_unique<PreviewFontFace::State>();
  if (FT_Error err = FT_Init_FreeType(&state->library); err != 0) return Failf("start font rasteriser: error {}", err);
  // FreeType reads from this buffer for as long as the face lives and makes no copy, so the font
  // bytes must outlive the face.
  std::string_view data = previewFontData(bold);
  if (FT_Error err = FT_New_Memory_Face(state->library, reinterpret_cast<const FT_Byte*>(data.data()),
                                        static_cast<FT_Long>(data.size()), 0, &state->face);
      err != 0) {
    // Ensures the State destructor does not try to release a face that was never opened.
    state->face = nullptr;
    return Failf("parse preview font: error {}", err);
  }
  // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 12 becomes 768 and yields 12-pixel
  // text. A width of 0 means the same as the height.
  if (FT_Error err = FT_Set_Char_Size(state->face, 0, static_cast<FT_F26Dot6>(pixelSize) * 64, 72, 72); err != 0)
    return Failf("size preview font: error {}", err);
  return PreviewFontFace(std::move(state), pixelSize);
}

// Adds up the advances of the decoded characters, without kerning, and rounds up to whole pixels:
// a total of 100 units gives 2. Wrapping and centring both depend on this matching how far Draw
// moves its pen.
int PreviewFontFace::Measure(std::string_view s) const {
  FT_Pos total = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t r = text::DecodeRune(s, i, &n);
    i += n;
    auto it = state_->advances.find(r);
    if (it == state_->advances.end()) {
      FT_Pos adv = 0;
      // A glyph that fails to load counts as zero width and is cached as such. Draw skips it
      // without moving the pen, so the two agree.
      if (FT_Load_Char(state_->face, r, FT_LOAD_DEFAULT) == 0) adv = state_->face->glyph->advance.x;
      it = state_->advances.emplace(r, adv).first;
    }
    total += it->second;
  }
  return static_cast<int>((total + 63) / 64);
}

void PreviewFontFace::Draw(PreviewRaster& raster, int x, int baseline, std::string_view s, PreviewColor color) const {
  // The pen keeps 1/64 pixel precision across the string, so rounding errors do not build up; it
  // is cut to a whole pixel only when a glyph is placed.
  FT_Pos pen = static_cast<FT_Pos>(x) * 64;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t r = text::DecodeRune(s, i, &n);
    i += n;
    if (FT_Load_Char(state_->face, r, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = state_->face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    const int left = static_cast<int>(pen >> 6) + g->bitmap_left;
    // FreeType measures bitmap_top upwards from the baseline, while raster rows grow downwards,
    // hence the subtraction.
    const int top = baseline - g->bitmap_top;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (unsigned row = 0; row < bm.rows; ++row) {
        const int py = top + static_cast<int>(row);
        if (py < 0 || py >= raster.height) continue;
        // Rows are pitch bytes apart, which can be more than the glyph's width because of padding.
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
          const int px = left + static_cast<int>(col);
          const unsigned coverage = src[col];
          // Clips to the raster pixel by pixel, so text that starts or ends outside it is cut
          // instead of writing past the buffer.
          if (px < 0 || px >= raster.width || coverage == 0) continue;
          uint8_t* p = &raster.pixels[(static_cast<size_t>(py) * raster.width + px) * 4];
          p[0] = blend(p[0], color.r, coverage);
          p[1] = blend(p[1], color.g, coverage);
          p[2] = blend(p[2], color.b, coverage);
          p[3] = blend(p[3], color.a, coverage);
        }
      }
    }
    pen += g->advance.x;
  }
}

// Accepts six hex digits with an optional leading '#' and surrounding spaces. "#1A2b3C" gives 26,
// 43, 60 and full opacity. Short forms such as "#abc" and names return the fallback.
PreviewColor previewColor(std::string_view s, PreviewColor fallback) {
  s = text::TrimSpace(s);
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 6) return fallback;
  int v[6];
  for (int i = 0; i < 6; ++i)
    if ((v[i] = hexDigit(s[i])) < 0) return fallback;
  return {static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
          static_cast<uint8_t>(v[4] * 16 + v[5]), 255};
}

PreviewRectangle previewRect(const workdoc::BlockFrame& frame, int width, int height) {
  // A frame without a height reaches down to the bottom of the slide.
  const double h = frame.height ? *frame.height : 100 - frame.y;
  auto at = [](double percent, int size) { return static_cast<int>(std::lround(percent * size / 100.0)); };
  // Rounds both edges rather than position and width, so neighbouring frames share an edge. At
  // width 640, a frame at x 10 with width 33 ends at 275, and one starting at 43 begins at 275.
  int x0 = at(frame.x, width), x1 = at(frame.x + frame.width, width);
  int y0 = at(frame.y, height), y1 = at(frame.y + h, height);
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  // A frame that lies wholly off the slide collapses to zero width or height, which the renderer
  // then skips as empty.
  return {std::clamp(x0, 0, width), std::clamp(y0, 0, height), std::clamp(x1, 0, width), std::clamp(y1, 0, height)};
}

// The right and bottom edges are exclusive. The rectangle is clipped here so that Set stays within
// the buffer.
void fillRect(PreviewRaster& raster, const PreviewRectangle& rect, PreviewColor color) {
  const int x0 = std::max(rect.x0, 0), x1 = std::min(rect.x1, raster.width);
  const int y0 = std::max(rect.y0, 0), y1 = std::min(rect.y1, raster.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) raster.Set(x, y, color);
}

// The border is drawn inside the rectangle. The min and max calls keep it there when the box is
// thinner than w: a box 1 pixel high with w = 2 is just filled.
void strokeRect(PreviewRaster& raster, const PreviewRectangle& r, PreviewColor color, int w) {
  if (r.Empty() || w <= 0) return;
  fillRect(raster, {r.x0, r.y0, r.x1, std::min(r.y1, r.y0 + w)}, color);
  fillRect(raster, {r.x0, std::max(r.y0, r.y1 - w), r.x1, r.y1}, color);
  fillRect(raster, {r.x0, r.y0, std::min(r.x1, r.x0 + w), r.y1}, color);
  fillRect(raster, {std::max(r.x0, r.x1 - w), r.y0, r.x1, r.y1}, color);
}

void drawPreviewVisual(PreviewRaster& raster, const PreviewRectangle& rect, const workdoc::Block& block,
                       const workdoc::PresentationTheme& theme) {
  const PreviewColor accent = previewColor(theme.accent, kPreviewAccentFallback);
  fillRect(raster, rect, previewColor(theme.surfaceColor, kPreviewSurfaceFallback));
  strokeRect(raster, rect, accent, kVisualBorder);
  auto face = previewFontFace(false, kLabelSize);
  // Without a font the box and its border remain, only unlabelled; a preview is not failed for the
  // sake of a label.
  if (!face) return;
  face->Draw(raster, rect.x0 + kLabelInsetX, rect.y0 + kLabelBaseline, previewVisualLabel(block), accent);
}

std::string previewVisualLabel(const workdoc::Block& block) {
  // A table is labelled by its type even if it has a component id. Other blocks show that id, or
  // "IMAGEN" when it is empty.
  std::string label = block.type == "table" ? "tabla" : block.componentId;
  if (label.empty()) label = "imagen";
  return text::ToUpper(label);
}

std::string blockTextForPreview(const workdoc::Block& block) {
  // A list item with no text still yields the bullet, so it is not treated as empty by
  // drawPreviewText.
  std::string s = block.type == "listItem" ? "\u2022 " : "";
  for (const auto& run : block.content) s += run.text;
  return std::string(text::TrimSpace(s));
}

// Scales a size meant for a 1280-pixel slide to the raster: "48px" at width 640 gives 24. The
// result is held between 9 and 40 so that it stays readable on small tiles and bounded on large
// ones. block.attrs must be set.
int previewFontSize(int rasterWidth, const workdoc::Block& block) {
  std::string_view v = text::TrimSpace(block.attrs->fontSize);
  if (text::HasSuffix(v, "px")) v.remove_suffix(2);
  double size = 20;
  double parsed = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
  // The whole string must be a number, so "2em" falls back to 20. NaN needs its own test because
  // from_chars accepts it and clamp would let it through.
  if (!v.empty() && ec == std::errc() && end == v.data() + v.size() && !std::isnan(parsed)) size = parsed;
  return static_cast<int>(std::lround(std::clamp(rasterWidth / 1280.0 * size, 9.0, 40.0)));
}

int previewLineHeight(int size) { return std::max(static_cast<int>(size * 1.28), size + 2); }

// Greedy wrapping: a word joins the current line while the joined text still fits. A word wider
// than the box gets its own line and is not split. Runs of whitespace collapse to one space, and
// blank text gives no lines.
std::vector<std::string> wrapPreviewText(std::string_view s, const PreviewFontFace& face, int width) {
  std::vector<std::string> lines;
  for (std::string_view word : text::Fields(s)) {
    if (lines.empty()) {
      lines.emplace_back(word);
      continue;
    }
    std::string candidate = lines.back() + " " + std::string(word);
    if (face.Measure(candidate) > width)
      lines.emplace_back(word);
    else
      lines.back() = std::move(candidate);
  }
  return lines;
}

void drawPreviewText(PreviewRaster& raster, const PreviewRectangle& rect, const workdoc::Block& block,
                     const workdoc::PresentationTheme& theme) {
  const std::string s = blockTextForPreview(block);
  if (s.empty()) return;
  const int size = previewFontSize(raster.width, block);
  const bool bold = block.type == "heading" || block.attrs->styleRole == "slide-title";
  auto face = previewFontFace(bold, size);
  if (!face) return;
  const PreviewColor color = previewColor(block.attrs->color, previewColor(theme.bodyColor, kPreviewTextFallback));
  const int w = rect.x1 - rect.x0;
  // The floor of 8 keeps the wrap width positive in very narrow boxes.
  const std::vector<std::string> lines = wrapPreviewText(s, *face, std::max(w - 2 * kTextInset, 8));
  const int lineHeight = previewLineHeight(size);
  const int rows = rect.y1 - rect.y0 - 2;
  // Lines that do not fit are left out, but one is always allowed. A box 100 pixels high at size
  // 24 has 98 usable rows and a line height of 30, so it shows 3 lines.
  const size_t maxLines = static_cast<size_t>(std::max(rows >= 0 ? rows / lineHeight : 0, 1));
  const bool center = block.attrs->textAlign == "center";
  int baseline = rect.y0 + size;
  for (size_t i = 0; i < lines.size() && i < maxLines; ++i, baseline += lineHeight) {
    int x = rect.x0 + kTextInset;
    // The max keeps a line wider than the box from starting to the left of it.
    if (center) x = rect.x0 + std::max(0, (w - face->Measure(lines[i])) / 2);
    face->Draw(raster, x, baseline, lines[i], color);
  }
}

Result<PreviewRaster> renderSlidePreviewImage(int width, int height, const domain::PlannedSlide& slide,
                                              const domain::DeckBrief& brief) {
  if (width <= 0 || height <= 0) return Failf("preview dimensions must be positive");
  // The template may alter the brief's theme, so background, boxes and text all take their colours
  // from this resolved copy.
  const workdoc::PresentationTheme visual = workdoc::ResolveSlideTemplateVisual(slide.templateId, themeFor(brief)).theme;
  PreviewRaster raster(width, height);
  fillRect(raster, {0, 0, width, height}, backgroundColor(visual.background));

  int counter = 0;
  // Ids need to be unique only within this one picture, so the counter restarts for each render.
  SlideIDGenerator nextID = [&counter](std::string_view role) { return fmt::format("preview-{}-{}", role, ++counter); };
  workdoc::SlideContent content = slideContentFromPlan(1, nextID, slide, brief).content;
  // Set before placement, so the layout is computed with the resolved theme and at normal text
  // scale, whatever the plan conversion produced.
  content.theme = visual;
  content.fontScale = 1.0;
  for (const auto& placed : workdoc::PlaceSlideContent(1, content)) {
    if (!placed.frame) continue;
    const PreviewRectangle rect = previewRect(*placed.frame, width, height);
    if (rect.Empty()) continue;
    const std::string& type = placed.block.type;
    if (type == "component" || type == "image" || type == "table")
      drawPreviewVisual(raster, rect, placed.block, visual);
    else
      drawPreviewText(raster, rect, placed.block, visual);
  }
  return raster;
}

namespace {

void appendPNGBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// libpng requires an error handler not to return. The message is copied out first, then the jump
// lands at the setjmp in encodePNG.
void failPNG(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why != nullptr) *why = message;
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void ignorePNGWarning(png_structp, png_const_charp) {}

// Flat fills compress well at the fastest level; the default level costs
// several times the drawing itself.
bool encodePNG(const PreviewRaster& raster, std::string& out, std::string& why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, failPNG, ignorePNGWarning);
  if (png == nullptr) {
    why = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Any libpng error raised further down resumes here. Both handles were assigned before setjmp,
  // so their values are still reliable for the cleanup. On failure out may hold part of a file,
  // and the caller discards it.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info == nullptr ? nullptr : &info);
    if (why.empty()) why = "out of memory";
    return false;
  }
  png_set_write_fn(png, &out, appendPNGBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  // The SUB filter stores differences from the pixel to the left, so flat areas become runs of
  // zeros.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(raster.width) * 4;
  for (int y = 0; y < raster.height; ++y)
    png_write_row(png, const_cast<png_bytep>(raster.pixels.data() + stride * static_cast<size_t>(y)));
  // Writes the closing chunk, so it has to come before the structures are destroyed.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::string> previewDataURL(const PreviewRaster& raster) {
  // encodePNG trusts width and height when it steps through rows, so a buffer of another size
  // would be read past its end.
  if (raster.width <= 0 || raster.height <= 0 ||
      raster.pixels.size() != static_cast<size_t>(raster.width) * raster.height * 4)
    return Failf("encode preview png: invalid raster");
  std::string png, why;
  if (!encodePNG(raster, png, why)) return Failf("encode preview png: {}", why);
  return "data:image/png;base64," + base64::Encode(png);
}

Result<std::string> renderCandidatePreview(const domain::PlannedSlide& slide, const domain::DeckBrief& brief) {
  auto raster = renderSlidePreviewImage(kCandidatePreviewWidth, kCandidatePreviewHeight, slide, brief);
  if (!raster) return Fail(raster.error());
  return previewDataURL(*raster);
}

Result<std::string> renderDeckContactSheet(const std::vector<domain::PlannedSlide>& slides,
                                           const domain::DeckBrief& brief) {
  if (slides.empty()) return Failf("cannot render an empty deck");
  // Rounds up to whole rows of two: 3 slides need 2 rows, and the last cell stays plain
  // background.
  const int rows = static_cast<int>((slides.size() + 1) / 2);
  PreviewRaster sheet(kContactSheetWidth, rows * kContactSheetRowPitch + kContactSheetMargin);
  fillRect(sheet, {0, 0, sheet.width, sheet.height}, kContactSheetBackground);
  for (size_t i = 0; i < slides.size(); ++i) {
    auto tile = renderSlidePreviewImage(kContactTileWidth, kContactTileHeight, slides[i], brief);
    // One slide that cannot be rendered fails the whole sheet, so a gap is never passed off as a
    // slide.
    if (!tile) return Fail(tile.error());
    // Even indexes go left and odd ones right, with i / 2 as the row: the third slide, index 2,
    // opens row 1 on the left.
    const int left = i % 2 == 0 ? kContactSheetMargin : kContactSheetMargin + kContactTileWidth + kContactSheetGap;
    copyTile(sheet, *tile, left, kContactSheetMargin + kContactSheetRowPitch * static_cast<int>(i / 2));
  }
  return previewDataURL(sheet);
}

}  // namespace nuvra::ai::deck
