#include "nuvra-shared/docx/import_native.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/number.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/importer.h"

namespace nuvra::docx {

using workdoc::Block;
using workdoc::NativeDocument;

namespace detail {

std::vector<workdoc::Mark> nativeMarks(const docxRunStyle& s) {
  std::vector<workdoc::Mark> marks;
  // Exactly what is made (a link mark may still follow): most runs have none,
  // and an empty reservation would still allocate for every run.
  bool styled = !s.color.empty() || !s.fontSize.empty() || !s.fontFamily.empty();
  if (size_t n = static_cast<size_t>(s.bold) + s.italic + s.underline + s.strike + s.code + !s.highlight.empty() + styled;
      n > 0)
    marks.reserve(n);
  if (s.bold) marks.push_back({.type = "bold"});
  if (s.italic) marks.push_back({.type = "italic"});
  if (s.underline) marks.push_back({.type = "underline"});
  if (s.strike) marks.push_back({.type = "strike"});
  if (s.code) marks.push_back({.type = "code"});
  if (!s.highlight.empty()) marks.push_back({.type = "highlight", .attrs = {{"color", s.highlight}}});
  if (styled) {
    workdoc::Mark m{.type = "textStyle"};
    if (!s.color.empty()) m.attrs["color"] = s.color;
    if (!s.fontSize.empty()) m.attrs["fontSize"] = s.fontSize;
    if (!s.fontFamily.empty()) m.attrs["fontFamily"] = s.fontFamily;
    marks.push_back(std::move(m));
  }
  return marks;
}

namespace {

// The elements the body's walk reads outside a drawing (its own, the
// numbering's, the links' and the page layout's), told apart once each.
// Any other is kOther and passes at that cost alone: a hostile part is
// mostly elements nobody reads.
enum class Tag : uint8_t {
  kOther, kB, kBr, kCantSplit, kColor, kDrawing, kDstrike, kEndnote, kEndnoteRef, kEndnoteReference, kFldChar,
  kFldSimple, kFootnote, kFootnoteRef, kFootnoteReference, kGridAfter, kGridBefore, kGridSpan, kHighlight,
  kHyperlink, kI, kIlvl, kImagedata, kInd, kInstrText, kJc, kKeepLines, kKeepNext, kNumId, kNumPr, kObject,
  kOutlineLvl, kP, kPPr, kPStyle, kPageBreakBefore, kPgMar, kPgNumType, kPgSz, kPict, kR, kRFonts, kRPr, kRStyle, kRect,
  kShape, kShd, kSpacing, kStrike, kSz, kT, kTab, kTabs, kTbl, kTblHeader, kTc, kTr, kTrHeight, kU, kVMerge
};

// Whether `n`, of the literal's length, holds it.
template <size_t N>
bool same(std::string_view n, const char (&literal)[N]) {
  return std::memcmp(n.data(), literal, N - 1) == 0;
}

Tag tagOf(std::string_view n) {
  // By length, then comparisons of that known length: a few loads each, and
  // none at all for a length the walk never reads.
  switch (n.size()) {
    case 1:
      switch (n[0]) {
        case 'b': return Tag::kB;
        case 'i': return Tag::kI;
        case 'p': return Tag::kP;
        case 'r': return Tag::kR;
        case 't': return Tag::kT;
        case 'u': return Tag::kU;
      }
      break;
    case 2:
      if (same(n, "br")) return Tag::kBr;
      if (same(n, "jc")) return Tag::kJc;
      if (same(n, "sz")) return Tag::kSz;
      if (same(n, "tc")) return Tag::kTc;
      if (same(n, "tr")) return Tag::kTr;
      break;
    case 3:
      if (same(n, "rPr")) return Tag::kRPr;
      if (same(n, "pPr")) return Tag::kPPr;
      if (same(n, "shd")) return Tag::kShd;
      if (same(n, "ind")) return Tag::kInd;
      if (same(n, "tab")) return Tag::kTab;
      if (same(n, "tbl")) return Tag::kTbl;
      break;
    case 4:
      if (same(n, "ilvl")) return Tag::kIlvl;
      if (same(n, "pgSz")) return Tag::kPgSz;
      if (same(n, "pict")) return Tag::kPict;
      if (same(n, "rect")) return Tag::kRect;
      if (same(n, "tabs")) return Tag::kTabs;
      break;
    case 5:
      if (same(n, "color")) return Tag::kColor;
      if (same(n, "numId")) return Tag::kNumId;
      if (same(n, "numPr")) return Tag::kNumPr;
      if (same(n, "pgMar")) return Tag::kPgMar;
      if (same(n, "shape")) return Tag::kShape;
      break;
    case 6:
      if (same(n, "object")) return Tag::kObject;
      if (same(n, "pStyle")) return Tag::kPStyle;
      if (same(n, "rFonts")) return Tag::kRFonts;
      if (same(n, "rStyle")) return Tag::kRStyle;
      if (same(n, "strike")) return Tag::kStrike;
      if (same(n, "vMerge")) return Tag::kVMerge;
      break;
    case 7:
      if (same(n, "drawing")) return Tag::kDrawing;
      if (same(n, "spacing")) return Tag::kSpacing;
      if (same(n, "dstrike")) return Tag::kDstrike;
      if (same(n, "endnote")) return Tag::kEndnote;
      if (same(n, "fldChar")) return Tag::kFldChar;
      break;
    case 8:
      if (same(n, "footnote")) return Tag::kFootnote;
      if (same(n, "keepNext")) return Tag::kKeepNext;
      if (same(n, "gridSpan")) return Tag::kGridSpan;
      if (same(n, "trHeight")) return Tag::kTrHeight;
      break;
    case 9:
      if (same(n, "cantSplit")) return Tag::kCantSplit;
      if (same(n, "fldSimple")) return Tag::kFldSimple;
      if (same(n, "gridAfter")) return Tag::kGridAfter;
      if (same(n, "hyperlink")) return Tag::kHyperlink;
      if (same(n, "highlight")) return Tag::kHighlight;
      if (same(n, "keepLines")) return Tag::kKeepLines;
      if (same(n, "imagedata")) return Tag::kImagedata;
      if (same(n, "instrText")) return Tag::kInstrText;
      if (same(n, "pgNumType")) return Tag::kPgNumType;
      if (same(n, "tblHeader")) return Tag::kTblHeader;
      break;
    case 10:
      if (same(n, "endnoteRef")) return Tag::kEndnoteRef;
      if (same(n, "gridBefore")) return Tag::kGridBefore;
      if (same(n, "outlineLvl")) return Tag::kOutlineLvl;
      break;
    case 11:
      if (same(n, "footnoteRef")) return Tag::kFootnoteRef;
      break;
    case 15:
      if (same(n, "pageBreakBefore")) return Tag::kPageBreakBefore;
      break;
    case 16:
      if (same(n, "endnoteReference")) return Tag::kEndnoteReference;
      break;
    case 17:
      if (same(n, "footnoteReference")) return Tag::kFootnoteReference;
      break;
  }
  return Tag::kOther;
}

// The elements applyRunProperty reads.
bool isRunProperty(Tag tag) {
  return tag == Tag::kB || tag == Tag::kI || tag == Tag::kU || tag == Tag::kSz || tag == Tag::kColor ||
         tag == Tag::kRFonts || tag == Tag::kStrike || tag == Tag::kDstrike || tag == Tag::kHighlight ||
         tag == Tag::kShd;
}

// Run properties shared by style definitions and runs.
void applyRunProperty(docxRunStyle& s, Tag tag, std::string_view name, const xml::Attributes& attrs) {
  switch (tag) {
    case Tag::kB: s.bold = toggleEnabled(name, attrs.Get("val")); break;
    case Tag::kI: s.italic = toggleEnabled(name, attrs.Get("val")); break;
    case Tag::kU: s.underline = toggleEnabled(name, attrs.Get("val")); break;
    case Tag::kStrike:
    case Tag::kDstrike: s.strike = toggleEnabled(name, attrs.Get("val")); break;
    case Tag::kSz: s.fontSize = halfPointsToPx(attrs.Get("val")); break;
    case Tag::kColor:
      if (std::string c = colorValue(attrs.Get("val")); !c.empty()) s.color = std::move(c);
      break;
    case Tag::kRFonts: s.fontFamily = firstNonEmpty({attrs.Get("ascii"), attrs.Get("hAnsi"), attrs.Get("cs")}); break;
    case Tag::kHighlight: s.highlight = highlightColor(attrs.Get("val")); break;
    case Tag::kShd:
      if (std::string fill = hexColorValue(attrs.Get("fill")); !fill.empty()) s.highlight = std::move(fill);
      break;
    default: break;
  }
}

using office::kMaxTwips;

// The paragraph properties the walk reads: those the Word export writes.
bool isParagraphProperty(Tag tag) {
  return tag == Tag::kKeepNext || tag == Tag::kKeepLines || tag == Tag::kPageBreakBefore || tag == Tag::kShd ||
         tag == Tag::kSpacing || tag == Tag::kInd;
}

// A line spacing in 240ths of a line as the multiplier the editor writes ("1.15").
std::string lineHeightValue(double twips) {
  std::string v = fmt::format("{:.2f}", twips / 240);
  while (v.back() == '0') v.pop_back();
  if (v.back() == '.') v.pop_back();
  return v;
}

// Attributes are held only once one is set, so that the common paragraph stays small.
void applyParagraphProperty(workdoc::Sparse<workdoc::BlockAttrs>& a, Tag tag, const xml::Attributes& attrs) {
  auto flag = [&](bool workdoc::BlockAttrs::*field) {
    if (bool on = xmlOnOffEnabled(attrs.Get("val")); on || a.held()) a.edit().*field = on;
  };
  switch (tag) {
    case Tag::kKeepNext: flag(&workdoc::BlockAttrs::keepWithNext); break;
    case Tag::kKeepLines: flag(&workdoc::BlockAttrs::keepTogether); break;
    case Tag::kPageBreakBefore: flag(&workdoc::BlockAttrs::pageBreakBefore); break;
    case Tag::kShd:
      if (std::string fill = hexColorValue(attrs.Get("fill")); !fill.empty()) a.edit().backgroundColor = std::move(fill);
      break;
    case Tag::kSpacing: {
      // Twentieths of a point; a line in 240ths when it is a multiple of the font's.
      if (double before = xmlFloatValue(attrs.Get("before")); before > 0 && before < kMaxTwips)
        a.edit().spacingBefore = before / 20;
      if (double after = xmlFloatValue(attrs.Get("after")); after > 0 && after < kMaxTwips)
        a.edit().spacingAfter = after / 20;
      std::string_view rule = attrs.Get("lineRule");
      if (double line = xmlFloatValue(attrs.Get("line")); line > 0 && line < kMaxTwips && (rule.empty() || rule == "auto"))
        a.edit().lineHeight = lineHeightValue(line);
      break;
    }
    case Tag::kInd: {
      // An indent step is 360 twips (a quarter inch).
      double left = xmlFloatValue(firstNonEmpty({attrs.Get("left"), attrs.Get("start")}));
      if (left >= 180 && left < kMaxTwips) a.edit().indent = std::llround(left / 360);
      break;
    }
    default: break;
  }
}

struct StylesHandler : xml::Handler {
  std::map<std::string, docxRunStyle> styles;
  std::string styleId;  // of the taken style; "" when not taken
  docxRunStyle current;
  int rPrDepth = 0;

