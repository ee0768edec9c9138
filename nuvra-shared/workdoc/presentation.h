// The slide view of a native document: a PresentationState kept in the
// document's extensions under "presentation". It hides or restyles document
// blocks on the slides, adds slide-only blocks with frames, and holds
// transitions, backgrounds and the theme. Keys of the stored object that this
// code does not know are carried through reads and writes unchanged.
// Plain values; no shared state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::workdoc {

inline constexpr const char* kPresentationExtension = "presentation";

// A rectangle in percent of the slide (x and width of its width, y and height
// of its height).
struct BlockFrame {
  double x = 0, y = 0, width = 0;
  std::optional<double> height;
  std::optional<int64_t> zIndex;   // stacking order, higher in front
  std::optional<double> rotation;  // degrees
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("x", s.x);
    v("y", s.y);
    v("width", s.width);
    v("height", s.height, kOmitEmpty);
    v("zIndex", s.zIndex, kOmitEmpty);
    v("rotation", s.rotation, kOmitEmpty);
  }
  bool operator==(const BlockFrame&) const = default;
};

// kind: "color", "gradient", "image" or "inherit". Colours are CSS texts.
struct SlideBackground {
  std::string kind;
  std::string color;
  std::string from, to;
  std::optional<double> angle;  // gradient angle in degrees
  std::string assetId;
  std::string overlay;  // laid over an image background
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("kind", s.kind);
    v("color", s.color, kOmitEmpty);
    v("from", s.from, kOmitEmpty);
    v("to", s.to, kOmitEmpty);
    v("angle", s.angle, kOmitEmpty);
    v("assetId", s.assetId, kOmitEmpty);
    v("overlay", s.overlay, kOmitEmpty);
  }
  bool operator==(const SlideBackground&) const = default;
};

struct PresentationTheme {
  std::string id;
  std::string name;
  SlideBackground background;
  std::string titleColor, bodyColor, accent;
  std::string displayFont;  // titles and other display text
  std::string bodyFont;
  SlideBackground emphasisBackground;  // for templates of the emphasis variant; empty kind = none
  std::string emphasisTitleColor, emphasisBodyColor;
  std::string surfaceColor;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("name", s.name);
    v("background", s.background);
    v("titleColor", s.titleColor);
    v("bodyColor", s.bodyColor);
    v("accent", s.accent);
    v("displayFont", s.displayFont);
    v("bodyFont", s.bodyFont);
    v("emphasisBackground", s.emphasisBackground);
    v("emphasisTitleColor", s.emphasisTitleColor, kOmitEmpty);
    v("emphasisBodyColor", s.emphasisBodyColor, kOmitEmpty);
    v("surfaceColor", s.surfaceColor, kOmitEmpty);
  }
  bool operator==(const PresentationTheme&) const = default;
};

// How a document block looks on the slides.
struct PresentationBlockOverride {
  std::vector<TextRun> content;     // replaces the block's text when set
  std::optional<BlockAttrs> attrs;  // replaces the block's attributes
  std::optional<BlockFrame> frame;  // places the block
  bool hidden = false;              // not shown on the slides
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("content", s.content, kOmitEmpty);
    v("attrs", s.attrs, kOmitEmpty);
    v("frame", s.frame, kOmitEmpty);
    v("hidden", s.hidden, kOmitEmpty);
  }
  bool operator==(const PresentationBlockOverride&) const = default;
};

// A block that exists only on one slide (slides numbered from 1).
struct PresentationExtraBlock {
  std::string id;
  int64_t slideIndex = 0;
  Block block;
  std::optional<BlockFrame> frame;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("slideIndex", s.slideIndex);
    v("block", s.block);
    v("frame", s.frame, kOmitEmpty);
  }
  bool operator==(const PresentationExtraBlock&) const = default;
};

struct PresentationState {
  // "" or "none": slides break at page breaks only; "heading1" or
  // "heading1AndPageBreak": also at each level-1 heading.
  std::string autoSplit;
  std::map<std::string, PresentationBlockOverride> blockOverrides;  // by block id
  std::vector<PresentationExtraBlock> extraBlocks;
  std::map<int64_t, std::string> slideTransitions;      // by slide number
  std::map<int64_t, SlideBackground> slideBackgrounds;  // by slide number
  std::optional<PresentationTheme> theme;               // absent: the first preset theme
  std::map<std::string, json::Value> unknown;           // other keys of the stored object

  // The state's theme, else the first preset theme ("clean-light").
  PresentationTheme EffectiveTheme() const;
  // Slide n's own background unless it has none or it is "inherit"; then the
  // effective theme's background.
  SlideBackground BackgroundForSlide(int64_t n) const;
  // Sets slide n's background; kind "inherit" or empty removes the entry.
  // Slide numbers below 1 change nothing.
  void SetSlideBackground(int64_t n, const SlideBackground& background);
  // Places a block on slide n (raised to 1) with its frame brought inside the slide.
  void AddExtraBlock(int64_t n, const Block& block, const BlockFrame& frame);

  bool operator==(const PresentationState&) const = default;
};

// The six keys above; every other key of the stored object is `unknown`.
bool IsKnownPresentationKey(std::string_view key);

// The JSON form of the stored object. Decoding fails for a value that is not
// an object or whose known keys do not fit (such as a slide number key that
// is not an integer); encoding leaves out empty parts and "none" autoSplit,
// and any part that cannot be encoded.
void JsonEncode(json::Writer& w, const PresentationState& state);
Status JsonDecode(json::Value& node, PresentationState& state);

// The document's state; empty when there is none. A stored value that does
// not decode is an error ("decode presentation state: ...").
Result<PresentationState> DecodePresentationState(const NativeDocument& doc);
// The document's state, or an empty one when there is none or the stored
// value does not decode. Never fails.
PresentationState ReadPresentationState(const NativeDocument& doc);
// A copy of the document with the state written into its extensions; an
// empty state removes "presentation" (and empty extensions). A stored value
// that does not decode is never replaced: the document comes back unchanged,
// so nothing of it is lost; callers that can fail check DecodePresentationState.
NativeDocument WithPresentationState(const NativeDocument& doc, const PresentationState& state);

// A copy of the frame brought inside the slide: x and y in 0..100, width and
// height in 1..100 and then cut at the slide's edge (a frame at x 100 keeps
// no width), rotation in -360..360.
BlockFrame normalizeFrame(const BlockFrame& frame);

}  // namespace nuvra::workdoc
