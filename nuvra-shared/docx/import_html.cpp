/*
 * Turns a .docx package into one HTML string with its pictures embedded as data addresses.
 * importHTML reads the relationships, media, styles and numbering first, because the walk over the
 * document part needs them all. The walk sends XML events through a filter to a handler that keeps
 * open paragraphs on a stack and appends each to the output when it ends. Limits on table nesting,
 * output size and element count set flags that stop further work, and walkToHTML turns those flags
 * into errors before it takes the result.
 */
#include "nuvra-shared/docx/import_html.h"

#include <optional>
#include <utility>

#include <fmt/format.h>
#include <vector>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/importer.h"

namespace nuvra::docx {

namespace detail {

// Maps each entry name to a complete data address, so a picture can later be written by copying
// one string. Entries readMediaEntries does not hand over are absent here, and importHTML adds
// them with an empty address.
Result<MediaAddresses> readMedia(zip::Reader& zr, size_t maxBytes, size_t maxPictures, std::string_view prefix) {
  MediaAddresses media;
  NUVRA_CHECK(readMediaEntries(zr, [&](const std::string& name, const std::string& mime, std::string bytes) {
    media[name] = "data:" + mime + ";base64," + base64::Encode(bytes);
  }, maxBytes, maxPictures, prefix));
  return media;
}

// Wraps from the inside out: the span with color, size and font is innermost, then underline,
// italic and bold. Empty text gives an empty string, so formatting alone never leaves empty tags.
std::string styledText(std::string_view t, bool bold, bool italic, bool underline, std::string_view color,
                       std::string_view size, std::string_view family) {
  if (t.empty()) return "";
  // The text must be escaped before tags are put around it, or the tags themselves would be
  // escaped.
  std::string out = text::EscapeHTML(t);
  std::vector<std::string> decls;
  if (!color.empty()) decls.push_back("color: " + std::string(color));
  if (!size.empty()) decls.push_back("font-size: " + std::string(size));
  if (!family.empty()) decls.push_back("font-family: " + std::string(family));
  // The declarations come from document values, so they are escaped again as an attribute; a quote
  // in a font name would otherwise end it.
  if (!decls.empty()) out = "<span style=\"" + text::EscapeHTML(text::Join(decls, "; ")) + "\">" + out + "</span>";
  if (underline) out = "<u>" + out + "</u>";
  if (italic) out = "<em>" + out + "</em>";
  if (bold) out = "<strong>" + out + "</strong>";
  return out;
}

namespace {

// A paragraph is held here until its end, because its tag, alignment and list marker come from
// properties that are read after it opens.
struct docxParagraph {
  std::string tag = "p";
  std::string align;
  numberingProperties numPr;
  std::string content;
  std::string styleId;
  // Kept optional so that a paragraph without an outline level differs from one that sets it.
  std::optional<int64_t> outline;
  bool continuation = false;  // the rest of a paragraph after a page break
  bool afterBreak = false;    // opened by a page break: written only when it receives content
};

struct RunFormat {
  bool bold = false, italic = false, underline = false, strike = false;
  std::string color, size, family;
};

// Streams events into HTML without building a tree. paragraphs_ is a stack because a text box can
// open a paragraph inside another, and saved_ sets that stack aside for each open table. The maps
// and styles passed in are held by reference and must outlive the walker.
class HTMLWalker : public xml::Handler {
 public:
  HTMLWalker(const Relationships& rels, const MediaAddresses& media, size_t maxBytes, const listNumbering& numbering,
             const headingStyles& headings, const std::map<std::string, std::string>& external, size_t maxBuilt)
      : rels_(rels), media_(media), maxBytes_(maxBytes), maxBuilt_(maxBuilt), numbering_(numbering),
        headings_(headings), links_(external) {}

  // Writes the paragraphs still open, innermost first, and moves the output away, so it can be
  // called only once.
  std::string Finish() {
    while (!paragraphs_.empty()) WriteParagraph();
    return std::move(out_);
  }

  bool TooDeep() const { return tooDeep_; }
  bool TooLarge() const { return tooLarge_; }
  bool TooComplex() const { return tooComplex_ || built_ > maxBuilt_; }
  // Once one of the limits is passed this stays true, since the flags are never cleared and built_
  // only grows.
  bool Stopped() const override { return tooDeep_ || tooLarge_ || TooComplex(); }