  void StartElement(std::string_view name, const xml::Attributes& attrs) override {
    if (name == "style") {
      current = {};
      std::string_view type = attrs.Get("type");
      styleId = (type.empty() || text::EqualFold(type, "paragraph")) ? std::string(attrs.Get("styleId")) : "";
    } else if (name == "rPr") {
      ++rPrDepth;
    } else if (!styleId.empty() && rPrDepth > 0) {
      applyRunProperty(current, tagOf(name), name, attrs);
    }
  }
  void EndElement(std::string_view name) override {
    if (name == "rPr" && rPrDepth > 0) {
      --rPrDepth;
    } else if (name == "style") {
      if (!styleId.empty()) styles[styleId] = current;
      styleId.clear();
    }
  }
  void CharacterData(std::string_view) override {}
};

}  // namespace

std::map<std::string, docxRunStyle> readNativeDocxStyles(std::string_view bytes) {
  StylesHandler h;
  BranchFilter filter(h);
  (void)xml::Parse(bytes, filter, kPartLimits);  // a damaged part keeps what was read before the fault
  return std::move(h.styles);
}

namespace {

struct ParagraphFrame {
  Block block;
  docxRunStyle style;
  std::string styleId;
  std::optional<int64_t> outline;  // the paragraph's own outline level
  numberingProperties numPr;
  bool continuation = false;  // the rest of a paragraph after a page break
  bool inProperties = false;  // inside its pPr
  docxRunStyle outerRun;      // run state of the paragraph this one interrupted
  bool outerInRPr = false, outerInText = false;
};

// How a cell takes part in a vertical merge.
enum class VerticalMerge { kNone, kRestart, kContinue };

// The cell above that a continuing cell at its grid column joins.
struct OpenMerge {
  size_t row = 0, cell = 0;
  int64_t width = 1;
};

// Word's widest grid has 63 columns; the same cap as an HTML colspan.
constexpr int64_t kMaxColSpan = 1000;

struct TableFrame {
  Block table;
  std::optional<workdoc::TableRow> row;
  int64_t gridBefore = 0, gridAfter = 0;  // grid columns the open row leaves empty
  std::optional<workdoc::TableCell> cell;
  VerticalMerge cellMerge = VerticalMerge::kNone;
  std::vector<VerticalMerge> rowMerges;     // beside the open row's cells
  std::map<int64_t, OpenMerge> openMerges;  // by grid column, from the row above
  std::vector<ParagraphFrame> outerParagraphs;  // a table inside a text box
};

bool emptyParagraph(const Block& b) { return b.type == "paragraph" && b.content.empty(); }

// Folds the cells that continue a vertical merge into the cell that starts it
// (as a row span), so every row covers the grid the way spans are counted.
// A row made only of continuing cells keeps them: a row needs a cell.
void resolveVerticalMerges(TableFrame& t) {
  workdoc::TableRow& row = *t.row;
  std::vector<int64_t> columns;
  std::vector<bool> joins;
  int64_t column = 0;
  bool keepsACell = false;
  for (size_t i = 0; i < row.cells.size(); ++i) {
    int64_t width = std::max<int64_t>(row.cells[i].colSpan, 1);
    auto open = t.openMerges.find(column);
    bool join = t.rowMerges[i] == VerticalMerge::kContinue && open != t.openMerges.end() && open->second.width == width;
    columns.push_back(column);
    joins.push_back(join);
    keepsACell = keepsACell || !join;
    column += width;
  }
  std::map<int64_t, OpenMerge> next;
  std::vector<workdoc::TableCell> kept;
  size_t rowIndex = t.table.rows.size();
  for (size_t i = 0; i < row.cells.size(); ++i) {
    workdoc::TableCell& cell = row.cells[i];
    int64_t width = std::max<int64_t>(cell.colSpan, 1);
    if (joins[i] && keepsACell) {
      OpenMerge m = t.openMerges[columns[i]];
      workdoc::TableCell& start = t.table.rows[m.row].cells[m.cell];
      start.rowSpan = std::max<int64_t>(start.rowSpan, 1) + 1;
      for (Block& b : cell.blocks)
        if (!emptyParagraph(b)) start.blocks.push_back(std::move(b));
      next[columns[i]] = m;
      continue;
    }
    if (t.rowMerges[i] == VerticalMerge::kRestart) next[columns[i]] = {rowIndex, kept.size(), width};
    kept.push_back(std::move(cell));
  }
  row.cells = std::move(kept);
  t.openMerges = std::move(next);
}

// A VML picture (w:pict, or an embedded object's preview in w:object).
struct vmlPicture {
  std::string relId, alt, title;
  double widthPt = 0, heightPt = 0;
  bool hasImage = false;
};

// A length of a VML style (pt, in, cm, mm, pc or px) in points; 0 when unreadable.
double vmlLengthPt(std::string_view v) {
  v = text::TrimSpace(v);
  size_t unit = v.find_first_not_of("0123456789.+-");
  double n = xmlFloatValue(v.substr(0, unit));
  std::string_view u = unit == std::string_view::npos ? "" : text::TrimSpace(v.substr(unit));
  if (u == "pt") return n;
  if (u == "in") return n * 72;
  if (u == "cm") return n * 72 / 2.54;
  if (u == "mm") return n * 72 / 25.4;
  if (u == "pc") return n * 12;
  if (u == "px" || u.empty()) return n * 72 / 96;
  return 0;
}

// Whether a block's attributes hold more than an alignment.
bool beyondAlignment(const Block& b) {
  return b.attrs.held() && !(*b.attrs == workdoc::BlockAttrs{.textAlign = b.attrs->textAlign});
}

// A block of the body as the walk holds it until the end: the fields a
// paragraph, heading, list item or page break has, and any other block
// whole. Held as a full Block it would take its size twice over at the
// import's peak, here and in the final array.
class heldBlock {
 public:
  explicit heldBlock(Block&& b) {
    bool plain = b.rows.empty() && !b.image && b.blocks.empty() && b.componentId.empty() && b.version == 0 &&
                 b.props.empty() && b.animation.empty() && b.fallbackAssetId.empty();
    if (!plain) {
      whole_ = std::move(b);
      return;
    }
    id_ = std::move(b.id);
    type_ = std::move(b.type);
    // An alignment alone, the most common attribute, takes no record of its own.
    if (beyondAlignment(b)) attrs_ = std::move(b.attrs);
    else textAlign_ = b.attrs->textAlign;
    level_ = b.level;
    ordered_ = b.ordered;
    content_ = std::move(b.content);
  }

