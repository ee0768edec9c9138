// Slide previews: a planned slide compiled and placed exactly as the slide
// plan compiler does it, drawn schematically into an RGBA raster (text as
// wrapped sans-serif text, components, images and tables as labelled boxes),
// and a contact sheet of a whole deck; both returned as PNG data URLs. No
// state is kept between calls: every call makes its own font faces, so
// concurrent calls are safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/domain/action.h"
#include "internal/ai/domain/deck.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/document.h"
#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::ai::deck {

struct PreviewColor {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const PreviewColor&) const = default;
};

// 8-bit RGBA, origin top left, rows top to bottom.
struct PreviewRaster {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4

  PreviewRaster() = default;
  PreviewRaster(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}
  PreviewColor At(int x, int y) const;
  void Set(int x, int y, PreviewColor c);
};

// Pixel corners, x1 and y1 exclusive.
struct PreviewRectangle {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PreviewRectangle&) const = default;
};

inline constexpr int kCandidatePreviewWidth = 640;
inline constexpr int kCandidatePreviewHeight = 360;
inline constexpr int kContactTileWidth = 320;
inline constexpr int kContactTileHeight = 180;
inline constexpr int kContactSheetWidth = 676;
inline constexpr int kContactSheetMargin = 12;
inline constexpr int kContactSheetGap = 12;
inline constexpr int kContactSheetRowPitch = 192;

inline constexpr PreviewColor kPreviewBackgroundFallback{247, 248, 251, 255};
inline constexpr PreviewColor kPreviewSurfaceFallback{230, 233, 240, 255};
inline constexpr PreviewColor kPreviewAccentFallback{73, 87, 214, 255};
inline constexpr PreviewColor kPreviewTextFallback{25, 35, 54, 255};
inline constexpr PreviewColor kContactSheetBackground{225, 228, 235, 255};

// `brief` is expected normalised: its themeId picks the theme, its density
// the bullet cap.
Result<PreviewRaster> renderSlidePreviewImage(int width, int height, const domain::PlannedSlide& slide,
                                              const domain::DeckBrief& brief);
// 640 by 360, as a PNG data URL.
Result<std::string> renderCandidatePreview(const domain::PlannedSlide& slide, const domain::DeckBrief& brief);
// Two columns of 320 by 180 tiles on a 676-pixel-wide sheet.
Result<std::string> renderDeckContactSheet(const std::vector<domain::PlannedSlide>& slides,
                                           const domain::DeckBrief& brief);

// "data:image/png;base64,..." of the raster.
Result<std::string> previewDataURL(const PreviewRaster& raster);

// One TrueType face at a pixel size (72 dpi, full hinting). Owns its own
// FreeType library; use from one thread at a time.
class PreviewFontFace {
 public:
  ~PreviewFontFace();
  PreviewFontFace(PreviewFontFace&&) noexcept;
  PreviewFontFace& operator=(PreviewFontFace&&) = delete;
  int PixelSize() const { return pixelSize_; }
  // Advance width rounded up to whole pixels.
  int Measure(std::string_view text) const;
  // Glyphs in `color` with the baseline at y, clipped by the raster only.
  void Draw(PreviewRaster& raster, int x, int baseline, std::string_view text, PreviewColor color) const;

 private:
  friend Result<PreviewFontFace> previewFontFace(bool bold, int pixelSize);
  struct State;
  explicit PreviewFontFace(std::unique_ptr<State> state, int pixelSize);
  std::unique_ptr<State> state_;
  int pixelSize_ = 0;
};

Result<PreviewFontFace> previewFontFace(bool bold, int pixelSize);

PreviewRectangle previewRect(const workdoc::BlockFrame& frame, int width, int height);
void drawPreviewVisual(PreviewRaster& raster, const PreviewRectangle& rect, const workdoc::Block& block,
                       const workdoc::PresentationTheme& theme);
void drawPreviewText(PreviewRaster& raster, const PreviewRectangle& rect, const workdoc::Block& block,
                     const workdoc::PresentationTheme& theme);
void strokeRect(PreviewRaster& raster, const PreviewRectangle& rect, PreviewColor color, int borderWidth);
void fillRect(PreviewRaster& raster, const PreviewRectangle& rect, PreviewColor color);
int previewFontSize(int rasterWidth, const workdoc::Block& block);
int previewLineHeight(int fontSize);
std::vector<std::string> wrapPreviewText(std::string_view text, const PreviewFontFace& face, int width);
std::string blockTextForPreview(const workdoc::Block& block);
// The upper-cased label of a visual placeholder: component id, "TABLA" or "IMAGEN".
std::string previewVisualLabel(const workdoc::Block& block);
PreviewColor previewColor(std::string_view text, PreviewColor fallback);

}  // namespace nuvra::ai::deck