  void StartElement(std::string_view name, const xml::Attributes& attrs) override {
    // After a limit the state may be half updated, for example a table that was refused, so all
    // three event methods ignore what follows.
    if (tooDeep_ || tooLarge_ || tooComplex_) return;
    // Charged as the native import charges them, so that a document opens
    // both ways or neither: paragraphs and tables as blocks; text, tabs and
    // pictures as runs; a break as both (it may be a page break).
    if (name == "p" || name == "tbl" || name == "br") built_ += kBlockCost;
    if (name == "t" || name == "tab" || name == "br" || name == "blip" || name == "imagedata")
      built_ += kRunCost + kRunUse;
    // Checked before the element is handled, so the one that passes the limit adds nothing.
    if (built_ > maxBuilt_) {
      tooComplex_ = true;
      return;
    }
    if (name == "p") {
      // A paragraph inside an open one (a text box) is written before it.
      paragraphs_.emplace_back();
    } else if (name == "pStyle") {
      if (paragraphs_.empty()) return;
      paragraphs_.back().styleId = std::string(attrs.Get("val"));
      // The tag is set already here because a page break can write the paragraph before its end
      // tag. EndElement works it out again once an outline level may have been read.
      paragraphs_.back().tag = HeadingTag(paragraphs_.back());
    } else if (!paragraphs_.empty() && numPrReader_.Start(name, attrs, paragraphs_.back().numPr)) {
      // the list marker is chosen when the paragraph is written
    } else if (name == "jc") {
      if (!paragraphs_.empty()) paragraphs_.back().align = alignFromJc(attrs.Get("val"));
    } else if (name == "outlineLvl") {
      // Inside run properties the element is not a paragraph property and is ignored.
      if (!paragraphs_.empty() && !inRPr_) paragraphs_.back().outline = outlineLevelValue(attrs.Get("val"));
    } else if (links_.Start(name, attrs)) {
      // links around the text inside
    } else if (name == "tabs") {
      // A tab element inside tabs defines a tab stop, while one in a run is a typed tab. This
      // count tells them apart.
      ++inTabStops_;
    } else if (name == "r") {
      // Also clears what the run properties of the paragraph mark may have set, so they do not
      // affect the text runs.
      run_ = {};
    } else if (name == "rPr") {
      inRPr_ = true;
    } else if (name == "t") {
      inText_ = true;
    } else if (name == "tab") {
      if (inTabStops_ == 0 && !paragraphs_.empty()) paragraphs_.back().content += "&emsp;";
    } else if (name == "br") {
      if (text::EqualFold(attrs.Get("type"), "page")) {
        PageBreak();
      } else if (!paragraphs_.empty()) {
        paragraphs_.back().content += "<br />";
      }
    } else if (name == "blip" || name == "imagedata") {
      // A DrawingML picture, or a VML one (its relationship id is r:id or o:relid).
      std::string_view ref = name == "blip" ? attrs.Get("embed") : attrs.Get("id");
      // An embedded picture is preferred; the second attribute is used only when the first is
      // empty.
      if (ref.empty()) ref = attrs.Get(name == "blip" ? "link" : "relid");
      auto rel = rels_.find(std::string(ref));
      if (rel == rels_.end() || paragraphs_.empty()) return;
      auto data = media_.find(rel->second);
      if (data == media_.end()) return;
      // An empty address means that the package has the picture but importHTML found no data
      // address for it.
      if (data->second.empty()) {
        // A format that cannot be shown keeps its place as its alt text.
        std::string alt = firstNonEmpty({alt_, name == "imagedata" ? attrs.Get("title") : ""});
        std::string shown = text::EscapeHTML(alt.empty() ? std::string("[imagen]") : "[imagen: " + alt + "]");
        if (Produce(shown.size())) paragraphs_.back().content += shown;
        return;
      }
      // Each use repeats the picture's whole address.
      if (!Produce(data->second.size())) return;
      paragraphs_.back().content += "<img src=\"" + text::EscapeHTML(data->second) + "\" data-wrap=\"inline\" />";
    } else if (name == "drawing" || name == "pict" || name == "object") {
      // Cleared at the start of each picture, so one without a description does not take over the
      // text of the picture before it.
      alt_.clear();
    } else if (name == "docPr" || name == "shape") {
      // An empty description does not overwrite one already found for the same picture.
      if (std::string_view alt = attrs.Get(name == "docPr" ? "descr" : "alt"); !alt.empty()) alt_ = std::string(alt);
    } else if (name == "tbl") {
      // saved_ has one entry per open table, so its size is the current depth. The check comes
      // before the push and the table tag, so a refused table leaves neither.
      if (saved_.size() >= kMaxTableNesting) {
        tooDeep_ = true;
        return;
      }
      // A table inside a text box must not cut the paragraph that holds it.
      saved_.push_back(std::move(paragraphs_));
      // A moved-from vector has no guaranteed content, so it is emptied explicitly before the
      // cells add paragraphs.
      paragraphs_.clear();
      out_ += "<table><tbody>";
    } else if (name == "tr") {
      out_ += "<tr>";
    } else if (name == "tc") {
      out_ += "<td>";
    } else if (inRPr_) {
      std::string_view val = attrs.Get("val");
      if (name == "b") run_.bold = toggleEnabled(name, val);
      else if (name == "i") run_.italic = toggleEnabled(name, val);
      else if (name == "u") run_.underline = toggleEnabled(name, val);
      else if (name == "strike" || name == "dstrike") run_.strike = toggleEnabled(name, val);
      else if (name == "sz") {
        // An empty value keeps the size the run already has.
        if (!val.empty()) run_.size = halfPointsToPx(val);
      } else if (name == "color") {
        if (std::string c = colorValue(val); !c.empty()) run_.color = c;
      } else if (name == "rFonts") {
        // Takes the first font name that is set, in this order.
        run_.family = firstNonEmpty({attrs.Get("ascii"), attrs.Get("hAnsi"), attrs.Get("cs")});
      }
    }
  }

