// HTML (the rich-text editor's content, or any page) to a Word package.
#include <gumbo.h>

#include <charconv>

#include <fmt/format.h>

#include "nuvra-shared/base/html_parse.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/docx/writer_internal.h"

namespace nuvra::docx {

using namespace internal;

namespace {

// The style inherited down the walk; copied, never shared.
struct HTMLStyle {
  RunStyle run;
  // The CSS value as written; empty means that no alignment is set, and then no w:jc is produced.
  std::string textAlign;
};

// A tag unknown to gumbo gives an empty name. That matches no comparison, so writeElement treats
// the element as a plain inline wrapper and still writes its children.
std::string_view tagName(const GumboNode* n) {
  if (n->v.element.tag == GUMBO_TAG_UNKNOWN) return {};
  return gumbo_normalized_tagname(n->v.element.tag);
}

// Null means the attribute is missing, which is not the same as present but empty. The text
// belongs to the parse tree and must not be used after the tree is gone.
const char* attribute(const GumboNode* n, std::string_view name) {
  const GumboVector& attrs = n->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (text::EqualFold(a->name, name)) return a->value;
  }
  return nullptr;
}

// Makes missing and empty look alike, for callers that treat both as not given.
std::string_view attributeText(const GumboNode* n, std::string_view name) {
  const char* v = attribute(n, name);
  return v == nullptr ? std::string_view() : std::string_view(v);
}

// Each end is trimmed separately: the quotes need not match, and a text of nothing but quotes
// becomes empty.
std::string_view stripQuotes(std::string_view v) {
  while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
  return v;
}

// Lays the declarations over the inherited style in source order, so a later one wins. Property
// names match in any case, keyword values only as spelled here. Pieces without a colon and
// unlisted properties are skipped: of "font-style:italic; bogus; color" only the first has an
// effect.
void applyInlineStyle(HTMLStyle& s, std::string_view css) {
  for (std::string_view decl : text::Split(css, ";")) {
    decl = text::TrimSpace(decl);
    if (decl.empty()) continue;
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string prop = text::ToLower(text::TrimSpace(decl.substr(0, colon)));
    std::string_view value = text::TrimSpace(decl.substr(colon + 1));
    if (prop == "color") {
      s.run.color = value;
    } else if (prop == "background-color") {
      s.run.backgroundColor = value;
    } else if (prop == "font-size") {
      s.run.fontSize = value;
    } else if (prop == "font-family") {
      s.run.fontFamily = stripQuotes(value);
    } else if (prop == "text-align") {
      s.textAlign = value;
    } else if (prop == "font-style") {
      if (value == "italic") s.run.italic = true;
      else if (value == "normal") s.run.italic = false;
    } else if (prop == "font-weight") {
      // Weights in neither list change nothing: 500 inside a b element stays bold, while 400
      // switches bold off.
      if (value == "bold" || value == "600" || value == "700" || value == "800" || value == "900") s.run.bold = true;
      else if (value == "normal" || value == "400") s.run.bold = false;
    } else if (prop == "text-decoration") {
      // One value may name both lines, so each is looked for separately. Naming one does not clear
      // the other if inherited; only the exact value none clears both.
      bool underline = value.find("underline") != std::string_view::npos;
      bool strike = value.find("line-through") != std::string_view::npos;
      if (underline) s.run.underline = true;
      if (strike) s.run.strike = true;
      if (!underline && !strike && value == "none") s.run.underline = s.run.strike = false;
    }
  }
}

// `width`/`height` attributes: a positive decimal integer, optionally in px.
int64_t parsePixels(std::string_view v) {
  v = text::TrimSpace(v);
  if (text::HasSuffix(v, "px")) v.remove_suffix(2);
  // std::from_chars accepts no plus sign, so one is removed first.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Anything but a whole number gives 0, and so does overflow: "40px" gives 40, "auto" and "50%"
  // give 0. For addImage a 0 leaves that side to the picture's own size.
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return 0;
  return n > 0 ? n : 0;
}

// Serves only hasBlockContent, which settles the closing empty run of a paragraph. Paragraph
// breaks around containers follow the separate list in isBlockContainer.
bool isBlockTag(std::string_view t) {
  return t == "p" || t == "h1" || t == "h2" || t == "h3" || t == "h4" || t == "h5" || t == "h6" || t == "ol" ||
         t == "ul" || t == "img" || t == "table" || t == "blockquote";
}

// Containers whose inline content forms paragraphs of its own.
bool isBlockContainer(std::string_view t) {
  static const std::string_view tags[] = {"div",  "blockquote", "section", "article", "header", "footer",
                                          "main", "nav",        "aside",   "figure",  "figcaption", "pre",
                                          "address", "dl", "dt", "dd", "form", "fieldset", "li", "center"};
  for (auto tag : tags)
    if (t == tag) return true;
  return false;
}

// Looks at direct children only; a picture inside a span does not count, which sourceParagraph
// allows for.
bool hasBlockContent(const GumboNode* n) {
  const GumboVector& kids = n->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    auto* c = static_cast<const GumboNode*>(kids.data[i]);
    if ((c->type == GUMBO_NODE_ELEMENT || c->type == GUMBO_NODE_TEMPLATE) && isBlockTag(tagName(c))) return true;
  }
  return false;
}

