// Pictures inside runs and the captions written around them.
#include <openssl/sha.h>
#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/import_native.h"

namespace nuvra::docx::detail {

using workdoc::Block;
using workdoc::ImageBlock;

namespace {

// 914400 EMU make an inch and 72 points make an inch, so one point is 12700 EMU.
constexpr double kEMUPerPoint = 12700;

// Toward zero, kept inside int64 for absurd inputs.
int64_t Truncate(double v) {
  // The bound sits a little under 2^63, about 9.22e18, because casting a double outside the int64
  // range is undefined behaviour.
  constexpr double kMax = 9.2e18;
  // The comparison is negated so that NaN lands here too: NaN is neither above -kMax nor below
  // zero and becomes 0, while a huge negative value is clamped.
  if (!(v > -kMax)) return v < 0 ? static_cast<int64_t>(-kMax) : 0;
  if (v > kMax) return static_cast<int64_t>(kMax);
  return static_cast<int64_t>(v);
}

// Halves go up, also below zero: 66.5 becomes 67 and -1.5 becomes -1.
int64_t RoundHalfUp(double v) { return Truncate(std::floor(v + 0.5)); }

// Does nothing when there is no wrapping. Start calls it just after replacing the wrapping, since
// the distances are attributes of the inline or anchor element itself.
void applyDrawingDistances(Box<workdoc::ImageWrapping>& wrapping, const xml::Attributes& attrs) {
  if (!wrapping) return;
  wrapping->distancePt.top = xmlFloatValue(attrs.Get("distT")) / kEMUPerPoint;
  wrapping->distancePt.right = xmlFloatValue(attrs.Get("distR")) / kEMUPerPoint;
  wrapping->distancePt.bottom = xmlFloatValue(attrs.Get("distB")) / kEMUPerPoint;
  wrapping->distancePt.left = xmlFloatValue(attrs.Get("distL")) / kEMUPerPoint;
}

// Writes the mode twice, to image.wrap and to wrapping->type, and both must stay equal. For
// wrapNone the mode depends on stacking->behindText, which the anchor element sets, so the anchor
// must have been handled before its wrap child.
void applyNativeWrapStart(nativeDrawingImport& d, std::string_view name, const xml::Attributes& attrs) {
  ImageBlock& img = d.image;
  if (!img.wrapping) img.wrapping.emplace();
  std::string mode;
  if (name == "wrapSquare") mode = "square";
  else if (name == "wrapTight") mode = "tight";
  else if (name == "wrapThrough") mode = "through";
  else if (name == "wrapTopAndBottom") mode = "top-bottom";
  else mode = (img.stacking && img.stacking->behindText) ? "behind" : "in-front";
  img.wrap = mode;
  img.wrapping->type = mode;
  std::string_view side = attrs.Get("wrapText");
  // Other values, such as "bothSides" or a missing attribute, become "both".
  img.wrapping->side = (side == "left" || side == "right" || side == "largest") ? std::string(side) : "both";
}

// Stores the collected text on the axis that is open. Start begins a capture only while
// positionAxis is set, so here anything but "positionH" means the vertical axis. Empty text leaves
// the axis as it was.
void applyNativePositionValue(nativeDrawingImport& d, std::string_view value) {
  auto& placement = d.image.placement;
  if (!placement || value.empty()) return;
  auto& axis = d.positionAxis == "positionH" ? placement->horizontal : placement->vertical;
  if (d.capture == "align") {
    axis.align = std::string(value);
  } else {
    // Offsets are in EMU: 914400 / 12700 gives 72 points.
    axis.offsetPt = xmlFloatValue(value) / kEMUPerPoint;
  }
}

}  // namespace

// Fills in every optional part up front. Start dereferences size and transform without a check and
// relies on this, and a drawing that lacks some elements still yields a complete inline image.
nativeDrawingImport::nativeDrawingImport() {
  image.size = workdoc::ImageSize{.lockAspectRatio = true};
  image.placement = workdoc::ImagePlacement{.kind = "inline"};
  image.wrapping = workdoc::ImageWrapping{.type = "inline"};
  image.transform.emplace();
  image.stacking.emplace();
  image.accessibility.emplace();
}

// Dispatches on the element name and keeps state between calls: positionAxis, capture and
// inWrapPolygon say which parent is open. Elements with other names are ignored.
void nativeDrawingImport::Start(std::string_view name, const xml::Attributes& attrs) {
  if (name == "inline") {
    image.wrap = "inline";
    image.placement = workdoc::ImagePlacement{.kind = "inline"};
    image.wrapping = workdoc::ImageWrapping{.type = "inline"};
    applyDrawingDistances(image.wrapping, attrs);
  } else if (name == "anchor") {
    // The whole placement is replaced, so the positionH and positionV children must come after
    // this. The behavior set here is only the starting value; a position relative to the page
    // changes it.
    image.placement = workdoc::ImagePlacement{
        .kind = "anchored", .behavior = "move-with-text", .lockAnchor = xmlBoolValue(attrs.Get("locked"))};
    image.stacking = workdoc::ImageStacking{.zIndex = Truncate(xmlFloatValue(attrs.Get("relativeHeight"))),
                                            .allowOverlap = xmlBoolValue(attrs.Get("allowOverlap")),
                                            .behindText = xmlBoolValue(attrs.Get("behindDoc"))};
    // The inline default is dropped and the type stays empty until a wrap element arrives. An
    // anchor without one ends with an empty mode.
    image.wrapping = workdoc::ImageWrapping{};
    applyDrawingDistances(image.wrapping, attrs);
  } else if (name == "extent") {
    image.size->widthPt = xmlFloatValue(attrs.Get("cx")) / kEMUPerPoint;
    image.size->heightPt = xmlFloatValue(attrs.Get("cy")) / kEMUPerPoint;
    // Points to pixels at 96 per inch: 4572000 EMU are 360 pt, and 360 * 96 / 72 is 480 px. The
    // rounding works on the unrounded points, so 100 pt gives 133.33 and then 133.
    image.width = RoundHalfUp(image.size->widthPt * 96 / 72);
    image.height = RoundHalfUp(image.size->heightPt * 96 / 72);
  } else if (name == "docPr") {
    image.objectId = std::string(attrs.Get("name"));
    image.alt = std::string(attrs.Get("descr"));
    image.accessibility = workdoc::ImageAccessibility{.alt = std::string(attrs.Get("descr")),
                                                      .title = std::string(attrs.Get("title")),
                                                      .decorative = xmlBoolValue(attrs.Get("hidden"))};
  } else if (name == "positionH" || name == "positionV") {
    if (!image.placement) return;
    positionAxis = std::string(name);
    std::string_view from = attrs.Get("relativeFrom");
    (name == "positionH" ? image.placement->horizontal : image.placement->vertical).relativeTo = std::string(from);
    // One axis measured from the page is enough, and the other axis does not switch it back.
    if (from == "page") image.placement->behavior = "fixed-on-page";
  } else if (name == "posOffset" || name == "align") {
    // Without an open position element there is no axis to store the value on, so its text is not
    // collected.
    if (positionAxis.empty()) return;
    capture = std::string(name);
    capturedText.clear();
  } else if (name == "wrapSquare" || name == "wrapTight" || name == "wrapThrough" || name == "wrapTopAndBottom" ||
             name == "wrapNone") {
    applyNativeWrapStart(*this, name, attrs);
  } else if (name == "wrapPolygon") {
    inWrapPolygon = true;
  } else if (name == "start" || name == "lineTo") {
    // These names count only between the start and end of wrapPolygon.
    if (!inWrapPolygon || !image.wrapping) return;
    // Dividing by 216 turns 21600 into 100. The result is cut, not rounded: 21599 / 216 is 99.995
    // and gives 99.
    image.wrapping->polygon.push_back({Truncate(xmlFloatValue(attrs.Get("x")) / 216),
                                       Truncate(xmlFloatValue(attrs.Get("y")) / 216)});
  } else if (name == "blip") {
    // Both references are kept; assetIDForBlip takes the embedded one first and falls back to the
    // link.
    embedID = std::string(attrs.Get("embed"));
    linkID = std::string(attrs.Get("link"));
  } else if (name == "srcRect") {
    // Crop values come in thousandths of a percent, so 33333 is stored as 33.333.
    auto& crop = image.transform->crop;
    crop.top = xmlFloatValue(attrs.Get("t")) / 1000;
    crop.right = xmlFloatValue(attrs.Get("r")) / 1000;
    crop.bottom = xmlFloatValue(attrs.Get("b")) / 1000;
    crop.left = xmlFloatValue(attrs.Get("l")) / 1000;
  } else if (name == "xfrm") {
    // Rotation comes in 60000ths of a degree: 5400000 is 90 degrees.
    image.transform->rotationDeg = xmlFloatValue(attrs.Get("rot")) / 60000;
    image.transform->flipHorizontal = xmlBoolValue(attrs.Get("flipH"));
    image.transform->flipVertical = xmlBoolValue(attrs.Get("flipV"));
  }
}

void nativeDrawingImport::End(std::string_view name) {
  if (name == "positionH" || name == "positionV") {
    positionAxis.clear();
  } else if ((name == "posOffset" || name == "align") && name == capture) {
    // The text is trimmed first, so " 914400 " reads as a number. This must run before
    // positionAxis is cleared, which holds because the value element closes inside its position
    // element.
    applyNativePositionValue(*this, text::TrimSpace(capturedText));
    capture.clear();
    capturedText.clear();
  } else if (name == "wrapPolygon") {
    inWrapPolygon = false;
    if (image.wrapping) {
      auto& poly = image.wrapping->polygon;
      // A polygon that returns to its first point loses that last point, so the outline is closed
      // implicitly: five points with equal ends become four. A lone point is kept.
      if (poly.size() >= 2 && poly.back() == poly.front()) poly.pop_back();
    }
  }
}

// A parser may deliver one text in several pieces, so they are appended and used only at the end
// tag.
void nativeDrawingImport::Text(std::string_view t) {
  if (!capture.empty()) capturedText.append(t);
}

// Resolves a picture reference to an asset id, creating the asset on first use. The result is
// empty when there is no reference, the relationship is unknown or the entry has no bytes. Two
// entries with the same content share one asset.
std::string nativeImportContext::assetIDForBlip(std::string_view embedID, std::string_view linkID) {
  std::string ref = firstNonEmpty({embedID, linkID});
  if (ref.empty()) return "";
  auto rel = relationships.find(ref);
  if (rel == relationships.end() || rel->second.empty()) return "";
  // This lookup has to come before the one in media: the first use moves the bytes out of media,
  // so a second use of the same entry would find it empty.
  if (auto known = assetByEntry.find(rel->second); known != assetByEntry.end()) return known->second;
  auto data = media.find(rel->second);
  if (data == media.end() || data->second.empty()) return "";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data->second.data()), data->second.size(), digest);
  // The key is the raw digest with its length given, because the digest may contain zero bytes.
  std::string key(reinterpret_cast<const char*>(digest), sizeof digest);
  std::string id;
  if (auto same = assetByDigest.find(key); same != assetByDigest.end()) {
    id = same->second;
  } else {
    id = fmt::format("a{}", nextAsset++);
    // The entry is only ever read through assetByEntry from now on.
    assets[id] = workdoc::Asset{.mime = mimeFromExt(lowerExt(rel->second)), .storage = "embedded",
                                .data = std::move(data->second)};
    assetByDigest.emplace(std::move(key), id);
  }
  // Recorded for shared assets as well, so later uses of this entry skip the hashing.
  assetByEntry.emplace(rel->second, id);
  return id;
}

