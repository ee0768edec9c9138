#include "nuvra-shared/docx/import_native.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/number.h"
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
  if (size_t n = static_cast<size_t>(s.bold) + s.italic + s.underline + s.strike + styled; n > 0) marks.reserve(n);
  if (s.bold) marks.push_back({.type = "bold"});
  if (s.italic) marks.push_back({.type = "italic"});
  if (s.underline) marks.push_back({.type = "underline"});
  if (s.strike) marks.push_back({.type = "strike"});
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

// The elements applyRunProperty reads.
bool isRunProperty(std::string_view name) {
  return name == "b" || name == "i" || name == "u" || name == "sz" || name == "color" || name == "rFonts" ||
         name == "strike" || name == "dstrike";
}

// Run properties shared by style definitions and runs.
void applyRunProperty(docxRunStyle& s, std::string_view name, const xml::Attributes& attrs) {
  if (name == "b") {
    s.bold = toggleEnabled(name, attrs.Get("val"));
  } else if (name == "i") {
    s.italic = toggleEnabled(name, attrs.Get("val"));
  } else if (name == "u") {
    s.underline = toggleEnabled(name, attrs.Get("val"));
  } else if (name == "strike" || name == "dstrike") {
    s.strike = toggleEnabled(name, attrs.Get("val"));
  } else if (name == "sz") {
    s.fontSize = halfPointsToPx(attrs.Get("val"));
  } else if (name == "color") {
    if (std::string c = colorValue(attrs.Get("val")); !c.empty()) s.color = c;
  } else if (name == "rFonts") {
    s.fontFamily = firstNonEmpty({attrs.Get("ascii"), attrs.Get("hAnsi"), attrs.Get("cs")});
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
      applyRunProperty(current, name, attrs);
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

// A block of the body as the walk holds it until the end: the fields a
// paragraph, heading, list item or page break has, and any other block
// whole. Held as a full Block it would take its size twice over at the
// import's peak, here and in the final array.
class heldBlock {
 public:
  explicit heldBlock(Block&& b) {
    bool plain = b.rows.empty() && !b.image && b.blocks.empty() && b.componentId.empty() && b.version == 0 &&
                 b.props.empty() && b.animation.empty() && b.fallbackAssetId.empty() &&
                 *b.attrs == workdoc::BlockAttrs{.textAlign = b.attrs->textAlign};
    if (!plain) {
      whole_ = std::move(b);
      return;
    }
    id_ = std::move(b.id);
    type_ = std::move(b.type);
    textAlign_ = b.attrs->textAlign;
    level_ = b.level;
    ordered_ = b.ordered;
    content_ = std::move(b.content);
  }

  Block Take() && {
    if (whole_) return std::move(*whole_);
    Block b{.id = std::move(id_), .type = std::move(type_), .level = level_, .ordered = ordered_,
            .content = std::move(content_)};
    if (!textAlign_.empty()) b.attrs.edit().textAlign = std::move(textAlign_);
    return b;
  }

 private:
  std::string id_, type_, textAlign_;
  int64_t level_ = 0;
  bool ordered_ = false;
  std::vector<workdoc::TextRun> content_;
  Box<Block> whole_;
};

class NativeWalker : public xml::Handler {
 public:
  // `notes` is 'f' or 'e' while a footnotes or endnotes part is walked, else 0.
  explicit NativeWalker(nativeImportContext& ctx, char notes = 0) : ctx_(ctx), notesKind_(notes) {
    if (auto it = ctx_.styles.find("Normal"); it != ctx_.styles.end()) normal_ = it->second;
  }

  std::vector<Block> Finish() {
    while (!paragraphs_.empty()) CloseParagraph();
    std::vector<Block> blocks;
    blocks.reserve(top_.size());
    // Each block freed from the walk as it moves, so that the two are not
    // both held in full.
    while (!top_.empty()) {
      blocks.push_back(std::move(top_.front()).Take());
      top_.pop_front();
    }
    return reconstructNativeImageCaptions(std::move(blocks), captions_);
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
    if (name == "pgSz" || name == "pgMar" || name == "pgNumType") layout_.Start(name, attrs);
    if (drawing_) {
      if (name == "drawing") {
        drawing_.emplace();
        return;
      }
      drawing_->Start(name, attrs);
      // Run text inside a drawing (text boxes) is still walked below.
    }
    if (name == "p") {
      ParagraphFrame f;
      f.block.id = ctx_.NewBlockID();
      f.block.type = "paragraph";
      f.style = normal_;
      f.outerRun = run_;
      f.outerInRPr = inRPr_;
      f.outerInText = inText_;
      paragraphs_.push_back(std::move(f));
      inRPr_ = inText_ = false;
    } else if (name == "pStyle") {
      if (paragraphs_.empty()) return;
      auto& f = paragraphs_.back();
      f.styleId = std::string(attrs.Get("val"));
      applyParagraphStyle(f);
      // A heading's look is its level's: neither its style's fonts nor the
      // body text's become marks of its runs.
      f.style = f.block.type == "heading" ? docxRunStyle{} : MergedStyle(f.styleId);
    } else if (!paragraphs_.empty() && numPrReader_.Start(name, attrs, paragraphs_.back().numPr)) {
      // a list item's numbering, decided when the paragraph closes
    } else if (inRPr_ && isRunProperty(name)) {
      // the most frequent elements of all, past the rest of the chain
      applyRunProperty(run_, name, attrs);
    } else if (name == "jc") {
      if (!paragraphs_.empty()) {
        // Held only once set, so that the common paragraph stays small.
        auto& a = paragraphs_.back().block.attrs;
        if (std::string align = alignFromJc(attrs.Get("val")); !align.empty() || a.held())
          a.edit().textAlign = std::move(align);
      }
    } else if (name == "outlineLvl") {
      if (!paragraphs_.empty() && !inRPr_) paragraphs_.back().outline = outlineLevelValue(attrs.Get("val"));
    } else if (links_.Start(name, attrs)) {
      // the link marks of the text inside
    } else if (name == "footnoteReference" || name == "endnoteReference") {
      char kind = name[0] == 'f' ? 'f' : 'e';
      auto [it, added] = ctx_.noteNumbers.try_emplace({kind, std::string(attrs.Get("id"))},
                                                      static_cast<int64_t>(ctx_.noteNumbers.size()) + 1);
      AppendText(fmt::format("[{}]", it->second));
    } else if (name == "footnoteRef" || name == "endnoteRef") {
      if (note_ > 0) AppendText(fmt::format("[{}]", note_));
    } else if (notesKind_ != 0 && (name == "footnote" || name == "endnote")) {
      FlushParagraphs();
      noteStart_ = top_.size();
      auto it = ctx_.noteNumbers.find({notesKind_, std::string(attrs.Get("id"))});
      note_ = it == ctx_.noteNumbers.end() ? 0 : it->second;  // separators and unreferenced notes are not shown
    } else if (name == "pict" || name == "object") {
      vml_.emplace();
    } else if (vml_ && (name == "shape" || name == "rect")) {
      for (auto decl : text::Split(attrs.Get("style"), ";")) {
        size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = text::TrimSpace(decl.substr(0, colon)), value = decl.substr(colon + 1);
        if (key == "width") vml_->widthPt = vmlLengthPt(value);
        else if (key == "height") vml_->heightPt = vmlLengthPt(value);
      }
      if (std::string_view alt = attrs.Get("alt"); !alt.empty()) vml_->alt = std::string(alt);
    } else if (vml_ && name == "imagedata") {
      vml_->relId = firstNonEmpty({attrs.Get("id"), attrs.Get("relid")});
      vml_->title = std::string(attrs.Get("title"));
      vml_->hasImage = true;
    } else if (name == "gridBefore" || name == "gridAfter") {
      if (tables_.empty() || !tables_.back().row) return;
      int64_t n = 0;
      std::string_view val = text::TrimSpace(attrs.Get("val"));
      std::from_chars(val.data(), val.data() + val.size(), n);
      n = std::clamp<int64_t>(n, 0, kMaxColSpan);
      (name == "gridBefore" ? tables_.back().gridBefore : tables_.back().gridAfter) = n;
    } else if (name == "tabs") {
      ++inTabStops_;
    } else if (name == "r") {
      run_ = paragraphs_.empty() ? docxRunStyle{} : paragraphs_.back().style;
    } else if (name == "rPr") {
      inRPr_ = true;
    } else if (name == "t") {
      inText_ = true;
    } else if (name == "tab") {
      if (inTabStops_ == 0) AppendText("\t");
    } else if (name == "br") {
      if (text::EqualFold(attrs.Get("type"), "page")) {
        PageBreak();
      } else {
        AppendText("\n");
      }
    } else if (name == "tbl") {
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
    } else if (name == "tr") {
      if (tables_.empty()) return;
      tables_.back().row.emplace();
      tables_.back().rowMerges.clear();
      tables_.back().gridBefore = tables_.back().gridAfter = 0;
    } else if (name == "tc") {
      if (tables_.empty()) return;
      tables_.back().cell.emplace();
      tables_.back().cellMerge = VerticalMerge::kNone;
    } else if (name == "gridSpan" || name == "vMerge") {
      if (tables_.empty() || !tables_.back().cell) return;
      auto& t = tables_.back();
      std::string_view val = text::TrimSpace(attrs.Get("val"));
      if (name == "gridSpan") {
        int64_t span = 0;
        std::from_chars(val.data(), val.data() + val.size(), span);
        t.cell->colSpan = span > 1 ? std::min(span, kMaxColSpan) : 0;
      } else {
        // A bare vMerge continues the merge above it.
        t.cellMerge = text::EqualFold(val, "restart") ? VerticalMerge::kRestart : VerticalMerge::kContinue;
      }
    } else if (name == "trHeight" || name == "cantSplit" || name == "tblHeader") {
      if (tables_.empty() || !tables_.back().row) return;
      auto& row = *tables_.back().row;
      std::string_view val = attrs.Get("val");
      if (name == "trHeight") {
        if (double h = xmlFloatValue(val); h > 0) row.rowHeight = number::SaturatingInt64(std::floor(h / 15 + 0.5));
      } else if (name == "cantSplit") {
        row.allowBreakAcrossPages = !xmlOnOffEnabled(val);
      } else {
        row.repeatHeader = xmlOnOffEnabled(val);
      }
    } else if (name == "drawing") {
      drawing_.emplace();
    } else if (inRPr_) {
      applyRunProperty(run_, name, attrs);
    }
  }

  void EndElement(std::string_view name) override {
    if (tooDeep_ || tooComplex_) return;
    if (drawing_) {
      if (name == "drawing") {
        CloseDrawing();
        return;
      }
      drawing_->End(name);
    }
    numPrReader_.End(name);
    links_.End(name);
    if (name == "p") {
      if (!paragraphs_.empty()) CloseParagraph();
    } else if (name == "pict" || name == "object") {
      CloseVML();
    } else if (notesKind_ != 0 && (name == "footnote" || name == "endnote")) {
      FlushParagraphs();
      std::vector<Block> blocks;
      for (size_t i = noteStart_; i < top_.size(); ++i) blocks.push_back(std::move(top_[i]).Take());
      top_.erase(top_.begin() + static_cast<std::ptrdiff_t>(std::min(noteStart_, top_.size())), top_.end());
      if (note_ > 0 && !blocks.empty()) ctx_.notes[note_] = std::move(blocks);
      note_ = 0;
    } else if (name == "tabs") {
      if (inTabStops_ > 0) --inTabStops_;
    } else if (name == "rPr") {
      inRPr_ = false;
    } else if (name == "t") {
      inText_ = false;
    } else if (name == "tc") {
      FlushParagraphs();
      if (tables_.empty()) return;
      auto& t = tables_.back();
      if (t.row && t.cell) {
        if (t.cell->blocks.empty()) t.cell->blocks.push_back(EmptyParagraph());
        t.row->cells.push_back(std::move(*t.cell));
        t.rowMerges.push_back(t.cellMerge);
      }
      t.cell.reset();
    } else if (name == "tr") {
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
    } else if (name == "tbl") {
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
    return s;
  }

  // Into the open table cell, else the document.
  void Append(Block b) {
    if (!tables_.empty() && tables_.back().cell) {
      tables_.back().cell->blocks.push_back(std::move(b));
    } else {
      top_.emplace_back(std::move(b));
    }
  }

  Block EmptyParagraph() { return Block{.id = ctx_.NewBlockID(), .type = "paragraph"}; }
  workdoc::TableCell EmptyCell() { return workdoc::TableCell{.blocks = {EmptyParagraph()}}; }

  void AppendText(std::string_view t) {
    if (paragraphs_.empty() || t.empty()) return;
    workdoc::TextRun run{.text = std::string(t), .marks = nativeMarks(run_)};
    if (std::string href = links_.Current(); !href.empty())
      run.marks.push_back({.type = "link", .attrs = {{"href", std::move(href)}}});
    ctx_.runBytes += heapBytes(run.text.size()) + run.marks.capacity() * kMarkCost + run.marks.size() * kMarkWork;
    for (const auto& m : run.marks)
      for (const auto& [key, value] : m.attrs)
        ctx_.runBytes += kMarkAttributeCost + heapBytes(key.size()) + heapBytes(value.size()) + kMarkWork;
    AddRun(std::move(run));
  }

  // Charged by what the paragraph's array of runs really grows by.
  void AddRun(workdoc::TextRun run) {
    auto& content = paragraphs_.back().block.content;
    size_t before = content.capacity();
    content.push_back(std::move(run));
    ctx_.runBytes += (content.capacity() - before) * kRunCost;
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

  // Blocks are charged by the ids given out, runs as they are added.
  bool PastBounds() const {
    return static_cast<size_t>(ctx_.nextBlock - 1) * kBlockCost + ctx_.runBytes > ctx_.maxBuiltBytes;
  }

  // Ends the innermost paragraph into its container and resumes the one it interrupted.
  void CloseParagraph() {
    ParagraphFrame f = std::move(paragraphs_.back());
    paragraphs_.pop_back();
    run_ = f.outerRun;
    inRPr_ = f.outerInRPr;
    inText_ = f.outerInText;
    if (f.continuation) {
      if (f.block.content.empty()) return;
      f.block.id = ctx_.NewBlockID();
    }
    resolveList(f);
    applyParagraphStyle(f);
    if (text::EqualFold(f.styleId, "Caption")) captions_.insert(f.block.id);
    Append(std::move(f.block));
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
    if (!f.continuation || !f.block.content.empty()) {
      if (f.continuation) f.block.id = ctx_.NewBlockID();
      resolveList(f);
      applyParagraphStyle(f);
      if (text::EqualFold(f.styleId, "Caption")) captions_.insert(f.block.id);
      Append(std::move(f.block));
    }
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
  // Not one growing array: a document refused at the block bound would
  // have held its blocks twice over while the array moved.
  std::deque<heldBlock> top_;
  std::vector<ParagraphFrame> paragraphs_;
  std::vector<TableFrame> tables_;
  std::optional<nativeDrawingImport> drawing_;
  std::optional<vmlPicture> vml_;
  char notesKind_ = 0;
  int64_t note_ = 0;       // the number of the note being walked
  size_t noteStart_ = 0;   // where its blocks begin in top_
  linkTracker links_{ctx_.external};
  docxRunStyle run_;
  bool inRPr_ = false, inText_ = false;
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