// Gives a complete w:pPr or nothing at all, so callers can append the result right after the
// opening w:p.
std::string alignmentProperties(const HTMLStyle& s) {
  if (s.textAlign.empty()) return {};
  return fmt::format("<w:pPr><w:jc w:val=\"{}\"/></w:pPr>", alignmentValue(s.textAlign));
}

// Walks the tree once. Runs always land inside a paragraph: inline content
// outside any paragraph opens one of its own, and block output met inside a
// paragraph closes it; the rest of that paragraph continues in a new one with
// the same properties.
class HTMLWriter {
 public:
  // The document part as far as written. The caller adds its head before the walk and its tail
  // after finish.
  std::string out;
  // Collects the pictures met on the walk; their media entries, relationships and content types
  // are written from it later.
  htmlBuilder images;

  void writeNode(const GumboNode* n, const HTMLStyle& inherited) {
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
        writeText(n->v.text.text, inherited);
        return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        writeElement(n, inherited);
        return;
      default:
        return;  // comments, white space
    }
  }

  void writeChildren(const GumboNode* n, const HTMLStyle& style) {
    // A document node keeps its children in a different union member from an element, so the type
    // decides which one may be read.
    const GumboVector& kids = n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) writeNode(static_cast<const GumboNode*>(kids.data[i]), style);
  }

  // Trailing inline content may leave a paragraph open; unless it is closed here, the end of the
  // body would land inside that w:p.
  void finish() { closeParagraph(); }

 private:
  bool open_ = false;                 // a w:p is open
  std::vector<std::string> context_;  // properties of the enclosing source paragraphs
  bool endedWithParagraph_ = false;   // the last thing written closed a paragraph

  void ensureParagraph(const HTMLStyle& s) {
    if (open_) return;
    out += "<w:p>";
    // Within a source paragraph the new piece repeats that paragraph's properties. Loose inline
    // content has no such context and takes the alignment from its own style.
    out += context_.empty() ? alignmentProperties(s) : context_.back();
    open_ = true;
    endedWithParagraph_ = false;
  }

  void closeParagraph() {
    // With nothing open the call changes nothing, not even endedWithParagraph_, so callers may
    // close without checking.
    if (!open_) return;
    out += "</w:p>";
    open_ = false;
    endedWithParagraph_ = true;
  }

  void writeText(std::string_view t, const HTMLStyle& s) {
    // Blank text must not open a paragraph, or line breaks between blocks in the source would show
    // up as empty ones.
    if (text::IsBlank(t)) return;
    ensureParagraph(s);
    out += "<w:r>";
    writeHTMLRunProperties(out, s.run);
    // Without xml:space Word may drop spaces at the ends of a run, such as the one after "plain "
    // when a bold word follows.
    out += "<w:t xml:space=\"preserve\">";
    AppendEscaped(out, t);
    out += "</w:t></w:r>";
  }

  void writeElement(const GumboNode* n, const HTMLStyle& inherited) {
    HTMLStyle style = inherited;
    if (const char* css = attribute(n, "style")) applyInlineStyle(style, css);
    std::string_view tag = tagName(n);
    if (tag == "p") {
      writeParagraph(n, style, alignmentProperties(style));
    } else if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
      // The digit of the tag picks the style, so h3 gives Heading3. Only the style goes into the
      // properties; a text-align on the heading is not written.
      writeParagraph(n, style, fmt::format("<w:pPr><w:pStyle w:val=\"Heading{}\"/></w:pPr>", tag[1]));
    } else if (tag == "ul" || tag == "ol") {
      writeList(n, style, tag == "ol");
    } else if (tag == "table") {
      writeTable(n, style);
    } else if (tag == "img") {
      if (!attributeText(n, "src").empty()) writeImage(n, style);
    } else if (tag == "br") {
      // A break needs a run and a run needs a paragraph, so a loose br opens one.
      ensureParagraph(style);
      out += "<w:r><w:br/></w:r>";
    } else {
      // The tag's effect comes after its style attribute, while a style on a nested element can
      // still undo it. For mark the order is reversed: its own fill applies only if no background
      // is set or inherited.
      HTMLStyle child = style;
      if (tag == "b" || tag == "strong") child.run.bold = true;
      else if (tag == "i" || tag == "em") child.run.italic = true;
      else if (tag == "u") child.run.underline = true;
      else if (tag == "s" || tag == "strike") child.run.strike = true;
      else if (tag == "code") child.run.code = true;
      else if (tag == "mark" && child.run.backgroundColor.empty()) child.run.backgroundColor = "FFF2CC";
      // Closing on both sides keeps the container's inline text apart from its neighbours. The
      // paragraph itself opens only when content arrives, so an empty div writes nothing.
      bool container = isBlockContainer(tag);
      if (container) closeParagraph();
      writeChildren(n, child);
      if (container) closeParagraph();
    }
  }

  // A source paragraph (p, h1-h6, li): its own w:p, split around block output.
  template <class Body>
  void sourceParagraph(const std::string& properties, const HTMLStyle& style, Body body, bool emptyRun) {
    // A w:p must not contain another, so one still open, from loose text or an enclosing li, ends
    // first.
    closeParagraph();
    // Has to be in place before body runs: when a table or picture closes the w:p, ensureParagraph
    // takes these properties for the rest. It is removed only after the last close.
    context_.push_back(properties);
    out += "<w:p>";
    out += properties;
    open_ = true;
    endedWithParagraph_ = false;
    body();
    // Even without direct block children, a picture inside a span may have closed the paragraph;
    // ensureParagraph then opens one to hold the run.
    if (emptyRun) {
      ensureParagraph(style);
      out += "<w:r/>";
    }
    closeParagraph();
    context_.pop_back();
  }

  void writeParagraph(const GumboNode* n, const HTMLStyle& style, const std::string& properties) {
    // With direct block content the empty run is left out, since after a closing table or picture
    // it would add an empty paragraph.
    sourceParagraph(properties, style, [&] { writeChildren(n, style); }, !hasBlockContent(n));
  }

  // Items become ordinary paragraphs whose first run holds the number or bullet as text, so the
  // package needs no numbering part. The count belongs to the call: a nested list starts again at
  // 1 and the outer one then goes on.
  void writeList(const GumboNode* n, const HTMLStyle& style, bool ordered) {
    closeParagraph();
    const GumboVector& kids = n->v.element.children;
    int count = 0;
    for (unsigned i = 0; i < kids.length; ++i) {
      auto* li = static_cast<const GumboNode*>(kids.data[i]);
      // White space and children other than li are passed over and use up no number.
      if (li->type != GUMBO_NODE_ELEMENT || tagName(li) != "li") continue;
      ++count;
      std::string prefix = ordered ? fmt::format("{}. ", count) : std::string("\u2022 ");
      sourceParagraph(
          alignmentProperties(style), style,
          [&] {
            out += "<w:r>";
            writeHTMLRunProperties(out, style.run);
            out += "<w:t xml:space=\"preserve\">";
            AppendEscaped(out, prefix);
            out += "</w:t></w:r>";
            writeChildren(li, style);
          },
          false);
    }
  }

  // Takes rows from the table itself and from one level of thead, tbody or tfoot, in document
  // order. It never enters a row, so a nested table's rows stay out.
  static void collectRows(const GumboNode* n, std::vector<const GumboNode*>& rows, bool top) {
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      auto* c = static_cast<const GumboNode*>(kids.data[i]);
      if (c->type != GUMBO_NODE_ELEMENT) continue;
      std::string_view t = tagName(c);
      if (t == "tr") rows.push_back(c);
      else if (top && (t == "thead" || t == "tbody" || t == "tfoot")) collectRows(c, rows, false);
    }
  }

  static std::vector<const GumboNode*> cellsOf(const GumboNode* row) {
    std::vector<const GumboNode*> cells;
    const GumboVector& kids = row->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      auto* c = static_cast<const GumboNode*>(kids.data[i]);
      if (c->type == GUMBO_NODE_ELEMENT && (tagName(c) == "td" || tagName(c) == "th")) cells.push_back(c);
    }
    return cells;
  }

  // An element counts even if it will write nothing, such as an img without src. That is why
  // writeTable checks the result again before it closes the cell.
  static bool cellHasContent(const GumboNode* cell) {
    const GumboVector& kids = cell->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      auto* c = static_cast<const GumboNode*>(kids.data[i]);
      if (c->type == GUMBO_NODE_ELEMENT || c->type == GUMBO_NODE_TEMPLATE) return true;
      if ((c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_CDATA) && !text::IsBlank(c->v.text.text)) return true;
    }
    return false;
  }

  void writeTable(const GumboNode* n, const HTMLStyle& style) {
    closeParagraph();
    std::vector<const GumboNode*> rows;
    collectRows(n, rows, true);
    // The widest row sets the number of columns. Starting at 1 gives a table without cells one
    // grid column and keeps the division of 9000 from dividing by zero.
    size_t columns = 1;
    for (auto* r : rows) columns = std::max(columns, cellsOf(r).size());
    out += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
      out += fmt::format("<w:{} w:val=\"single\" w:sz=\"4\" w:color=\"000000\"/>", side);
    out += "</w:tblBorders><w:tblLayout w:type=\"autofit\"/></w:tblPr><w:tblGrid>";
    // The division rounds down: two columns get 4500 each, seven get 1285.
    for (size_t i = 0; i < columns; ++i) out += fmt::format("<w:gridCol w:w=\"{}\"/>", 9000 / columns);
    out += "</w:tblGrid>";
    constexpr std::string_view kCellStart = "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr>";
    // Cells start a fresh paragraph context and are restored afterwards.
    std::vector<std::string> saved;
    // An empty context keeps a paragraph around the table from lending its properties to text in
    // the cells.
    saved.swap(context_);
    for (auto* r : rows) {
      out += "<w:tr>";
      auto cells = cellsOf(r);
      for (auto* c : cells) {
        out += kCellStart;
        // Reset for each cell, or a paragraph from the cell before would pass for one in this
        // cell.
        endedWithParagraph_ = false;
        if (cellHasContent(c)) {
          writeChildren(c, style);
          closeParagraph();
        }
        // Word expects a cell to end with a paragraph. After text or a picture the flag is true;
        // after a nested table or in a blank cell it is false, and an empty paragraph is added.
        if (!endedWithParagraph_) out += "<w:p/>";
        out += "</w:tc>";
      }
      // Short rows are filled up to the grid: in a table of two columns a row with one cell gets
      // one empty cell more.
      for (size_t i = cells.size(); i < columns; ++i) {
        out += kCellStart;
        out += "<w:p/></w:tc>";
      }
      out += "</w:tr>";
    }
    out += "</w:tbl>";
    context_.swap(saved);
    // Tells an enclosing cell that its last content was a table, not a paragraph.
    endedWithParagraph_ = false;
  }

  void writeImage(const GumboNode* n, const HTMLStyle&) {
    std::string wrap(attributeText(n, "data-wrap"));
    std::string floatSide(attributeText(n, "data-float"));
    if (wrap.empty()) wrap = "inline";
    if (floatSide.empty()) floatSide = "left";
    auto stored = images.addImage(attributeText(n, "src"), parsePixels(attributeText(n, "width")),
                                  parsePixels(attributeText(n, "height")));
    if (!stored) return;  // pictures that cannot be stored are left out
    // 9525 EMU make one pixel at 96 dpi, so 40 pixels become 381000. kMaxEMU is passed as the
    // bound for both sides.
    int64_t cx = number::ScaledWithin(stored->width, 9525, kMaxEMU), cy = number::ScaledWithin(stored->height, 9525, kMaxEMU);
    constexpr int64_t kMaxWidth = 5486400;  // six inches
    if (cx > kMaxWidth) {
      // The height must be scaled while cx still holds the old width. 800 x 600 pixels are 7620000
      // x 5715000 EMU; the factor 0.72 gives 5486400 x 4114800.
      cy = TruncToInt(double(cy) * (double(kMaxWidth) / double(cx)));
      cx = kMaxWidth;
    }
    // The counter already includes this picture, so the first one gets 2, matching its
    // relationship rId2; rId1 belongs to the styles.
    int64_t drawingId = images.counter + 1;
    bool anchored = wrap != "inline";
    // Closed only now, when the picture is known to be stored; one that is left out does not split
    // the text around it.
    closeParagraph();
    out += "<w:p><w:r><w:drawing>";
    if (anchored) {
      out += fmt::format(
          "<wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
          "relativeHeight=\"251660288\" behindDoc=\"{}\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
          "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:align>{}</wp:align>"
          "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>",
          wrap == "behind" ? "1" : "0", floatSide == "right" ? "right" : "left");
    } else {
      out += "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
    }
    out += fmt::format("<wp:extent cx=\"{}\" cy=\"{}\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>", cx, cy);
    if (anchored) {
      if (wrap == "square") {
        out += "<wp:wrapSquare wrapText=\"bothSides\"/>";
      } else if (wrap == "tight" || wrap == "through") {
        // Both kinds need the same polygon inside, and the name is used twice so that the closing
        // tag matches the opening one.
        std::string_view el = wrap == "tight" ? "wrapTight" : "wrapThrough";
        out += fmt::format("<wp:{} wrapText=\"bothSides\"><wp:wrapPolygon edited=\"0\">", el);
        out += kSquareWrapPolygon;
        out += fmt::format("</wp:wrapPolygon></wp:{}>", el);
      } else if (wrap == "top-bottom") {
        out += "<wp:wrapTopAndBottom/>";
      } else {
        // Reached by "behind" and by wrap values not listed above. What puts "behind" under the
        // text is behindDoc, set in the anchor.
        out += "<wp:wrapNone/>";
      }
    }
    out += fmt::format(
        "<wp:docPr id=\"{0}\" name=\"Image {0}\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
        "noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic><a:graphicData uri=\"{1}\"><pic:pic>"
        "<pic:nvPicPr><pic:cNvPr id=\"{0}\" name=\"Image {0}\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"{2}\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"{3}\" cy=\"{4}\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>",
        drawingId, kPictureGraphicURI, stored->relId, cx, cy);
    out += anchored ? "</wp:anchor>" : "</wp:inline>";
    out += "</w:drawing></w:r></w:p>";
    // A cell that ends with a picture needs no further paragraph.
    endedWithParagraph_ = true;
  }
};

