// Slides of a native document: cutting it at page breaks and headings,
// and writing each slide's shapes, text, pictures and background.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/base/picture.h"
#include "nuvra-shared/pptx/pptx_internal.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::pptx::internal {

using office::AppendEscaped;
using office::kMaxEMU;
using office::kMinOffsetEMU;
using office::kXMLHeader;
using office::TruncToInt;
using workdoc::Asset;
using workdoc::Block;
using workdoc::BlockFrame;
using workdoc::NativeDocument;
using workdoc::SlideBackground;
using workdoc::TextRun;

// The list starts with one empty slide, so slides.back() is valid throughout and a document with
// no visible blocks still yields one slide. A page break opens a new slide even when the current
// one is empty; a heading does so only when the current one holds a block, so a break followed by
// a level-1 heading makes one new slide, not two.
std::vector<slide> segmentSlides(const NativeDocument& doc) {
  workdoc::PresentationState state = workdoc::ReadPresentationState(doc);
  // Only these two values cut at headings. Page breaks cut whatever autoSplit holds.
  bool splitAtHeadings = state.autoSplit == "heading1" || state.autoSplit == "heading1AndPageBreak";
  std::vector<slide> slides(1);
  for (const Block& b : doc.blocks) {
    auto ov = state.blockOverrides.find(b.id);
    bool hasOverride = ov != state.blockOverrides.end();
    // Tested before the page break, so a hidden break does not cut. BuildPresentation relies on
    // this: it hides the document's own blocks, breaks included, and appends breaks without an
    // override that still cut.
    if (hasOverride && ov->second.hidden) continue;
    if (b.type == "pageBreak") {
      slides.emplace_back();
      continue;
    }
    if (splitAtHeadings && b.type == "heading" && b.level == 1 && !slides.back().blocks.empty()) slides.emplace_back();
    slides.back().blocks.push_back({b, hasOverride ? ov->second.frame : std::nullopt});
  }
  // Extra blocks name a slide by its 1-based number, so they can be added only once the cutting is
  // done. A number outside the slides that exist drops the block; it never creates a slide.
  for (const auto& extra : state.extraBlocks) {
    if (extra.slideIndex < 1 || extra.slideIndex > static_cast<int64_t>(slides.size())) continue;
    slides[static_cast<size_t>(extra.slideIndex - 1)].blocks.push_back({extra.block, extra.frame});
  }
  for (size_t i = 0; i < slides.size(); ++i) {
    slides[i].index = static_cast<int64_t>(i + 1);
    slides[i].background = state.BackgroundForSlide(slides[i].index);
  }
  return slides;
}

// The short form is widened by doubling each digit, so "#0af" becomes "00aaff". SixDigitColor then
// decides whether the result is a colour; callers must handle an empty optional.
std::optional<std::string> hexRGB(std::string_view s) {
  std::string_view t = text::TrimSpace(s);
  if (!t.empty() && t[0] == '#') t.remove_prefix(1);
  std::string v(t);
  if (v.size() == 3) v = {v[0], v[0], v[1], v[1], v[2], v[2]};
  return office::SixDigitColor(v);
}

// Converts degrees to DrawingML's 60000ths of a degree, with 135 when none is given. The remainder
// keeps the sign of its left side, so -45 gives -2700000 and one added turn makes it 18900000; 405
// wraps to 2700000.
int64_t gradientAngle(std::optional<double> degrees) {
  constexpr int64_t kTurn = 21600000;
  int64_t a = TruncToInt(degrees.value_or(135) * 60000) % kTurn;
  // DrawingML angles are positive: a negative one is the same direction a turn later.
  if (a < 0) a += kTurn;
  return a;
}