  Block Take() && {
    if (whole_) return std::move(*whole_);
    Block b{.id = std::move(id_), .type = std::move(type_), .level = level_, .ordered = ordered_,
            .content = std::move(content_)};
    if (attrs_.held()) b.attrs = std::move(attrs_);
    else if (!textAlign_.empty()) b.attrs.edit().textAlign = std::move(textAlign_);
    return b;
  }

 private:
  std::string id_, type_, textAlign_;
  int64_t level_ = 0;
  bool ordered_ = false;
  std::vector<workdoc::TextRun> content_;
  workdoc::Sparse<workdoc::BlockAttrs> attrs_;
  Box<Block> whole_;
};

// The walk's blocks in chunks each given its room once: none moves while
// more come (a document refused at the block bound would have held them
// twice over while one growing array moved), and a chunk holds far more
// than a deque's node, which a block per paragraph would fill every third.
class heldBlocks {
 public:
  size_t size() const { return size_; }
  void push_back(Block&& b) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) chunks_.emplace_back().reserve(kChunk);
    chunks_.back().emplace_back(std::move(b));
    ++size_;
  }
  // The blocks from `from` on, in order, no longer held here; each chunk is
  // freed once taken, so that the two are not both held in full.
  std::vector<Block> TakeFrom(size_t from) {
    std::vector<Block> out;
    if (from >= size_) return out;
    out.reserve(size_ - from);
    size_t first = from / kChunk;
    for (size_t c = first; c < chunks_.size(); ++c) {
      for (size_t i = c == first ? from % kChunk : 0; i < chunks_[c].size(); ++i)
        out.push_back(std::move(chunks_[c][i]).Take());
      if (c > first || from % kChunk == 0) std::vector<heldBlock>().swap(chunks_[c]);
    }
    if (from % kChunk != 0) chunks_[first].erase(chunks_[first].begin() + static_cast<std::ptrdiff_t>(from % kChunk),
                                                 chunks_[first].end());
    chunks_.resize(first + (from % kChunk != 0 ? 1 : 0));
    size_ = from;
    return out;
  }

