// The native document: the one document model every part of the system
// exchanges (files, the web page, converters, the assistant). Plain values
// that own their content; JSON shape fixed by the field declarations below.
// Optional sub-records that most values lack are boxed (heap-held) so that
// large documents stay small in memory.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/box.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::workdoc {

using json::kEmptyArray;
using json::kOmitEmpty;

inline constexpr int64_t kSchemaVersion = 2;

struct DocumentMetadata {
  std::string title;
  std::string createdAt;
  std::string updatedAt;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("title", s.title);
    v("createdAt", s.createdAt, kOmitEmpty);
    v("updatedAt", s.updatedAt, kOmitEmpty);
  }
  bool operator==(const DocumentMetadata&) const = default;
};

// Page margins in points; also the wrap distance (points) and crop (percent).
struct PageMargins {
  double top = 0, right = 0, bottom = 0, left = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("top", s.top);
    v("right", s.right);
    v("bottom", s.bottom);
    v("left", s.left);
  }
  bool operator==(const PageMargins&) const = default;
};

struct DocumentLayout {
  std::string pageSize;
  std::string orientation;
  std::string marginPreset;
  int64_t columns = 0;
  std::optional<PageMargins> margins;
  std::string headerText;
  std::string footerText;
  int64_t pageNumberStart = 0;
  std::string pageNumberFormat;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("pageSize", s.pageSize);
    v("orientation", s.orientation);
    v("marginPreset", s.marginPreset);
    v("columns", s.columns, kOmitEmpty);
    v("margins", s.margins, kOmitEmpty);
    v("headerText", s.headerText, kOmitEmpty);
    v("footerText", s.footerText, kOmitEmpty);
    v("pageNumberStart", s.pageNumberStart, kOmitEmpty);
    v("pageNumberFormat", s.pageNumberFormat, kOmitEmpty);
  }
  bool operator==(const DocumentLayout&) const = default;
};

struct ImagePosition {
  int64_t x = 0, y = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("x", s.x);
    v("y", s.y);
  }
  bool operator==(const ImagePosition&) const = default;
};

struct ImageSize {
  double widthPt = 0, heightPt = 0;
  bool lockAspectRatio = false;
  int64_t originalWidthPx = 0, originalHeightPx = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("widthPt", s.widthPt);
    v("heightPt", s.heightPt);
    v("lockAspectRatio", s.lockAspectRatio);
    v("originalWidthPx", s.originalWidthPx, kOmitEmpty);
    v("originalHeightPx", s.originalHeightPx, kOmitEmpty);
  }
  bool operator==(const ImageSize&) const = default;
};

// Shared shape of the horizontal and vertical anchor positions.
struct ImageAxisPosition {
  std::string relativeTo;
  std::string align;
  double offsetPt = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("relativeTo", s.relativeTo, kOmitEmpty);
    v("align", s.align, kOmitEmpty);
    v("offsetPt", s.offsetPt, kOmitEmpty);
  }
  bool operator==(const ImageAxisPosition&) const = default;
};
using ImageHorizontalPosition = ImageAxisPosition;
using ImageVerticalPosition = ImageAxisPosition;

struct ImagePlacement {
  std::string kind;  // "inline" or "anchored"
  std::string anchorBlockId;
  std::string behavior;
  bool lockAnchor = false;
  ImageHorizontalPosition horizontal;
  ImageVerticalPosition vertical;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("kind", s.kind);
    v("anchorBlockId", s.anchorBlockId, kOmitEmpty);
    v("behavior", s.behavior, kOmitEmpty);
    v("lockAnchor", s.lockAnchor, kOmitEmpty);
    v("horizontal", s.horizontal);
    v("vertical", s.vertical);
  }
  bool operator==(const ImagePlacement&) const = default;
};

struct ImageWrapping {
  std::string type;
  std::string side;
  PageMargins distancePt;
  std::vector<ImagePosition> polygon;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("type", s.type);
    v("side", s.side, kOmitEmpty);
    v("distancePt", s.distancePt);
    v("polygon", s.polygon, kOmitEmpty);
  }
  bool operator==(const ImageWrapping&) const = default;
};

struct ImageTransform {
  double rotationDeg = 0;
  bool flipHorizontal = false, flipVertical = false;
  PageMargins crop;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("rotationDeg", s.rotationDeg, kOmitEmpty);
    v("flipHorizontal", s.flipHorizontal, kOmitEmpty);
    v("flipVertical", s.flipVertical, kOmitEmpty);
    v("crop", s.crop);
  }
  bool operator==(const ImageTransform&) const = default;
};