// Packs the parts in a fixed order with the content types first. It runs after the walk, because
// types, relationships and media depend on the pictures found. The output file is written last,
// from the finished archive, so an earlier failure does not touch path.
Status writeDocxFile(const std::string& path, const std::string& documentXML, const htmlBuilder& images) {
  zip::Writer zw;
  std::string types =
      "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
      "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Default Extension=\"gif\" ContentType=\"image/gif\"/>"
      "<Default Extension=\"webp\" ContentType=\"image/webp\"/>" +
      imageOverrides(images);
  NUVRA_CHECK(WriteZipFile(zw, "[Content_Types].xml", contentTypes(types)));
  NUVRA_CHECK(WriteZipFile(zw, "_rels/.rels", kPackageRels));
  NUVRA_CHECK(WriteZipFile(zw, "word/document.xml", documentXML));
  NUVRA_CHECK(WriteZipFile(zw, "word/_rels/document.xml.rels",
                           documentRels(Relationship("rId1", kRelStyles, "styles.xml") + imageRelationships(images))));
  NUVRA_CHECK(WriteZipFile(zw, "word/styles.xml", stylesXML()));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/core.xml", buildCoreProperties()));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/app.xml", kAppProperties));
  NUVRA_CHECK(writeMediaEntries(zw, images));
  NUVRA_TRY(std::string bytes, finalizeDocx(zw));
  return writeOutputFile(path, bytes);
}

}  // namespace

Status ExportHTML(const std::string& path, std::string_view html) {
  auto tree = html::Parse(html);
  if (!tree) return Fail(Error::Wrap("parse html", tree.error()));
  // Borrowed from tree, which must stay alive until the walk is over.
  GumboOutput* parsed = tree->get();
  HTMLWriter w;
  w.out.reserve(html.size() * 2 + 1024);
  w.out += kXMLHeader;
  w.out += kDocumentOpen;
  // The walk starts at the document node and not at body, so text in the head, such as the title,
  // is exported too.
  w.writeChildren(parsed->document, HTMLStyle{});
  // Must come before the section properties, which belong to the body and not inside a paragraph.
  w.finish();
  w.out += kFixedSectionProperties;
  w.out += "</w:body></w:document>";
  return writeDocxFile(path, w.out, w.images);
}

}  // namespace nuvra::docx