 private:
  static constexpr size_t kChunk = 1024;
  std::vector<std::vector<heldBlock>> chunks_;
  size_t size_ = 0;
};

class NativeWalker : public xml::Handler {
 public:
  // `notes` is 'f' or 'e' while a footnotes or endnotes part is walked, else 0.
  explicit NativeWalker(nativeImportContext& ctx, char notes = 0) : ctx_(ctx), notesKind_(notes) {
    if (auto it = ctx_.styles.find("Normal"); it != ctx_.styles.end()) normal_ = it->second;
  }

  std::vector<Block> Finish() {
    while (!paragraphs_.empty()) CloseParagraph();
    return reconstructNativeImageCaptions(top_.TakeFrom(0), captions_);
  }

  const workdoc::DocumentLayout& Layout() const { return layout_.layout; }
  bool TooDeep() const { return tooDeep_; }
  bool TooComplex() const { return tooComplex_ || PastBounds(); }
  bool Stopped() const override { return tooDeep_ || TooComplex(); }

  void StartElement(std::string_view name, const xml::Attributes& attrs) override {
    if (tooDeep_ || tooComplex_) return;
    if (PastBounds()) {
      tooComplex_ = true;
      return;
    }
    Tag tag = tagOf(name);
    if (!drawing_ && tag == Tag::kOther) return;
    if (tag == Tag::kPgSz || tag == Tag::kPgMar || tag == Tag::kPgNumType) layout_.Start(name, attrs);
    if (drawing_) {
      if (tag == Tag::kDrawing) {
        drawing_.emplace();
        return;
      }
      drawing_->Start(name, attrs);
      // Run text inside a drawing (text boxes) is still walked below.
    }
    if (tag == Tag::kP) {
      // Made where it is held: a frame is large, and one opens for every paragraph.
      ParagraphFrame& f = paragraphs_.emplace_back();
      f.block.id = ctx_.NewBlockID();
      f.block.type = "paragraph";
      f.style = normal_;
      f.outerRun = run_;
      f.outerInRPr = inRPr_;
      f.outerInText = inText_;
      inRPr_ = inText_ = false;
    } else if (tag == Tag::kPStyle) {
      if (paragraphs_.empty()) return;
      auto& f = paragraphs_.back();
      f.styleId = std::string(attrs.Get("val"));
      applyParagraphStyle(f);
      // A heading's look is its level's: neither its style's fonts nor the
      // body text's become marks of its runs.
      f.style = f.block.type == "heading" ? docxRunStyle{} : MergedStyle(f.styleId);
    } else if (!paragraphs_.empty() && numPrReader_.Start(name, attrs, paragraphs_.back().numPr)) {
      // a list item's numbering, decided when the paragraph closes
    } else if (inRPr_ && isRunProperty(tag)) {
      // the most frequent elements of all, past the rest of the chain
      applyRunProperty(run_, tag, name, attrs);
    } else if (inRPr_ && tag == Tag::kRStyle) {
      if (const std::string* font = ctx_.headings.CodeFont(attrs.Get("val"))) {
        run_.code = true;
        codeFont_ = font;
      }
    } else if (tag == Tag::kPPr) {
      if (!paragraphs_.empty()) paragraphs_.back().inProperties = true;
    } else if (!inRPr_ && !paragraphs_.empty() && paragraphs_.back().inProperties && isParagraphProperty(tag)) {
      applyParagraphProperty(paragraphs_.back().block.attrs, tag, attrs);
    } else if (tag == Tag::kJc) {
      if (!paragraphs_.empty()) {
        // Held only once set, so that the common paragraph stays small.
        auto& a = paragraphs_.back().block.attrs;
        if (std::string align = alignFromJc(attrs.Get("val")); !align.empty() || a.held())
          a.edit().textAlign = std::move(align);
      }
    } else if (tag == Tag::kOutlineLvl) {
      if (!paragraphs_.empty() && !inRPr_) paragraphs_.back().outline = outlineLevelValue(attrs.Get("val"));
    } else if (links_.Start(name, attrs)) {
      // the link marks of the text inside
    } else if (tag == Tag::kFootnoteReference || tag == Tag::kEndnoteReference) {
      char kind = name[0] == 'f' ? 'f' : 'e';
      auto [it, added] = ctx_.noteNumbers.try_emplace({kind, std::string(attrs.Get("id"))},
                                                      static_cast<int64_t>(ctx_.noteNumbers.size()) + 1);
      AppendText(fmt::format("[{}]", it->second));
    } else if (tag == Tag::kFootnoteRef || tag == Tag::kEndnoteRef) {
      if (note_ > 0) AppendText(fmt::format("[{}]", note_));
    } else if (notesKind_ != 0 && (tag == Tag::kFootnote || tag == Tag::kEndnote)) {
      FlushParagraphs();
      noteStart_ = top_.size();
      auto it = ctx_.noteNumbers.find({notesKind_, std::string(attrs.Get("id"))});
      note_ = it == ctx_.noteNumbers.end() ? 0 : it->second;  // separators and unreferenced notes are not shown
    } else if (tag == Tag::kPict || tag == Tag::kObject) {
      vml_.emplace();
    } else if (vml_ && (tag == Tag::kShape || tag == Tag::kRect)) {
      for (auto decl : text::Split(attrs.Get("style"), ";")) {
        size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = text::TrimSpace(decl.substr(0, colon)), value = decl.substr(colon + 1);
        if (key == "width") vml_->widthPt = vmlLengthPt(value);
        else if (key == "height") vml_->heightPt = vmlLengthPt(value);
      }
      if (std::string_view alt = attrs.Get("alt"); !alt.empty()) vml_->alt = std::string(alt);
    } else if (vml_ && tag == Tag::kImagedata) {
      vml_->relId = firstNonEmpty({attrs.Get("id"), attrs.Get("relid")});
      vml_->title = std::string(attrs.Get("title"));
      vml_->hasImage = true;
    } else if (tag == Tag::kGridBefore || tag == Tag::kGridAfter) {
      if (tables_.empty() || !tables_.back().row) return;
      int64_t n = 0;
      std::string_view val = text::TrimSpace(attrs.Get("val"));
      std::from_chars(val.data(), val.data() + val.size(), n);
      n = std::clamp<int64_t>(n, 0, kMaxColSpan);
      (tag == Tag::kGridBefore ? tables_.back().gridBefore : tables_.back().gridAfter) = n;
    } else if (tag == Tag::kTabs) {
      ++inTabStops_;
    } else if (tag == Tag::kR) {
      run_ = paragraphs_.empty() ? docxRunStyle{} : paragraphs_.back().style;
    } else if (tag == Tag::kRPr) {
      inRPr_ = true;
    } else if (tag == Tag::kT) {
      inText_ = true;
    } else if (tag == Tag::kTab) {
      if (inTabStops_ == 0) AppendText("\t");
    } else if (tag == Tag::kBr) {
      if (text::EqualFold(attrs.Get("type"), "page")) {
        PageBreak();
      } else {
        AppendText("\n");
      }
    } else if (tag == Tag::kTbl) {
      if (tables_.size() >= kMaxTableNesting) {
        tooDeep_ = true;
        return;
      }
      TableFrame t;
      t.table.id = ctx_.NewBlockID();
      t.table.type = "table";
      t.outerParagraphs = std::move(paragraphs_);
      paragraphs_.clear();
      tables_.push_back(std::move(t));
    } else if (tag == Tag::kTr) {
      if (tables_.empty()) return;
      tables_.back().row.emplace();
      tables_.back().rowMerges.clear();
      tables_.back().gridBefore = tables_.back().gridAfter = 0;
    } else if (tag == Tag::kTc) {
      if (tables_.empty()) return;
      tables_.back().cell.emplace();
      tables_.back().cellMerge = VerticalMerge::kNone;
    } else if (tag == Tag::kGridSpan || tag == Tag::kVMerge) {
      if (tables_.empty() || !tables_.back().cell) return;
      auto& t = tables_.back();
      std::string_view val = text::TrimSpace(attrs.Get("val"));
      if (tag == Tag::kGridSpan) {
        int64_t span = 0;
        std::from_chars(val.data(), val.data() + val.size(), span);
        t.cell->colSpan = span > 1 ? std::min(span, kMaxColSpan) : 0;
      } else {
        // A bare vMerge continues the merge above it.
        t.cellMerge = text::EqualFold(val, "restart") ? VerticalMerge::kRestart : VerticalMerge::kContinue;
      }
    } else if (tag == Tag::kTrHeight || tag == Tag::kCantSplit || tag == Tag::kTblHeader) {
      if (tables_.empty() || !tables_.back().row) return;
      auto& row = *tables_.back().row;
      std::string_view val = attrs.Get("val");
      if (tag == Tag::kTrHeight) {
        if (double h = xmlFloatValue(val); h > 0) row.rowHeight = number::SaturatingInt64(std::floor(h / 15 + 0.5));
      } else if (tag == Tag::kCantSplit) {
        row.allowBreakAcrossPages = !xmlOnOffEnabled(val);
      } else {
        row.repeatHeader = xmlOnOffEnabled(val);
      }
    } else if (tag == Tag::kDrawing) {
      drawing_.emplace();
    } else if (inRPr_) {
      applyRunProperty(run_, tag, name, attrs);
    }
  }