  void EndElement(std::string_view name) override {
    if (tooDeep_ || tooLarge_ || tooComplex_) return;
    // The property and link readers see every end tag before it is handled here, as they keep
    // their own state of what is open.
    numPrReader_.End(name);
    links_.End(name);
    if (name == "p") {
      if (paragraphs_.empty()) return;
      auto& p = paragraphs_.back();
      // The outline level may come after the style, so the tag is decided again with both known. A
      // paragraph with neither stays a plain one.
      if (!p.styleId.empty() || p.outline) p.tag = HeadingTag(p);
      WriteParagraph();

    } else if (name == "tabs") {
      if (inTabStops_ > 0) --inTabStops_;
    } else if (name == "rPr") {
      inRPr_ = false;
    } else if (name == "t") {
      inText_ = false;
    } else if (name == "tr") {
      out_ += "</tr>";
    } else if (name == "tc") {
      while (!paragraphs_.empty()) WriteParagraph();
      out_ += "</td>";
    } else if (name == "tbl") {
      while (!paragraphs_.empty()) WriteParagraph();
      out_ += "</tbody></table>";
      // The table is in the output by now, so the outer paragraph that held it follows when it
      // ends.
      if (!saved_.empty()) {
        paragraphs_ = std::move(saved_.back());
        saved_.pop_back();
      }
    }
  }

  void CharacterData(std::string_view data) override {
    if (tooDeep_ || tooLarge_ || tooComplex_) return;
    // The link tracker gets all text, also text outside t elements, so this must stay above the
    // check of inText_.
    links_.CharacterData(data);
    if (!inText_ || paragraphs_.empty()) return;
    // Each piece of text is wrapped on its own, so a run delivered in two pieces gives two equal
    // sets of tags. Strike goes around the other formatting, and the link goes outermost.
    std::string styled = styledText(data, run_.bold, run_.italic, run_.underline, run_.color, run_.size, run_.family);
    if (run_.strike) styled = "<s>" + styled + "</s>";
    if (std::string href = links_.Current(); !href.empty())
      styled = "<a href=\"" + text::EscapeHTML(href) + "\">" + styled + "</a>";
    // The length counted includes tags and link address. A piece that passes the limit is not
    // added.
    if (!Produce(styled.size())) return;
    paragraphs_.back().content += styled;
  }

 private:
  // Level 0 means no heading; level 2, for example, gives h2.
  std::string HeadingTag(const docxParagraph& p) const {
    int64_t level = headings_.Level(p.styleId, p.outline);
    return level == 0 ? "p" : "h" + std::to_string(level);
  }