struct ImageStacking {
  int64_t zIndex = 0;
  bool allowOverlap = false, behindText = false;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("zIndex", s.zIndex, kOmitEmpty);
    v("allowOverlap", s.allowOverlap, kOmitEmpty);
    v("behindText", s.behindText, kOmitEmpty);
  }
  bool operator==(const ImageStacking&) const = default;
};

struct ImageAccessibility {
  std::string alt, title;
  bool decorative = false;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("alt", s.alt, kOmitEmpty);
    v("title", s.title, kOmitEmpty);
    v("decorative", s.decorative, kOmitEmpty);
  }
  bool operator==(const ImageAccessibility&) const = default;
};

struct ImageCaption {
  std::string label, text;
  int64_t number = 0;
  std::string position;  // "above", otherwise below
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("label", s.label, kOmitEmpty);
    v("text", s.text, kOmitEmpty);
    v("number", s.number, kOmitEmpty);
    v("position", s.position, kOmitEmpty);
  }
  bool operator==(const ImageCaption&) const = default;
};

struct ImageBlock {
  std::string objectId;
  std::string assetId;
  int64_t width = 0, height = 0;  // pixels
  std::string alt;
  std::string wrap;
  std::string float_;  // "float" in JSON
  ImagePosition position;
  Box<ImageSize> size;
  Box<ImagePlacement> placement;
  Box<ImageWrapping> wrapping;
  Box<ImageTransform> transform;
  Box<ImageStacking> stacking;
  Box<ImageAccessibility> accessibility;
  Box<ImageCaption> caption;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("objectId", s.objectId, kOmitEmpty);
    v("assetId", s.assetId);
    v("width", s.width, kOmitEmpty);
    v("height", s.height, kOmitEmpty);
    v("alt", s.alt, kOmitEmpty);
    v("wrap", s.wrap, kOmitEmpty);
    v("float", s.float_, kOmitEmpty);
    v("position", s.position);
    v("size", s.size, kOmitEmpty);
    v("placement", s.placement, kOmitEmpty);
    v("wrapping", s.wrapping, kOmitEmpty);
    v("transform", s.transform, kOmitEmpty);
    v("stacking", s.stacking, kOmitEmpty);
    v("accessibility", s.accessibility, kOmitEmpty);
    v("caption", s.caption, kOmitEmpty);
  }
  bool operator==(const ImageBlock&) const = default;
};

struct Mark {
  std::string type;  // bold, italic, underline, strike, code, link, textStyle
  std::map<std::string, std::string> attrs;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("type", s.type);
    v("attrs", s.attrs, kOmitEmpty);
  }
  bool operator==(const Mark&) const = default;
};

// The marks of a run. Copies share one list, so that the many runs of one
// look (a book's body text) hold it once between them; edit() gives a run a
// list of its own before it changes. Reads as the vector it holds; its JSON
// is that vector's.
class Marks {
 public:
  using value_type = Mark;
  using const_iterator = std::vector<Mark>::const_iterator;

  Marks() = default;
  Marks(std::vector<Mark> v) : p_(v.empty() ? nullptr : std::make_shared<std::vector<Mark>>(std::move(v))) {}
  Marks(std::initializer_list<Mark> l) : Marks(std::vector<Mark>(l)) {}

  const std::vector<Mark>& list() const { return p_ ? *p_ : Empty(); }
  operator const std::vector<Mark>&() const { return list(); }
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const Mark& operator[](size_t i) const { return list()[i]; }
  const Mark& front() const { return list().front(); }
  const Mark& back() const { return list().back(); }

  std::vector<Mark>& edit() {
    if (!p_) p_ = std::make_shared<std::vector<Mark>>();
    else if (p_.use_count() > 1) p_ = std::make_shared<std::vector<Mark>>(*p_);
    return *p_;
  }
  void push_back(Mark m) { edit().push_back(std::move(m)); }
  // Whether both hold the very same list (not only equal ones).
  bool SharesWith(const Marks& o) const { return p_ == o.p_; }

  friend bool operator==(const Marks& a, const Marks& b) { return a.p_ == b.p_ || a.list() == b.list(); }
  // Friends, so that only a Marks finds them: a vector of marks converts to
  // one and would otherwise be written through them without end.
  friend void JsonEncode(json::Writer& w, const Marks& m) { json::Encode(w, m.list()); }
  friend bool JsonIsEmpty(const Marks& m) { return m.empty(); }
  friend Status JsonRead(json::Reader& r, Marks& m) {
    std::vector<Mark> v;
    NUVRA_CHECK(json::Read(r, v));
    m = std::move(v);
    return Ok();
  }
  friend Status JsonDecode(json::Value& node, Marks& m) {
    std::vector<Mark> v;
    NUVRA_CHECK(json::Decode(node, v));
    m = std::move(v);
    return Ok();
  }