  void EndElement(std::string_view name) override {
    Tag tag = tagOf(name);
    if (tooDeep_ || tooComplex_ || (!drawing_ && tag == Tag::kOther)) return;
    if (drawing_) {
      if (tag == Tag::kDrawing) {
        CloseDrawing();
        return;
      }
      drawing_->End(name);
    }
    numPrReader_.End(name);
    links_.End(name);
    if (tag == Tag::kP) {
      if (!paragraphs_.empty()) CloseParagraph();
    } else if (tag == Tag::kPict || tag == Tag::kObject) {
      CloseVML();
    } else if (notesKind_ != 0 && (tag == Tag::kFootnote || tag == Tag::kEndnote)) {
      FlushParagraphs();
      std::vector<Block> blocks = top_.TakeFrom(noteStart_);
      if (note_ > 0 && !blocks.empty()) ctx_.notes[note_] = std::move(blocks);
      note_ = 0;
    } else if (tag == Tag::kTabs) {
      if (inTabStops_ > 0) --inTabStops_;
    } else if (tag == Tag::kRPr) {
      inRPr_ = false;
      // Code's own font, set on the run as well for readers without the
      // style, is the code mark's look and no font of the text's.
      if (run_.code && codeFont_ && run_.fontFamily == *codeFont_) run_.fontFamily.clear();
    } else if (tag == Tag::kPPr) {
      if (!paragraphs_.empty()) paragraphs_.back().inProperties = false;
    } else if (tag == Tag::kT) {
      inText_ = false;
    } else if (tag == Tag::kTc) {
      FlushParagraphs();
      if (tables_.empty()) return;
      auto& t = tables_.back();
      if (t.row && t.cell) {
        if (t.cell->blocks.empty()) t.cell->blocks.push_back(EmptyParagraph());
        t.row->cells.push_back(std::move(*t.cell));
        t.rowMerges.push_back(t.cellMerge);
      }
      t.cell.reset();
    } else if (tag == Tag::kTr) {
      if (tables_.empty() || !tables_.back().row) return;
      auto& t = tables_.back();
      // The columns a row leaves empty before and after its cells keep their
      // place in the grid as empty cells.
      auto placeholder = [&](int64_t width) {
        workdoc::TableCell c = EmptyCell();
        c.colSpan = width > 1 ? width : 0;
        return c;
      };
      if (t.gridBefore > 0) {
        t.row->cells.insert(t.row->cells.begin(), placeholder(t.gridBefore));
        t.rowMerges.insert(t.rowMerges.begin(), VerticalMerge::kNone);
      }
      if (t.gridAfter > 0 && !t.row->cells.empty()) {
        t.row->cells.push_back(placeholder(t.gridAfter));
        t.rowMerges.push_back(VerticalMerge::kNone);
      }
      if (t.row->cells.empty()) {
        t.row->cells.push_back(EmptyCell());
        t.rowMerges.assign(1, VerticalMerge::kNone);
      }
      resolveVerticalMerges(t);
      t.rowMerges.clear();
      t.table.rows.push_back(std::move(*t.row));
      t.row.reset();
    } else if (tag == Tag::kTbl) {
      FlushParagraphs();
      if (tables_.empty()) return;
      TableFrame t = std::move(tables_.back());
      tables_.pop_back();
      if (t.table.rows.empty()) t.table.rows.push_back(workdoc::TableRow{.cells = {EmptyCell()}});
      paragraphs_ = std::move(t.outerParagraphs);
      Append(std::move(t.table));
    }
  }