  // Numbered items count on per list and level; an item resets the deeper levels.
  int64_t NextNumber(const listKind& kind) {
    // The pairs sort by list and then level, so the entries after this key with the same list are
    // exactly its deeper levels. With list 5 at 2 items on level 0 and 3 on level 1, the next
    // level 0 item removes the level 1 count and returns 3, and a later level 1 item starts at 1
    // again.
    auto key = std::make_pair(kind.numId, kind.level);
    for (auto it = counts_.upper_bound(key); it != counts_.end() && it->first.first == kind.numId;)
      it = counts_.erase(it);
    return ++counts_[key];
  }

  // Counts output about to be written; false once past the import's bound.
  bool Produce(size_t bytes) {
    produced_ += bytes;
    if (produced_ > maxBytes_) tooLarge_ = true;
    return !tooLarge_;
  }

  // Needs at least one open paragraph. It is taken off the stack before writing, so callers must
  // not use references to it afterwards.
  void WriteParagraph() {
    docxParagraph p = std::move(paragraphs_.back());
    paragraphs_.pop_back();
    // A paragraph opened or moved by a page break that got no content is left out, while an
    // ordinary empty one is written.
    if ((p.continuation || p.afterBreak) && p.content.empty()) return;
    out_ += "<" + p.tag;
    if (!p.align.empty()) out_ += " style=\"text-align: " + text::EscapeHTML(p.align) + "\"";
    out_ += ">";
    // Headings numbered through their style (outline numbering) get no marker.
    if (!p.continuation && (p.tag == "p" || p.numPr.present)) {
      // Resolving is done only for the start of a paragraph, because NextNumber counts on each
      // call and a continuation would use up a number.
      listKind kind = numbering_.Resolve(p.numPr, p.styleId);
      if (kind.list && kind.ordered) out_ += fmt::format("{}. ", NextNumber(kind));
      else if (kind.list) out_ += "• ";
    }
    // A blank paragraph gets a line break as content, so it keeps its line.
    out_ += text::IsBlank(p.content) ? "<br />" : p.content;
    out_ += "</" + p.tag + ">";
  }

  // The text after a page break continues in a paragraph of the same kind
  // (without a second bullet), written only when it receives content. A
  // paragraph with nothing before the break goes on after it whole.
  void PageBreak() {
    // Nothing has been written for this paragraph yet, so the break goes in front and the
    // paragraph stays open with its numbering. Two breaks in a row both end here and share one
    // paragraph.
    if (!paragraphs_.empty() && paragraphs_.back().content.empty()) {
      out_ += "<hr data-page-break=\"true\" />";
      paragraphs_.back().afterBreak = true;
      return;
    }
    std::optional<docxParagraph> rest;
    if (!paragraphs_.empty()) {
      const auto& p = paragraphs_.back();
      // Copied before WriteParagraph, which removes the paragraph p refers to. The numbering
      // properties are left out and continuation is set, so no second marker appears.
      rest = docxParagraph{.tag = p.tag, .align = p.align, .styleId = p.styleId, .outline = p.outline,
                           .continuation = true};
      WriteParagraph();
    }
    // The order matters: first the part before the break is written, then the break, and only then
    // is the rest opened.
    out_ += "<hr data-page-break=\"true\" />";
    if (rest) paragraphs_.push_back(std::move(*rest));
  }

