// Pictures of native documents: media from assets, inline and anchored
// drawings, and numbered captions.
#include <algorithm>

#include <fmt/format.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/picture.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/export_native_internal.h"

namespace nuvra::docx::internal {

using workdoc::Asset;
using workdoc::ImageBlock;

namespace {

// Either dataURL or bytes is filled, and writeNativeImageRun chooses the way to store the picture
// by whether bytes is set.
struct PictureSource {
  std::string mime;
  std::string dataURL;  // embedded assets go through their data URL
  std::optional<std::string> bytes;  // file assets, already read
};

// The asset's picture (the data URL of an embedded asset, the checked bytes
// of a file asset), or nothing.
std::optional<PictureSource> nativeAssetSource(const Asset* asset) {
  // A null asset stands for an id that the document's asset table does not hold.
  if (asset == nullptr) return std::nullopt;
  if (asset->storage == "embedded" && !asset->mime.empty() && !asset->data.empty())
    return PictureSource{asset->mime, "data:" + asset->mime + ";base64," + asset->data, std::nullopt};
  if (asset->storage == "file" && !asset->path.empty()) {
    auto bytes = picture::ReadPictureFile(asset->path);
    if (!bytes) return std::nullopt;
    std::string mime = asset->mime;
    // A recorded type wins over the file name. Without one, "photo.JPG" yields ".JPG" and so
    // image/jpeg, while a name without a dot leaves the type empty.
    if (mime.empty()) {
      std::string base = fs::Base(asset->path);
      size_t dot = base.rfind('.');
      mime = mimeFromExt(dot == std::string::npos ? std::string_view() : std::string_view(base).substr(dot));
    }
    return PictureSource{mime, {}, std::move(bytes)};
  }
  return std::nullopt;
}

// Maps onto the four values that wrapText accepts, so a missing or unknown side becomes bothSides
// and the result needs no escaping.
std::string_view wrapSide(const Box<workdoc::ImageWrapping>& w) {
  if (!w) return "bothSides";
  if (w->side == "left") return "left";
  if (w->side == "right") return "right";
  if (w->side == "largest") return "largest";
  return "bothSides";
}

// Points are percentages of the picture, while the format measures the polygon on a 21600 grid: 50
// becomes 10800, and values outside 0 to 100 are clamped. With fewer than three points there is no
// area, so the full rectangle is used.
void writeNativeWrapPolygonPath(std::string& out, const ImageBlock& img) {
  std::vector<workdoc::ImagePosition> pts;
  if (img.wrapping && img.wrapping->polygon.size() > 2) pts = img.wrapping->polygon;
  else pts = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  auto coord = [](int64_t v) { return std::clamp<int64_t>(v, 0, 100) * 216; };
  for (size_t i = 0; i < pts.size(); ++i)
    out += fmt::format("<wp:{} x=\"{}\" y=\"{}\"/>", i == 0 ? "start" : "lineTo", coord(pts[i].x), coord(pts[i].y));
  // The outline must end where it began, so the first point is repeated unless the polygon is
  // already closed.
  if (pts.back() != pts.front())
    out += fmt::format("<wp:lineTo x=\"{}\" y=\"{}\"/>", coord(pts.front().x), coord(pts.front().y));
}

// Text behind or in front has no wrap element of its own: "behind" ends in wrapNone here and takes
// effect through behindDoc on the anchor.
void writeNativeWrap(std::string& out, const ImageBlock& img, std::string_view wrapType) {
  std::string_view side = wrapSide(img.wrapping);
  if (wrapType == "square") {
    out += fmt::format("<wp:wrapSquare wrapText=\"{}\"/>", side);
  } else if (wrapType == "tight" || wrapType == "through") {
    std::string_view el = wrapType == "tight" ? "wrapTight" : "wrapThrough";
    out += fmt::format("<wp:{} wrapText=\"{}\"><wp:wrapPolygon edited=\"0\">", el, side);
    writeNativeWrapPolygonPath(out, img);
    out += fmt::format("</wp:wrapPolygon></wp:{}>", el);
  } else if (wrapType == "top-bottom") {
    out += "<wp:wrapTopAndBottom/>";
  } else {
    out += "<wp:wrapNone/>";
  }
}

// The format allows either an alignment or an offset, not both, and the alignment wins. Offsets
// are in EMU, 12700 to the point, so 10 pt becomes 127000.
void writePosition(std::string& out, std::string_view element, std::string_view relativeTo, std::string_view align,
                   double offsetPt) {
  out += fmt::format("<wp:{} relativeFrom=\"{}\">", element, XMLEscape(relativeTo));
  if (!align.empty()) out += fmt::format("<wp:align>{}</wp:align>", XMLEscape(align));
  else out += fmt::format("<wp:posOffset>{}</wp:posOffset>", TruncToInt(offsetPt * 12700));
  out += fmt::format("</wp:{}>", element);
}

// Leaves wp:anchor open. The wrap element, docPr and graphic must follow in that order, and
// writeNativeImageRun closes the element.
void writeNativeAnchorStart(std::string& out, const ImageBlock& img, std::string_view wrapType, int64_t cx,
                            int64_t cy) {
  int64_t distT = 0, distB = 0, distL = 0, distR = 0;
  if (img.wrapping) {
    const auto& d = img.wrapping->distancePt;
    distT = TruncToInt(d.top * 12700), distB = TruncToInt(d.bottom * 12700);
    distL = TruncToInt(d.left * 12700), distR = TruncToInt(d.right * 12700);
  }
  int64_t relativeHeight = 1;
  bool behind = wrapType == "behind", overlap = false;
  if (img.stacking) {
    // Stacking heights start at 1, so an index of 0, 1 or below is written as 1 and larger ones
    // pass unchanged.
    relativeHeight = img.stacking->zIndex < 2 ? 1 : img.stacking->zIndex;
    // Either the wrap type or the stacking flag is enough to put the picture behind the text.
    behind = behind || img.stacking->behindText;
    overlap = img.stacking->allowOverlap;
  }
  bool locked = img.placement && img.placement->lockAnchor;
  out += fmt::format(
      "<wp:anchor distT=\"{}\" distB=\"{}\" distL=\"{}\" distR=\"{}\" simplePos=\"0\" relativeHeight=\"{}\" "
      "behindDoc=\"{}\" locked=\"{}\" layoutInCell=\"1\" allowOverlap=\"{}\"><wp:simplePos x=\"0\" y=\"0\"/>",
      distT, distB, distL, distR, relativeHeight, behind ? "1" : "0", locked ? "1" : "0", overlap ? "1" : "0");
  // Without a placement the float value serves as the alignment within the column, level with the
  // top of the paragraph. An empty float falls back to a zero offset in writePosition.
  if (!img.placement) {
    writePosition(out, "positionH", "column", img.float_, 0);
    writePosition(out, "positionV", "paragraph", "top", 0);
  } else {
    const auto& p = *img.placement;
    // A picture fixed on the page is measured from the page on both axes, whatever reference the
    // placement names; otherwise an empty reference means column and paragraph.
    bool page = p.behavior == "fixed-on-page";
    std::string h = page ? "page" : (p.horizontal.relativeTo.empty() ? "column" : p.horizontal.relativeTo);
    std::string v = page ? "page" : (p.vertical.relativeTo.empty() ? "paragraph" : p.vertical.relativeTo);
    writePosition(out, "positionH", h, p.horizontal.align, p.horizontal.offsetPt);
    writePosition(out, "positionV", v, p.vertical.align, p.vertical.offsetPt);
  }
  out += fmt::format("<wp:extent cx=\"{}\" cy=\"{}\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>", cx, cy);
}

void writeNativeDocPr(std::string& out, const ImageBlock& img, int64_t drawingId) {
  std::string descr = img.alt, title;
  bool decorative = false;
  // The accessibility record replaces the plain alt text entirely, even when its own alt is empty.
  if (img.accessibility) {
    descr = img.accessibility->alt;
    title = img.accessibility->title;
    decorative = img.accessibility->decorative;
  }
  std::string name = img.objectId.empty() ? fmt::format("Image {}", drawingId) : img.objectId;
  out += fmt::format("<wp:docPr id=\"{}\" name=\"{}\" descr=\"{}\" title=\"{}\"", drawingId, XMLEscape(name),
                     XMLEscape(descr), XMLEscape(title));
  if (!decorative) {
    out += "/>";
    return;
  }
  // The decorative flag lives in an extension list, so here docPr needs a body and an end tag in
  // place of the self-closing form.
  out += "><a:extLst><a:ext uri=\"{C183D7F6-B498-43B3-948B-1728B52AA6E4}\">"
         "<adec:decorative xmlns:adec=\"http://schemas.microsoft.com/office/drawing/2017/decorative\" val=\"1\"/>"
         "</a:ext></a:extLst></wp:docPr>";
}

void writeNativePictureGraphic(std::string& out, const ImageBlock& img, int64_t drawingId, const std::string& relId,
                               int64_t cx, int64_t cy) {
  out += fmt::format(
      "<a:graphic><a:graphicData uri=\"{0}\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"{1}\" name=\"Image {1}\"/>"
      "<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"{2}\"/>",
      kPictureGraphicURI, drawingId, relId);
  double rotation = 0;
  bool flipH = false, flipV = false;
  if (img.transform) {
    const auto& c = img.transform->crop;
    // Crop edges are percentages written in thousandths, so 12.5 becomes 12500. With no crop the
    // element is left out and the whole picture shows.
    if (c.top != 0 || c.right != 0 || c.bottom != 0 || c.left != 0)
      out += fmt::format("<a:srcRect t=\"{}\" r=\"{}\" b=\"{}\" l=\"{}\"/>", TruncToInt(c.top * 1000),
                         TruncToInt(c.right * 1000), TruncToInt(c.bottom * 1000), TruncToInt(c.left * 1000));
    rotation = img.transform->rotationDeg;
    flipH = img.transform->flipHorizontal;
    flipV = img.transform->flipVertical;
  }
  // Rotation is in 60000ths of a degree, so 90 becomes 5400000.
  out += fmt::format(
      "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>"
      "<a:xfrm rot=\"{}\" flipH=\"{}\" flipV=\"{}\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>",
      TruncToInt(rotation * 60000), flipH ? "1" : "0", flipV ? "1" : "0", cx, cy);
}

}  // namespace

// Expects the extension with its dot, in either case. An unknown one gives an empty string, not an
// error.
std::string mimeFromExt(std::string_view ext) {
  std::string e = text::ToLower(ext);
  if (e == ".jpg" || e == ".jpeg") return "image/jpeg";
  if (e == ".png") return "image/png";
  if (e == ".gif") return "image/gif";
  if (e == ".bmp") return "image/bmp";
  if (e == ".webp") return "image/webp";
  return {};
}

// Writes one run holding the drawing. When the picture cannot be read or stored, the failure goes
// to the image builder and no markup is written, so out never holds a half-open drawing;
// buildNativePackage stops on it later.
void writeNativeImageRun(NativeWriter& w, const ImageBlock& img) {
  auto it = w.assets.find(img.assetId);
  const Asset* asset = it == w.assets.end() ? nullptr : &it->second;
  auto source = nativeAssetSource(asset);
  if (!source) {
    if (asset != nullptr)
      w.images.recordFailure(
          ErrorForUser("no se pudo leer la imagen {} ({})", text::Quote(img.assetId), asset->path));
    else
      w.images.recordFailure(
          ErrorForUser("la imagen {} no tiene datos guardados en el documento", text::Quote(img.assetId)));
    return;
  }
  int64_t width = img.width, height = img.height;
  if (img.size) {
    // The builder takes pixels at 96 to the inch, so 72 pt asks for 96. A point size that is not
    // positive leaves the pixel size of that side as it was.
    if (img.size->widthPt > 0) width = roundHalfUp(img.size->widthPt * 96 / 72);
    if (img.size->heightPt > 0) height = roundHalfUp(img.size->heightPt * 96 / 72);
  }
  // File bytes are moved into the builder, so source->bytes must not be read after this.
  auto stored = source->bytes ? w.images.addImageBytes(source->mime, std::move(*source->bytes), width, height)
                              : w.images.addImage(source->dataURL, width, height);
  if (!stored) {
    w.images.recordFailure(Error::WithCause(
        fmt::format("imagen {}: {}", text::Quote(img.assetId), stored.error().Message()), stored.error()));
    return;
  }
  // At 96 pixels to the inch one pixel is 9525 EMU, so 100 become 952500. The size comes from the
  // stored picture, not from the one requested.
  int64_t cx = number::ScaledWithin(stored->width, 9525, kMaxEMU), cy = number::ScaledWithin(stored->height, 9525, kMaxEMU);
  if (img.size) {
    // Within the format's extent range, as the pixel sizes are; NaN is not > 0.
    if (img.size->widthPt > 0) cx = std::min(TruncToInt(img.size->widthPt * 12700), kMaxEMU);
    // Points are converted directly because the trip through pixels rounds: 100 pt would become
    // 133 pixels, or 1266825 EMU, where the exact figure is 1270000.
    if (img.size->heightPt > 0) cy = std::min(TruncToInt(img.size->heightPt * 12700), kMaxEMU);
  }
  int64_t drawingId = w.images.counter + 1;
  std::string wrapType = "inline";
  // The detailed wrapping type comes before the older-style wrap value, and with neither the
  // picture stays inline.
  if (img.wrapping && !img.wrapping->type.empty()) wrapType = img.wrapping->type;
  else if (!img.wrap.empty()) wrapType = img.wrap;
  // An inline placement overrides a wrap type that would otherwise float the picture.
  bool anchored = wrapType != "inline" && (!img.placement || img.placement->kind != "inline");

  std::string& out = w.out;
  out += "<w:r><w:drawing>";
  if (anchored) {
    writeNativeAnchorStart(out, img, wrapType, cx, cy);
    writeNativeWrap(out, img, wrapType);
  } else {
    out += fmt::format(
        "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"{}\" cy=\"{}\"/>"
        "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>",
        cx, cy);
  }
  writeNativeDocPr(out, img, drawingId);
  out += "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>";
  writeNativePictureGraphic(out, img, drawingId, stored->relId, cx, cy);
  // Must test the same flag that chose the opening element above, or the tags would not match.
  out += anchored ? "</wp:anchor>" : "</wp:inline>";
  out += "</w:drawing></w:r>";
}

// The picture gets a paragraph of its own with the block's properties. A caption not marked
// "above" goes below.
void writeNativeImage(NativeWriter& w, const workdoc::Block& b) {
  if (!b.image) return;
  const auto& caption = b.image->caption;
  bool above = caption && caption->position == "above";
  if (above) writeNativeImageCaption(w.out, caption);
  w.out += "<w:p>";
  writeNativeParagraphProperties(w.out, b);
  writeNativeImageRun(w, *b.image);
  w.out += "</w:p>";
  if (!above) writeNativeImageCaption(w.out, caption);
}

// Accepts a missing or blank caption and writes nothing, which lets callers pass it unchecked.
// With no label, number 3 and the text "Map", the paragraph reads "Figura 3: Map".
void writeNativeImageCaption(std::string& out, const Box<workdoc::ImageCaption>& caption) {
  if (!caption || text::IsBlank(caption->text)) return;
  std::string label = caption->label.empty() ? std::string("Figura") : caption->label;
  int64_t number = caption->number >= 1 ? caption->number : 1;
  out += "<w:p><w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr><w:r><w:t xml:space=\"preserve\">";
  AppendEscaped(out, label + " ");
  // SEQ keeps a separate count for each label, so the label in the field must be the one shown.
  // The number written inside is the stored result, displayed until the fields are updated.
  out += "</w:t></w:r><w:fldSimple w:instr=\" SEQ ";
  AppendEscaped(out, label);
  out += fmt::format(" \\* ARABIC \"><w:r><w:t>{}</w:t></w:r></w:fldSimple><w:r><w:t xml:space=\"preserve\">", number);
  AppendEscaped(out, ": " + caption->text);
  out += "</w:t></w:r></w:p>";
}

}  // namespace nuvra::docx::internal