  void CharacterData(std::string_view data) override {
    if (tooDeep_ || tooComplex_) return;
    if (drawing_) drawing_->Text(data);
    links_.CharacterData(data);
    if (inText_) AppendText(data);
  }

 private:
  // Numbering from the paragraph or its style; a heading style still wins.
  void resolveList(ParagraphFrame& f) const {
    if (f.block.type != "paragraph") return;
    listKind kind = ctx_.numbering.Resolve(f.numPr, f.styleId);
    if (!kind.list) return;
    f.block.type = "listItem";
    // A list's own indentation is its level's, drawn by the list.
    if (f.block.attrs.held() && f.block.attrs->indent != 0) f.block.attrs.edit().indent = 0;
    f.block.ordered = kind.ordered;
    f.block.level = kind.level;
  }

  // A heading by its style (name, outline level, basedOn chain) or its own outline level.
  void applyParagraphStyle(ParagraphFrame& f) const {
    if (f.styleId.empty() && !f.outline) return;
    int64_t level = ctx_.headings.Level(f.styleId, f.outline);
    if (level == 0) return;
    f.block.type = "heading";
    f.block.level = level;
  }

  docxRunStyle MergedStyle(const std::string& styleId) const {
    docxRunStyle s = normal_;
    auto it = ctx_.styles.find(styleId);
    if (it == ctx_.styles.end()) return s;
    const docxRunStyle& named = it->second;
    s.bold = s.bold || named.bold;
    s.italic = s.italic || named.italic;
    s.underline = s.underline || named.underline;
    if (!named.color.empty()) s.color = named.color;
    if (!named.fontSize.empty()) s.fontSize = named.fontSize;
    if (!named.fontFamily.empty()) s.fontFamily = named.fontFamily;
    if (!named.highlight.empty()) s.highlight = named.highlight;
    return s;
  }

  // Into the open table cell, else the document.
  void Append(Block b) {
    if (!tables_.empty() && tables_.back().cell) {
      tables_.back().cell->blocks.push_back(std::move(b));
    } else {
      top_.push_back(std::move(b));
    }
  }

  Block EmptyParagraph() { return Block{.id = ctx_.NewBlockID(), .type = "paragraph"}; }
  workdoc::TableCell EmptyCell() { return workdoc::TableCell{.blocks = {EmptyParagraph()}}; }

  void AppendText(std::string_view t) {
    if (paragraphs_.empty() || t.empty()) return;
    workdoc::TextRun run{.text = std::string(t), .marks = RunMarks()};
    ctx_.runBytes += heapBytes(run.text.size()) + kRunUse;
    AddRun(std::move(run));
  }

  // The marks of the run being read: the list of a look met lately when it
  // is the same, so that a book's runs of one look share one list. A list
  // made is charged what it holds and the time making it takes; each use,
  // what it costs where it is not shared (written out once a run).
  workdoc::Marks RunMarks() {
    std::string href = links_.Current();
    if (href.empty() && run_.empty()) return {};
    for (const Look& look : looks_) {
      if (look.style == run_ && look.href == href && look.uses > 0) {
        ctx_.runBytes += look.uses * kMarkUse;
        return look.marks;
      }
    }
    std::vector<workdoc::Mark> marks = nativeMarks(run_);
    if (!href.empty()) marks.push_back({.type = "link", .attrs = {{"href", href}}});
    size_t uses = marks.size();
    size_t made = kMarksListCost + marks.capacity() * kMarkCost + marks.size() * kMarkWork;
    for (const auto& m : marks) {
      uses += m.attrs.size();
      for (const auto& [key, value] : m.attrs)
        made += kMarkAttributeCost + heapBytes(key.size()) + heapBytes(value.size()) + kMarkWork;
    }
    ctx_.runBytes += made + uses * kMarkUse;
    Look& slot = looks_[nextLook_++ % looks_.size()];
    slot = {.style = run_, .href = std::move(href), .marks = std::move(marks), .uses = uses};
    return slot.marks;
  }

  // Charged by what the paragraph's array of runs really grows by.
  // The array is charged before it grows, so that a paragraph of more runs
  // than the bounds allow is refused without making its largest array.
  void AddRun(workdoc::TextRun run) {
    auto& content = paragraphs_.back().block.content;
    if (content.size() == content.capacity()) {
      size_t grown = content.size() + std::max<size_t>(content.size(), 1);
      ctx_.runBytes += (grown - content.capacity()) * kRunCost;
      if (PastBounds()) {
        tooComplex_ = true;
        return;
      }
      content.reserve(grown);
    }
    content.push_back(std::move(run));
  }

  // A picture in a format that cannot be shown keeps its place as its alt text.
  void PicturePlaceholder(std::string_view relId, std::string_view alt) {
    auto rel = ctx_.relationships.find(std::string(relId));
    if (rel == ctx_.relationships.end() || !ctx_.otherMedia.contains(rel->second)) return;
    std::string_view shown = text::TrimSpace(alt);
    AppendText(shown.empty() ? std::string("[imagen]") : fmt::format("[imagen: {}]", shown));
  }

  void CloseVML() {
    if (!vml_) return;
    vmlPicture v = std::move(*vml_);
    vml_.reset();
    if (!v.hasImage || paragraphs_.empty()) return;
    std::string alt = firstNonEmpty({v.alt, v.title});
    std::string assetId = ctx_.assetIDForBlip(v.relId, "");
    if (assetId.empty()) return PicturePlaceholder(v.relId, alt);
    // Read as the drawing of the same size and description would be.
    nativeDrawingImport d;
    std::string cx = fmt::format("{:.0f}", v.widthPt * 12700), cy = fmt::format("{:.0f}", v.heightPt * 12700);
    const char* extent[] = {"cx", cx.c_str(), "cy", cy.c_str(), nullptr};
    d.Start("extent", xml::Attributes(extent));
    const char* docPr[] = {"descr", alt.c_str(), nullptr};
    d.Start("docPr", xml::Attributes(docPr));
    d.image.assetId = assetId;
    d.image.objectId = "image-" + std::to_string(ctx_.nextAsset);
    ctx_.runBytes += sizeof(workdoc::ImageBlock);
    AddRun({.image = std::move(d.image)});
  }