// Captions.

namespace {

// A paragraph without runs counts as empty. Tables and other block types do not, so they end the
// search for a picture near a caption.
bool isEmptyNativeParagraph(const Block& b) {
  if (b.type != "paragraph") return false;
  for (const auto& run : b.content) {
    if (run.image || !text::IsBlank(run.text)) return false;
  }
  return true;
}

// Returns a pointer into the block, valid only while its content is not changed.
workdoc::TextRun* lastImageRun(Block& b) {
  for (auto it = b.content.rbegin(); it != b.content.rend(); ++it) {
    if (it->image) return &*it;
  }
  return nullptr;
}

// Splits a caption such as "Figura 3: Vista general" into label, number and text. Blank text gives
// no caption, and the caller then keeps the block as it is.
std::optional<workdoc::ImageCaption> nativeCaptionFromBlock(const Block& b) {
  std::string joined;
  for (const auto& run : b.content) joined += run.text;
  std::string t(text::TrimSpace(joined));
  if (t.empty()) return std::nullopt;
  workdoc::ImageCaption caption{.label = "Figura", .text = t, .position = "below"};
  // The label may hold neither digits nor a colon, so "2024: año" does not match and stays whole
  // under the default label. The colon after the number is optional: "Tabla 12 Resumen" gives
  // Tabla, 12 and Resumen.
  static const RE2 pattern(R"(^\s*([^\d:]+?)\s+(\d+)\s*:?\s*(.*)$)");
  std::string label, number, rest;
  if (RE2::FullMatch(t, pattern, &label, &number, &rest)) {
    caption.label = std::string(text::TrimSpace(label));
    int64_t n = 0;
    // On overflow from_chars leaves n untouched, so a number too long for int64 is stored as 0.
    std::from_chars(number.data(), number.data() + number.size(), n);
    caption.number = n;
    caption.text = std::string(text::TrimSpace(rest));
  }
  return caption;
}

// Looks back past empty paragraphs to the nearest block with content and gives up if that has no
// picture. An earlier caption on the picture is replaced, so the last of several wins.
bool attachNativeCaptionToPrevious(std::span<Block> built, const workdoc::ImageCaption& caption) {
  for (auto it = built.rbegin(); it != built.rend(); ++it) {
    if (isEmptyNativeParagraph(*it)) continue;
    workdoc::TextRun* run = lastImageRun(*it);
    if (run == nullptr) return false;
    run->image->caption = caption;
    run->image->caption->position = "below";
    return true;
  }
  return false;
}

// The forward counterpart: another caption paragraph in between has content and ends the search.
// The pointer refers into blocks and must be used before the vector changes.
Block* nextNativeImageBlock(std::vector<Block>& blocks, size_t from) {
  for (size_t i = from; i < blocks.size(); ++i) {
    if (isEmptyNativeParagraph(blocks[i])) continue;
    return lastImageRun(blocks[i]) != nullptr ? &blocks[i] : nullptr;
  }
  return nullptr;
}

}  // namespace