 private:
  static const std::vector<Mark>& Empty() {
    static const std::vector<Mark> empty;
    return empty;
  }
  std::shared_ptr<std::vector<Mark>> p_;
};

// Text with its marks, or an inline image.
struct TextRun {
  std::string text;
  Marks marks;
  Box<ImageBlock> image;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("text", s.text, kOmitEmpty);
    v("marks", s.marks, kOmitEmpty);
    v("image", s.image, kOmitEmpty);
  }
  bool operator==(const TextRun&) const = default;
};

struct BlockAttrs {
  std::string textAlign;
  int64_t indent = 0;
  std::string lineHeight;
  std::string fontFamily;
  std::string fontSize;
  std::string color;
  std::string backgroundColor;
  std::string textFit;
  std::string styleRole;
  double spacingBefore = 0;
  double spacingAfter = 0;
  bool keepWithNext = false;
  bool keepTogether = false;
  bool pageBreakBefore = false;
  bool avoidPageBreak = false;
  std::string tocTargetId;
  int64_t tocLevel = 0;
  int64_t tocPageNumber = 0;
  std::vector<std::optional<int64_t>> columnWidths;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("textAlign", s.textAlign, kOmitEmpty);
    v("indent", s.indent, kOmitEmpty);
    v("lineHeight", s.lineHeight, kOmitEmpty);
    v("fontFamily", s.fontFamily, kOmitEmpty);
    v("fontSize", s.fontSize, kOmitEmpty);
    v("color", s.color, kOmitEmpty);
    v("backgroundColor", s.backgroundColor, kOmitEmpty);
    v("textFit", s.textFit, kOmitEmpty);
    v("styleRole", s.styleRole, kOmitEmpty);
    v("spacingBefore", s.spacingBefore, kOmitEmpty);
    v("spacingAfter", s.spacingAfter, kOmitEmpty);
    v("keepWithNext", s.keepWithNext, kOmitEmpty);
    v("keepTogether", s.keepTogether, kOmitEmpty);
    v("pageBreakBefore", s.pageBreakBefore, kOmitEmpty);
    v("avoidPageBreak", s.avoidPageBreak, kOmitEmpty);
    v("tocTargetId", s.tocTargetId, kOmitEmpty);
    v("tocLevel", s.tocLevel, kOmitEmpty);
    v("tocPageNumber", s.tocPageNumber, kOmitEmpty);
    v("columnWidths", s.columnWidths, kOmitEmpty);
  }
  bool operator==(const BlockAttrs&) const = default;
};

// A record that is nearly always empty, held on the heap only once something
// in it is set, so that the records carrying it stay small. It reads as the
// empty record when unset (`->` never allocates); `edit()` allocates. Its
// JSON is the record's own: an unset one is written as the empty record.
template <class T>
class Sparse {
 public:
  using value_type = T;

  Sparse() = default;
  Sparse(const T& v) { *this = v; }
  Sparse(T&& v) { *this = std::move(v); }
  Sparse& operator=(const T& v) {
    if (v == Empty()) p_ = std::nullopt;
    else p_ = v;
    return *this;
  }
  Sparse& operator=(T&& v) {
    if (v == Empty()) p_ = std::nullopt;
    else p_ = std::move(v);
    return *this;
  }

  const T& operator*() const { return p_ ? *p_ : Empty(); }
  const T* operator->() const { return p_ ? &*p_ : &Empty(); }
  T& edit() {
    if (!p_) p_ = T{};
    return *p_;
  }
  // Whether a record is held (it may still be empty after edit()).
  bool held() const { return p_.has_value(); }
  // For the JSON codec, which reads this as an optional: it is never absent.
  bool has_value() const { return true; }
  void reset() { p_ = std::nullopt; }

  friend bool operator==(const Sparse& a, const Sparse& b) { return *a == *b; }

 private:
  static const T& Empty() {
    static const T empty{};
    return empty;
  }
  Box<T> p_;
};

template <class T>
void JsonEncode(json::Writer& w, const Sparse<T>& v) {
  json::Encode(w, *v);
}

}  // namespace nuvra::workdoc

namespace nuvra::json {
template <class T>
struct IsOptional<workdoc::Sparse<T>> : std::true_type {};
}  // namespace nuvra::json