  // A paragraph with attributes beyond its alignment holds a record of them.
  void ChargeAttributes(const Block& b) {
    if (beyondAlignment(b)) ctx_.runBytes += kAttributesCost;
  }

  // Blocks are charged by the ids given out, runs as they are added.
  bool PastBounds() const {
    return static_cast<size_t>(ctx_.nextBlock - 1) * kBlockCost + ctx_.runBytes > ctx_.maxBuiltBytes;
  }

  // Ends the innermost paragraph into its container and resumes the one it interrupted.
  void CloseParagraph() {
    ParagraphFrame& f = paragraphs_.back();
    run_ = std::move(f.outerRun);
    inRPr_ = f.outerInRPr;
    inText_ = f.outerInText;
    if (!f.continuation || !f.block.content.empty()) {
      if (f.continuation) f.block.id = ctx_.NewBlockID();
      resolveList(f);
      applyParagraphStyle(f);
      if (ctx_.headings.IsCaption(f.styleId)) captions_.insert(f.block.id);
      ChargeAttributes(f.block);
      Append(std::move(f.block));  // into a cell or the body, never among the frames
    }
    paragraphs_.pop_back();
  }

  void FlushParagraphs() {
    while (!paragraphs_.empty()) CloseParagraph();
  }

  // The paragraph so far, then the break; its remaining text continues in a
  // paragraph of the same kind, kept only when it receives content.
  void PageBreak() {
    if (paragraphs_.empty()) {
      Append(Block{.id = ctx_.NewBlockID(), .type = "pageBreak"});
      return;
    }
    ParagraphFrame& f = paragraphs_.back();
    // Nothing before the break: the break alone, and the paragraph goes on
    // after it, kept only when it receives content. A paragraph holding only
    // a break is how a page break is written, and a break opening a
    // paragraph is how other writers put one before its text; an empty
    // paragraph made before it would grow by one at every save and reopen.
    // A rest that received nothing yet stays as it is, for breaks in a row.
    if (f.block.content.empty()) {
      Append(Block{.id = ctx_.NewBlockID(), .type = "pageBreak"});
      f.continuation = true;
      return;
    }
    ParagraphFrame rest;
    rest.block.type = f.block.type;
    rest.block.level = f.block.level;
    rest.block.attrs = f.block.attrs;
    rest.style = f.style;
    rest.styleId = f.styleId;
    rest.outline = f.outline;
    rest.numPr = f.numPr;
    rest.continuation = true;
    rest.outerRun = f.outerRun;
    rest.outerInRPr = f.outerInRPr;
    rest.outerInText = f.outerInText;
    if (f.continuation) f.block.id = ctx_.NewBlockID();
    resolveList(f);
    applyParagraphStyle(f);
    if (ctx_.headings.IsCaption(f.styleId)) captions_.insert(f.block.id);
    ChargeAttributes(f.block);
    Append(std::move(f.block));
    Append(Block{.id = ctx_.NewBlockID(), .type = "pageBreak"});
    f = std::move(rest);
  }

  void CloseDrawing() {
    nativeDrawingImport d = std::move(*drawing_);
    drawing_.reset();
    std::string assetId = ctx_.assetIDForBlip(d.embedID, d.linkID);
    if (paragraphs_.empty()) return;
    if (assetId.empty()) {
      const auto& a = d.image.accessibility;
      return PicturePlaceholder(firstNonEmpty({d.embedID, d.linkID}),
                                firstNonEmpty({d.image.alt, a ? std::string_view(a->title) : ""}));
    }
    d.image.assetId = assetId;
    if (d.image.objectId.empty()) d.image.objectId = "image-" + std::to_string(ctx_.nextAsset);
    ctx_.runBytes += sizeof(workdoc::ImageBlock);
    AddRun({.image = std::move(d.image)});
  }

  nativeImportContext& ctx_;
  nativeLayoutReader layout_;
  docxRunStyle normal_;
  heldBlocks top_;
  std::vector<ParagraphFrame> paragraphs_;
  std::vector<TableFrame> tables_;
  std::optional<nativeDrawingImport> drawing_;
  std::optional<vmlPicture> vml_;
  char notesKind_ = 0;
  int64_t note_ = 0;       // the number of the note being walked
  size_t noteStart_ = 0;   // where its blocks begin in top_
  linkTracker links_{ctx_.external};
  docxRunStyle run_;
  // The looks of the runs met last, with their shared mark lists.
  struct Look {
    docxRunStyle style;
    std::string href;
    workdoc::Marks marks;
    size_t uses = 0;  // marks and attributes in the list; 0 for a slot not taken
  };
  std::array<Look, 8> looks_;
  size_t nextLook_ = 0;
  bool inRPr_ = false, inText_ = false;
  const std::string* codeFont_ = nullptr;  // the font of the last code style a run took
  int inTabStops_ = 0;
  numberingPropertiesReader numPrReader_;
  std::set<std::string> captions_;
  bool tooDeep_ = false;
  bool tooComplex_ = false;
};

}  // namespace

// Runs `parse` over the walker and turns the outcome into the importer's errors.
template <class Parse>
Result<nativeBody> walkNative(nativeImportContext& ctx, const Parse& parse) {
  NativeWalker walker(ctx);
  BranchFilter filter(walker);
  auto st = parse(filter);
  if (!st && !st.error().Is(xml::kLimitExceeded)) return Fail(Error::Wrap("parse document.xml", st.error()));
  if (walker.TooDeep()) return Fail(tooDeeplyNestedError());
  if (!st || walker.TooComplex()) return Fail(tooComplexError());
  nativeBody body;
  body.layout = walker.Layout();
  body.blocks = walker.Finish();
  return body;
}

Result<nativeBody> documentPartToNative(zip::Reader& zr, nativeImportContext& ctx, std::string_view part) {
  // A failed read (a cap, a damaged entry) is the import's error as it stands.
  std::optional<Error> readFailure;
  auto body = walkNative(ctx, [&](xml::Handler& h) -> Status {
    auto walked = walkDocumentPart(zr, h, part);
    if (!walked) {
      readFailure = walked.error();
      return Fail(walked.error());
    }
    return *walked;
  });
  if (readFailure) return Fail(std::move(*readFailure));
  return body;
}

Result<std::vector<Block>> documentXMLToNativeBlocks(std::string_view bytes, nativeImportContext& ctx) {
  NUVRA_TRY(nativeBody body, walkNative(ctx, [&](xml::Handler& h) { return xml::Parse(bytes, h, kPartLimits); }));
  return std::move(body.blocks);
}