// Takes the blocks by value and returns them with the attached captions removed. Table cells are
// handled first, each as its own list, so a caption never joins a picture across a cell border.
std::vector<Block> reconstructNativeImageCaptions(std::vector<Block> blocks, const std::set<std::string>& captionIDs) {
  for (auto& b : blocks) {
    if (b.type != "table") continue;
    for (auto& row : b.rows) {
      for (auto& cell : row.cells) cell.blocks = reconstructNativeImageCaptions(std::move(cell.blocks), captionIDs);
    }
  }
  // Compacted in place: a second array would hold every block twice at the
  // import's peak. blocks[0, kept) are the result so far.
  size_t kept = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (captionIDs.contains(blocks[i].id)) {
      if (auto caption = nativeCaptionFromBlock(blocks[i])) {
        // The picture before is tried first, so a caption between two pictures belongs to the
        // upper one. The span stops at kept because the slots after it may already be moved from.
        if (attachNativeCaptionToPrevious(std::span(blocks.data(), kept), *caption)) continue;
        if (Block* next = nextNativeImageBlock(blocks, i + 1); next != nullptr) {
          caption->position = "above";
          // nextNativeImageBlock has already found a picture run in this block, so the pointer is
          // not null here.
          lastImageRun(*next)->image->caption = *caption;
          continue;
        }
      }
    }
    // While nothing has been dropped both indexes are equal, and moving a block onto itself could
    // lose its content.
    if (kept != i) blocks[kept] = std::move(blocks[i]);
    ++kept;
  }
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(kept), blocks.end());
  return blocks;
}

}  // namespace nuvra::docx::detail