namespace nuvra::workdoc {

struct TableRow;

struct Block {
  std::string id;
  std::string type;  // paragraph, heading, listItem, pageBreak, image, table, component
  int64_t level = 0;
  bool ordered = false;
  std::vector<TextRun> content;
  std::vector<TableRow> rows;
  Box<ImageBlock> image;
  Sparse<BlockAttrs> attrs;
  std::vector<Block> blocks;  // carried as they are
  std::string componentId;
  int64_t version = 0;
  std::map<std::string, json::Value> props;
  std::map<std::string, json::Value> animation;
  std::string fallbackAssetId;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("type", s.type);
    v("level", s.level, kOmitEmpty);
    v("ordered", s.ordered, kOmitEmpty);
    v("content", s.content, kOmitEmpty);
    v("rows", s.rows, kOmitEmpty);
    v("image", s.image, kOmitEmpty);
    v("attrs", s.attrs);
    v("blocks", s.blocks, kOmitEmpty);
    v("componentId", s.componentId, kOmitEmpty);
    v("version", s.version, kOmitEmpty);
    v("props", s.props, kOmitEmpty);
    v("animation", s.animation, kOmitEmpty);
    v("fallbackAssetId", s.fallbackAssetId, kOmitEmpty);
  }
  bool operator==(const Block&) const;
};

struct TableCell {
  std::vector<Block> blocks;
  int64_t colSpan = 0, rowSpan = 0;
  std::vector<std::optional<int64_t>> columnWidths;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("blocks", s.blocks);
    v("colSpan", s.colSpan, kOmitEmpty);
    v("rowSpan", s.rowSpan, kOmitEmpty);
    v("columnWidths", s.columnWidths, kOmitEmpty);
  }
  bool operator==(const TableCell&) const = default;
};

struct TableRow {
  std::vector<TableCell> cells;
  int64_t rowHeight = 0;
  std::optional<bool> allowBreakAcrossPages;
  bool repeatHeader = false;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("cells", s.cells);
    v("rowHeight", s.rowHeight, kOmitEmpty);
    v("allowBreakAcrossPages", s.allowBreakAcrossPages, kOmitEmpty);
    v("repeatHeader", s.repeatHeader, kOmitEmpty);
  }
  bool operator==(const TableRow&) const = default;
};

inline bool Block::operator==(const Block& o) const {
  return id == o.id && type == o.type && level == o.level && ordered == o.ordered && content == o.content &&
         rows == o.rows && image == o.image && attrs == o.attrs && blocks == o.blocks &&
         componentId == o.componentId && version == o.version && props == o.props && animation == o.animation &&
         fallbackAssetId == o.fallbackAssetId;
}

struct Asset {
  std::string mime;
  std::string storage;  // "embedded" or "file"
  std::string data;     // Base64, for embedded storage
  std::string path;     // for file storage
  std::string sourceUrl;
  std::string attribution;
  std::string license;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("mime", s.mime);
    v("storage", s.storage);
    v("data", s.data, kOmitEmpty);
    v("path", s.path, kOmitEmpty);
    v("sourceUrl", s.sourceUrl, kOmitEmpty);
    v("attribution", s.attribution, kOmitEmpty);
    v("license", s.license, kOmitEmpty);
  }
  bool operator==(const Asset&) const = default;
};

struct NativeDocument {
  int64_t schemaVersion = 0;
  std::string kind;  // document, presentation, spreadsheet, diagram
  DocumentMetadata metadata;
  DocumentLayout layout;
  std::vector<Block> blocks;
  std::map<std::string, Asset> assets;
  std::map<std::string, json::Value> extensions;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("schemaVersion", s.schemaVersion);
    v("kind", s.kind);
    v("metadata", s.metadata);
    v("layout", s.layout);
    v("blocks", s.blocks);
    v("assets", s.assets, kOmitEmpty);
    v("extensions", s.extensions, kOmitEmpty);
  }
  bool operator==(const NativeDocument&) const = default;

  // The first broken structural rule, or Ok. Does not change the document.
  Status Validate() const;
};

// A new empty document titled `title` (trimmed; "Documento sin titulo" when blank).
NativeDocument NewNativeDocument(std::string_view title, const Clock& clock = SystemClock());

// Brings schema 1 or 2 to 2, fills the image records older documents lack and
// repairs block ids. Pure.
Result<NativeDocument> MigrateNativeDocument(NativeDocument doc);
// The same on the document itself; on failure it is left as it was.
Status MigrateNativeDocumentInPlace(NativeDocument& doc);

// CR LF and lone CR become LF; white space trimmed at both ends.
std::string NormalizeContent(std::string_view text);
// Lines of the text after the same line-end replacements (not trimmed).
std::vector<std::string> Paragraphs(std::string_view text);
// A file-name stem (no extension) made from a title.
std::string SuggestedFilename(std::string_view title);

// JSON text of a document (compact or indented), and reading it back.
Result<std::string> EncodeNativeDocument(const NativeDocument& doc, bool indent = false);
Result<NativeDocument> DecodeNativeDocument(std::string_view text);

}  // namespace nuvra::workdoc