Status notesPartToNative(zip::Reader& zr, std::string_view part, char kind, nativeImportContext& ctx) {
  if (ctx.noteNumbers.empty() || !zr.Has(part)) return Ok();
  NativeWalker walker(ctx, kind);
  BranchFilter filter(walker);
  NUVRA_TRY(Status st, walkDocumentPart(zr, filter, part));
  // A damaged notes part keeps the notes read before the fault.
  if (walker.TooDeep()) return Fail(tooDeeplyNestedError());
  if ((!st && st.error().Is(xml::kLimitExceeded)) || walker.TooComplex()) return Fail(tooComplexError());
  (void)walker.Finish();
  return Ok();
}

void appendNotes(std::vector<Block>& blocks, nativeImportContext& ctx) {
  if (ctx.notes.empty()) return;
  // Room made once: a growing array would hold the body's blocks twice.
  size_t notes = 1;
  for (const auto& [number, note] : ctx.notes) notes += note.size();
  blocks.reserve(blocks.size() + notes);
  blocks.push_back(Block{.id = ctx.NewBlockID(), .type = "heading", .level = 1, .content = {{.text = "Notas"}}});
  for (auto& [number, note] : ctx.notes)
    for (Block& b : note) blocks.push_back(std::move(b));
  ctx.notes.clear();
}

void nativeLayoutReader::Start(std::string_view name, const xml::Attributes& attrs) {
  if (name == "pgSz") {
    double w = xmlFloatValue(attrs.Get("w")), h = xmlFloatValue(attrs.Get("h"));
    if (w > 0 && h > 0) {
      double shortSide = std::min(w, h), longSide = std::max(w, h);
      auto near = [](double v, double want) { return v >= want - 24 && v <= want + 24; };
      if (near(shortSide, 12240) && near(longSide, 15840)) layout.pageSize = "letter";
      else if (near(shortSide, 11906) && near(longSide, 16838)) layout.pageSize = "a4";
      else if (near(shortSide, 12240) && near(longSide, 20160)) layout.pageSize = "legal";
    }
    if (attrs.Get("orient") == "landscape" || w > h) layout.orientation = "landscape";
  } else if (name == "pgMar") {
    workdoc::PageMargins m{.top = xmlFloatValue(attrs.Get("top")) / 20,
                           .right = xmlFloatValue(attrs.Get("right")) / 20,
                           .bottom = xmlFloatValue(attrs.Get("bottom")) / 20,
                           .left = xmlFloatValue(attrs.Get("left")) / 20};
    if (m.top > 0 && m.right > 0 && m.bottom > 0 && m.left > 0) layout.margins = m;
  } else if (name == "pgNumType") {
    int64_t start = 0;
    std::string_view v = attrs.Get("start");
    std::from_chars(v.data(), v.data() + v.size(), start);
    if (start > 0) layout.pageNumberStart = start;
    std::string_view format = attrs.Get("fmt");
    if (format == "lowerRoman" || format == "upperRoman") layout.pageNumberFormat = std::string(format);
  }
}

namespace {

struct LayoutHandler : xml::Handler {
  nativeLayoutReader reader;
  void StartElement(std::string_view name, const xml::Attributes& attrs) override { reader.Start(name, attrs); }
  void EndElement(std::string_view) override {}
  void CharacterData(std::string_view) override {}
};

}  // namespace

workdoc::DocumentLayout nativeLayoutFromDocx(std::string_view bytes) {
  LayoutHandler h;
  (void)xml::Parse(bytes, h, kPartLimits);  // what was read before a fault counts
  return h.reader.layout;
}

}  // namespace detail

Result<NativeDocument> Importer::ImportNative(const std::string& path) const {
  return OrCode(importNative(path), ErrorCode::kInvalidWord);
}

Result<NativeDocument> Importer::importNative(const std::string& path) const {
  using namespace detail;
  if (!HasDocxExtension(path)) return FailForUser("solo se pueden importar documentos .docx");
  auto opened = zip::Reader::Open(path);
  if (!opened) return Fail(Error::Wrap("open docx", opened.error()));
  zip::Reader& zr = *opened;
  NUVRA_TRY(PackageParts parts, readPackageParts(zr));
  std::string stylesBytes;
  if (auto s = readZipFile(zr, parts.styles); s) {
    stylesBytes = std::move(*s);
  } else if (s.error().Is(zip::kLimitExceeded)) {
    return Fail(s.error());
  }
  nativeImportContext ctx;
  ctx.maxBuiltBytes = maxBuiltBytes;
  NUVRA_CHECK(readMediaEntries(zr, [&](const std::string& name, const std::string&, std::string bytes) {
    ctx.media[name] = base64::Encode(bytes);
  }, maxImportBytes, maxMediaEntries, parts.mediaPrefix));
  for (const auto& e : zr.Entries())
    if (text::HasPrefix(e.name, parts.mediaPrefix) && !ctx.media.contains(e.name)) ctx.otherMedia.insert(e.name);
  ctx.styles = readNativeDocxStyles(stylesBytes);
  ctx.headings = headingStyles::Read(stylesBytes);
  NUVRA_TRY(std::string numberingBytes, readOptionalPart(zr, parts.numbering));
  ctx.numbering = listNumbering::Read(stylesBytes, numberingBytes);
  ctx.relationships = std::move(parts.rels);
  ctx.external = std::move(parts.external);
  NUVRA_TRY(nativeBody body, documentPartToNative(zr, ctx, parts.document));
  NUVRA_CHECK(notesPartToNative(zr, parts.footnotes, 'f', ctx));
  NUVRA_CHECK(notesPartToNative(zr, parts.endnotes, 'e', ctx));
  std::vector<Block>& blocks = body.blocks;
  appendNotes(blocks, ctx);
  if (blocks.empty()) blocks.push_back(Block{.id = ctx.NewBlockID(), .type = "paragraph"});

  std::string title = fs::Stem(path);
  if (text::IsBlank(title)) title = "Documento";
  std::string now = FormatRFC3339UTC((clock != nullptr ? *clock : SystemClock()).Now());

  NativeDocument doc{.schemaVersion = 2,
                     .kind = "document",
                     .metadata = {.title = title, .createdAt = now, .updatedAt = now},
                     .layout = std::move(body.layout),
                     .blocks = std::move(blocks),
                     .assets = std::move(ctx.assets)};
  NUVRA_CHECK(doc.Validate());
  return doc;
}

}  // namespace nuvra::docx