namespace {

// A MIME type not listed falls back to ".png". That is only a first guess at the format:
// registerPicture looks at the bytes and states another content type when they disagree.
std::string_view extensionForMime(std::string_view mime) {
  std::string lower = text::ToLower(mime);
  if (lower == "image/gif") return ".gif";
  if (lower == "image/jpg" || lower == "image/jpeg") return ".jpg";
  if (lower == "image/svg+xml") return ".svg";
  return ".png";
}

// The content type the package's defaults give an extension (matched
// without regard to letter case), or empty.
std::string_view defaultContentType(std::string_view ext) {
  std::string e = text::ToLower(ext);
  if (e == ".png") return "image/png";
  if (e == ".jpg" || e == ".jpeg") return "image/jpeg";
  if (e == ".gif") return "image/gif";
  if (e == ".svg") return "image/svg+xml";
  return {};
}

// A part name takes the extension only when it is plain letters and digits.
bool plainExtension(std::string_view ext) {
  // The length test rejects a lone ".", which a file name ending in a dot would give.
  if (ext.size() < 2 || ext[0] != '.') return false;
  // std::isalnum is undefined for negative values, so the cast is needed for bytes above 127 where
  // char is signed.
  for (char c : ext.substr(1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// Embedded assets are decoded from base64 and take their extension from the MIME type; file assets
// are read from disk and keep the extension of their path. A null asset, another storage kind, an
// empty source or a failed read or decode all give nothing, so callers have one case to handle.
std::optional<assetPicture> assetBytes(const Asset* asset) {
  if (asset == nullptr) return std::nullopt;
  if (asset->storage == "embedded" && !asset->data.empty()) {
    auto decoded = base64::Decode(asset->data);
    if (!decoded) return std::nullopt;
    return assetPicture{std::move(*decoded), std::string(extensionForMime(asset->mime))};
  }
  if (asset->storage == "file" && !asset->path.empty()) {
    auto bytes = picture::ReadPictureFile(asset->path);
    if (!bytes) return std::nullopt;
    std::string base = fs::Base(asset->path);
    // The dot is sought in the base name, not in the whole path, so a dot in a folder name is not
    // taken for an extension.
    size_t dot = base.rfind('.');
    std::string ext = dot == std::string::npos ? std::string(extensionForMime(asset->mime)) : base.substr(dot);
    return assetPicture{std::move(*bytes), std::move(ext)};
  }
  return std::nullopt;
}

namespace {

struct Rect {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
};

// Appends the shapes of one slide to a string owned by the caller. It holds references only, so
// the string, assets, counter and image list must outlive it. Shape ids restart with each writer,
// while the picture counter belongs to the caller and can run on from slide to slide to keep
// picture names distinct.
class SlideWriter {
 public:
  SlideWriter(std::string& out, const std::map<std::string, Asset>& assets, int64_t& counter,
              std::vector<slideImage>& images)
      : out_(out), assets_(assets), counter_(counter), images_(images) {}

  // Registers the asset's picture on this slide; its relationship id, or
  // nothing when the asset has no usable bytes.
  std::optional<std::string> registerPicture(std::string_view assetId) {
    // Earlier registrations are not looked up: an asset shown twice on a slide is read twice and
    // gets two names and two relationship ids.
    auto it = assets_.find(std::string(assetId));
    auto pic = assetBytes(it == assets_.end() ? nullptr : &it->second);
    if (!pic) return std::nullopt;
    std::string ext = std::move(pic->ext);
    auto kind = picture::Sniff(pic->data);
    if (!plainExtension(ext) && kind) ext = std::string(kind->extension);
    // Left empty when the package default for the extension is enough. JPEG bytes named ".png" get
    // an explicit "image/jpeg"; PNG bytes named ".png" get none. Unrecognised bytes get
    // "application/octet-stream" only if the extension has no default either.
    std::string contentType;
    if (kind && defaultContentType(ext) != kind->type) contentType = std::string(kind->type);
    else if (!kind && defaultContentType(ext).empty()) contentType = "application/octet-stream";
    slideImage img;
    // Taken from the list size before the picture is added, so with an empty list the first
    // picture is rId2 and the next rId3. Adding the picture first would shift the ids.
    img.relId = fmt::format("rId{}", images_.size() + 2);
    img.name = fmt::format("image{}{}", counter_, ext);
    img.data = std::move(pic->data);
    img.contentType = std::move(contentType);
    // Advanced only for a picture that is really added, so an unusable asset leaves no gap in the
    // names.
    ++counter_;
    images_.push_back(std::move(img));
    return images_.back().relId;
  }

  // Each branch checks its colours or picture before writing, so a bad value leaves the slide
  // without a background element, not with half of one. A gradient needs both colours to be valid.
  void writeBackground(const SlideBackground& bg) {
    if (bg.kind == "color") {
      auto c = hexRGB(bg.color);
      if (!c) return;
      out_ += fmt::format(
          "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"{}\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>", *c);
    } else if (bg.kind == "gradient") {
      auto from = hexRGB(bg.from), to = hexRGB(bg.to);
      if (!from || !to) return;
      out_ += fmt::format(
          "<p:bg><p:bgPr><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"{}\"/></a:gs>"
          "<a:gs pos=\"100000\"><a:srgbClr val=\"{}\"/></a:gs></a:gsLst><a:lin ang=\"{}\" scaled=\"0\"/>"
          "</a:gradFill><a:effectLst/></p:bgPr></p:bg>",
          *from, *to, gradientAngle(bg.angle));
    } else if (bg.kind == "image") {
      auto rel = registerPicture(bg.assetId);
      if (!rel) return;
      out_ += fmt::format(
          "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"{}\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
          "<a:effectLst/></p:bgPr></p:bg>",
          *rel);
    }
  }

  // Frame values are percentages of the slide, turned into EMU here. Unlike flowing blocks, each
  // framed block gets a shape of its own.
  void writeFramedBlock(const Block& b, const BlockFrame& f) {
    Rect r;
    // Multiplying first keeps whole percentages exact (29% is 3535680, not 3535679).
    auto scale = [](double percent, int64_t size) { return TruncToInt(percent * static_cast<double>(size) / 100); };
    r.x = scale(f.x, kSlideWidth);
    // Within range before the height is taken from it.
    r.y = std::clamp(scale(f.y, kSlideHeight), kMinOffsetEMU, kMaxEMU);
    r.cx = std::max<int64_t>(1, scale(f.width, kSlideWidth));
    // Without a height the box runs from its top to the bottom edge of the slide: a y of 25 leaves
    // 75% of the slide height. A top at or below that edge would give zero or less, which is
    // raised to 1.
    r.cy = std::max<int64_t>(1, f.height ? scale(*f.height, kSlideHeight) : kSlideHeight - r.y);
    if (b.type == "image") {
      if (b.image) writePicture(b.image->assetId, b.image->alt, r);
    } else if (b.type == "component") {
      // A component is drawn as its fallback picture, named by its component id; without a
      // fallback asset nothing is written.
      if (!b.fallbackAssetId.empty()) writePicture(b.fallbackAssetId, b.componentId, r);
    } else if (b.type == "pageBreak") {
    } else {
      // Font sizes are in hundredths of a point: 1600 is 16 pt, and headings get 32 pt at level 1
      // or less and 22 pt below that.
      int64_t size = 1600;
      if (b.type == "heading") size = b.level <= 1 ? 3200 : 2200;
      std::vector<const Block*> one{&b};
      writeTextBox("Block", r, size, one);
    }
  }

  // Lays out the blocks that have no frame. They are first sorted into title, subtitle, media and
  // remaining content, because the width of the content box and the place of the media box depend
  // on which groups are empty.
  void writeFixedBoxes(const std::vector<const Block*>& flowing, bool slideEmpty) {
    const Block* title = nullptr;
    const Block* subtitle = nullptr;
    std::vector<const Block*> media, content;
    for (const Block* b : flowing) {
      // Only the first level-1 and the first level-2 heading get boxes of their own; later ones
      // fall through to the content box.
      if (b->type == "heading" && b->level == 1 && !title) title = b;
      else if (b->type == "heading" && b->level == 2 && !subtitle) subtitle = b;
      else if (b->type == "image" || b->type == "table") media.push_back(b);
      else content.push_back(b);
    }
    if (title) writeTextBox("Title", {610000, 520000, 10970000, 860000}, 3600, {title});
    if (subtitle) writeTextBox("Subtitle", {760000, 1370000, 10450000, 520000}, 1800, {subtitle});
    // With media present the text narrows to 4860000 and ends at x 5680000, which leaves a gap of
    // 420000 before the media box at 6100000. Change these numbers together.
    if (!content.empty())
      writeTextBox("Content", {820000, 2140000, media.empty() ? 10000000 : 4860000, 3720000}, 1650, content);
    Rect mediaBox = content.empty() ? Rect{1220000, 1500000, 9750000, 4300000} : Rect{6100000, 2140000, 4900000, 3300000};
    for (const Block* b : media) {
      if (b->type == "image") {
        if (!b->image) continue;
        Rect r = mediaBox;
        // A known pixel size replaces the size of the box but not its position, at 9525 EMU per
        // pixel (96 per inch): 100 pixels become 952500. If either side is missing, the whole box
        // is used.
        if (b->image->width > 0 && b->image->height > 0) {
          r.cx = TruncToInt(static_cast<double>(b->image->width) * 9525);
          r.cy = TruncToInt(static_cast<double>(b->image->height) * 9525);
        }
        writePicture(b->image->assetId, b->image->alt, r);
      } else {
        writeTextBox("Table", mediaBox, 1300, {b});
      }
    }
    // Depends on all the slide's blocks, not just the flowing ones, so a slide made only of framed
    // blocks gets no blank text box over it.
    if (slideEmpty) {
      Block empty;
      empty.type = "paragraph";
      writeTextBox("Empty", {1220000, 2500000, 9750000, 1000000}, 1600, {&empty});
    }
  }

 private:
  int64_t nextShapeId() { return shapeId_++; }

  // Within the format's ranges, as the Word writer keeps its pictures:
  // frames and pixel sizes may be any number.
  static Rect withinRange(Rect r) {
    r.x = std::clamp(r.x, kMinOffsetEMU, kMaxEMU);
    r.y = std::clamp(r.y, kMinOffsetEMU, kMaxEMU);
    r.cx = std::clamp<int64_t>(r.cx, 1, kMaxEMU);
    r.cy = std::clamp<int64_t>(r.cy, 1, kMaxEMU);
    return r;
  }

  // The picture is registered before any XML is written, so an unusable asset leaves neither a
  // broken reference nor a used shape id. The name may be alt text from the document and must be
  // escaped.
  void writePicture(std::string_view assetId, std::string_view name, const Rect& given) {
    auto rel = registerPicture(assetId);
    if (!rel) return;
    Rect r = withinRange(given);
    out_ += fmt::format("<p:pic><p:nvPicPr><p:cNvPr id=\"{}\" name=\"", nextShapeId());
    AppendEscaped(out_, name);
    out_ += fmt::format(
        "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"{}\"/><a:stretch><a:fillRect/>"
        "</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"{}\" y=\"{}\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>",
        *rel, r.x, r.y, r.cx, r.cy);
  }

  void writeTextBox(std::string_view name, const Rect& given, int64_t size, const std::vector<const Block*>& blocks) {
    Rect r = withinRange(given);
    out_ += fmt::format("<p:sp><p:nvSpPr><p:cNvPr id=\"{}\" name=\"", nextShapeId());
    AppendEscaped(out_, name);
    out_ += fmt::format(
        "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"{}\" y=\"{}\"/>"
        "<a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
        "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:normAutofit fontScale=\"100000\" lnSpcReduction=\"0\"/>"
        "</a:bodyPr><a:lstStyle/>",
        r.x, r.y, r.cx, r.cy);
    size_t before = out_.size();
    for (const Block* b : blocks) writeParagraph(*b, size);
    // A text body needs one paragraph at least (a table without rows has none).
    if (out_.size() == before) out_ += "<a:p/>";
    out_ += "</p:txBody></p:sp>";
  }

  // Writes one block as paragraphs. A table gives one paragraph per row with cells joined by four
  // spaces, so cells "A" and "B" read "A    B"; cell formatting is dropped. Images and page breaks
  // write nothing.
  void writeParagraph(const Block& b, int64_t size) {
    if (b.type == "image" || b.type == "pageBreak") return;
    if (b.type == "table") {
      for (const auto& row : b.rows) {
        std::vector<std::string> cells;
        for (const auto& cell : row.cells) cells.push_back(blocksText(cell.blocks));
        TextRun run;
        run.text = text::Join(cells, "    ");
        out_ += "<a:p>";
        writeRun(run, size);
        out_ += "</a:p>";
      }
      return;
    }
    out_ += "<a:p>";
    // Paragraph properties must come first inside the paragraph, before its runs. The negative
    // indent pulls the bullet back from the left margin.
    if (b.type == "listItem")
      out_ += "<a:pPr marL=\"342900\" indent=\"-228600\"><a:buChar char=\"\u2022\"/></a:pPr>";
    // An empty run carries the font size, so a blank paragraph keeps the height of its text.
    if (b.content.empty()) out_ += fmt::format("<a:r><a:rPr lang=\"es-MX\" sz=\"{}\"/><a:t></a:t></a:r>", size);
    for (const auto& run : b.content) writeRun(run, size);
    out_ += "</a:p>";
  }

  // Must be called inside an open paragraph. Each newline closes that paragraph and opens another,
  // so "a\nb" ends up as two paragraphs with the same run properties, and the caller's closing tag
  // ends the last one.
  void writeRun(const TextRun& run, int64_t size) {
    std::string props = runProperties(run, size);
    auto pieces = text::Split(run.text, "\n");
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) out_ += "</a:p><a:p>";
      out_ += "<a:r>";
      out_ += props;
      out_ += "<a:t>";
      AppendEscaped(out_, pieces[i]);
      out_ += "</a:t></a:r>";
    }
  }

  // Bold, italic and underline add up over the marks, but each textStyle mark sets both colour and
  // typeface afresh. A red mark followed by one with only a font family therefore leaves the run
  // without a colour.
  static std::string runProperties(const TextRun& run, int64_t size) {
    bool bold = false, italic = false, underline = false;
    std::optional<std::string> color;
    std::string typeface;
    for (const auto& m : run.marks) {
      if (m.type == "bold") bold = true;
      else if (m.type == "italic") italic = true;
      else if (m.type == "underline") underline = true;
      else if (m.type == "textStyle") {
        auto c = m.attrs.find("color");
        color = c == m.attrs.end() ? std::nullopt : office::SixDigitColor(c->second);
        auto f = m.attrs.find("fontFamily");
        typeface = f == m.attrs.end() ? std::string() : f->second;
      }
    }
    std::string s = fmt::format("<a:rPr lang=\"es-MX\" sz=\"{}\"", size);
    if (bold) s += " b=\"1\"";
    if (italic) s += " i=\"1\"";
    if (underline) s += " u=\"sng\"";
    if (!color && typeface.empty()) return s + "/>";
    s += ">";
    // The schema fixes the order of these children: the fill must come before the Latin typeface.
    if (color) s += fmt::format("<a:solidFill><a:srgbClr val=\"{}\"/></a:solidFill>", *color);
    if (!typeface.empty()) {
      s += "<a:latin typeface=\"";
      AppendEscaped(s, typeface);
      s += "\"/>";
    }
    return s + "</a:rPr>";
  }

  // Gathers text depth first, going into tables nested in cells. Other block types add nothing.
  static void collectText(const std::vector<Block>& blocks, std::vector<std::string>& parts) {
    for (const Block& b : blocks) {
      if (b.type == "paragraph" || b.type == "heading" || b.type == "listItem") {
        for (const auto& run : b.content) parts.push_back(run.text);
      } else if (b.type == "table") {
        for (const auto& row : b.rows)
          for (const auto& cell : row.cells) collectText(cell.blocks, parts);
      }
    }
  }

  static std::string blocksText(const std::vector<Block>& blocks) {
    std::vector<std::string> parts;
    collectText(blocks, parts);
    return text::Join(parts, " ");
  }

  std::string& out_;
  const std::map<std::string, Asset>& assets_;
  int64_t& counter_;
  std::vector<slideImage>& images_;
  // Id 1 belongs to the root group that buildSlideXML writes, so shapes start at 2.
  int64_t shapeId_ = 2;
};

}  // namespace

std::string buildSlideXML(const slide& s, const std::map<std::string, Asset>& assets, int64_t& pictureCounter,
                          std::vector<slideImage>& images) {
  std::string out(kXMLHeader);
  out += "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>";
  SlideWriter w(out, assets, pictureCounter, images);
  // The background has to stand before the shape tree in the slide. An image background is thus
  // also registered first and takes the first picture relationship id.
  w.writeBackground(s.background);
  out += "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
         "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
         "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
  // Points into the slide's own blocks, which stay unchanged for the whole call. Framed blocks are
  // written at once and flowing ones afterwards, so the fixed boxes lie above framed shapes where
  // they overlap.
  std::vector<const Block*> flowing;
  for (const auto& pb : s.blocks) {
    if (pb.frame) w.writeFramedBlock(pb.block, *pb.frame);
    else flowing.push_back(&pb.block);
  }
  w.writeFixedBoxes(flowing, s.blocks.empty());
  out += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  return out;
}

}  // namespace nuvra::pptx::internal