  const Relationships& rels_;
  const MediaAddresses& media_;
  size_t maxBytes_;
  size_t maxBuilt_;
  const listNumbering& numbering_;
  const headingStyles& headings_;
  linkTracker links_;
  std::string alt_;  // the alt text of the open picture
  numberingPropertiesReader numPrReader_;
  // Keyed by list id and level; NextNumber depends on this sort order.
  std::map<std::pair<std::string, int64_t>, int64_t> counts_;
  std::string out_;
  std::vector<docxParagraph> paragraphs_;
  std::vector<std::vector<docxParagraph>> saved_;
  RunFormat run_;
  bool inRPr_ = false, inText_ = false;
  int inTabStops_ = 0;
  bool tooDeep_ = false;
  bool tooLarge_ = false;
  bool tooComplex_ = false;
  // Two separate budgets: produced_ counts bytes of text and pictures against maxBytes_, and
  // built_ counts the cost of elements against maxBuilt_.
  size_t produced_ = 0;
  size_t built_ = 0;
};

}  // namespace

namespace {

// Runs `parse` over the walker and turns the outcome into the importer's errors.
template <class Parse>
Result<std::string> walkToHTML(const Relationships& rels, const MediaAddresses& media, size_t maxBytes,
                               const listNumbering& numbering, const headingStyles& headings,
                               const std::map<std::string, std::string>& external, size_t maxBuilt,
                               const Parse& parse) {
  HTMLWalker walker(rels, media, maxBytes, numbering, headings, external, maxBuilt);
  BranchFilter filter(walker);
  Status st = parse(filter);
  // A limit hit inside the parser is not reported as broken XML. It passes on to the checks below,
  // which give the more exact error if the walker set a flag and otherwise call the document too
  // complex.
  if (!st && !st.error().Is(xml::kLimitExceeded)) return Fail(Error::Wrap("parse document.xml", st.error()));
  if (walker.TooDeep()) return Fail(tooDeeplyNestedError());
  if (walker.TooLarge()) return Fail(importTooLargeError());
  if (!st || walker.TooComplex()) return Fail(tooComplexError());
  // Finish is reached only when parsing succeeded and no flag is set, so a cut-off document is
  // never returned as HTML.
  return walker.Finish();
}

}  // namespace

// Works on XML already in memory, with no heading styles, no external links and the default
// element limit. The temporaries passed here live until the call returns, which is as long as the
// walker uses them.
Result<std::string> documentXMLToHTML(std::string_view bytes, const Relationships& rels, const MediaAddresses& media,
                                      size_t maxBytes, const listNumbering& numbering) {
  return walkToHTML(rels, media, maxBytes, numbering, headingStyles{}, {}, kMaxImportBuiltBytes,
                    [&](xml::Handler& h) { return xml::Parse(bytes, h, kPartLimits); });
}

}  // namespace detail

Result<std::string> Importer::ImportHTML(const std::string& path) const {
  return OrCode(importHTML(path), ErrorCode::kInvalidWord);
}

// Reads the parts in order of need: relationships give the media prefix and part names, then come
// media, styles and numbering, and last the document itself.
Result<std::string> Importer::importHTML(const std::string& path) const {
  using namespace detail;
  // Checked by name before the file is opened, so another format gets this message and not a zip
  // error.
  if (!HasDocxExtension(path)) return FailForUser("solo se pueden abrir documentos .docx por ahora");
  auto opened = zip::Reader::Open(path);
  if (!opened) return Fail(Error::Wrap("open docx", opened.error()));
  NUVRA_TRY(PackageParts parts, readPackageParts(*opened));
  // This must run before the loop that adds the remaining entries: try_emplace leaves existing
  // names alone, so only pictures without an address get an empty one.
  NUVRA_TRY(MediaAddresses media, readMedia(*opened, maxImportBytes, maxMediaEntries, parts.mediaPrefix));
  // Pictures in formats that cannot be shown: known, with no address.
  for (const auto& e : opened->Entries())
    if (text::HasPrefix(e.name, parts.mediaPrefix)) media.try_emplace(e.name);
  NUVRA_TRY(std::string stylesBytes, readOptionalPart(*opened, parts.styles));
  NUVRA_TRY(std::string numberingBytes, readOptionalPart(*opened, parts.numbering));
  // Numbering needs the styles too, since a paragraph can get its list through its style.
  listNumbering numbering = listNumbering::Read(stylesBytes, numberingBytes);
  headingStyles headings = headingStyles::Read(stylesBytes);
  // The document part is walked as it is inflated; a failed read is the
  // import's error as it stands.
  std::optional<Error> readFailure;
  auto html = walkToHTML(parts.rels, media, maxImportBytes, numbering, headings, parts.external, maxBuiltBytes,
                         [&](xml::Handler& h) -> Status {
    // Two results are nested here: the outer one tells whether the part could be read, the inner
    // one how parsing went.
    auto walked = walkDocumentPart(*opened, h, parts.document);
    if (!walked) {
      // Kept aside because walkToHTML would wrap it as a parse error.
      readFailure = walked.error();
      return Fail(walked.error());
    }
    return *walked;
  });
  // Must come before the check of html, which also failed in this case but with the wrapped error.
  if (readFailure) return Fail(std::move(*readFailure));
  if (!html) return Fail(html.error());
  // A document without content still gives one empty paragraph, so a successful import is never
  // blank.
  if (text::IsBlank(*html)) return std::string("<p></p>");
  return html;
}

}  // namespace nuvra::docx
