// Native document to a Word package: blocks, text runs, layout, header and footer.
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/export_native_internal.h"
#include "nuvra-shared/docx/exporter.h"

namespace nuvra::docx {

using namespace internal;
using workdoc::Block;
using workdoc::DocumentLayout;
using workdoc::NativeDocument;
using workdoc::TextRun;

namespace internal {

// The value is a multiple of single spacing in 240ths of a line, the unit that w:line has under
// lineRule "auto", so "1.5" gives 360. Nothing comes back when the text is not wholly a positive,
// finite number, and the caller then leaves the line attribute out.
std::optional<int64_t> lineHeightToTwips(std::string_view s) {
  s = text::TrimSpace(s);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses a number with text after it, such as "1.5em". The isfinite check is
  // needed because from_chars also reads "inf" and "nan" as numbers.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v <= 0)
    return std::nullopt;
  return TruncToInt(v * 240);
}

// Returns the w:numId for a list item. Bullets share 1, while an ordered list takes a fresh id
// from 2 up on its first numbered item: with numbered at 0 that is 2, and the next list gets 3.
// While open stays true the id is kept, so a bullet between two numbered items does not restart
// the count.
int64_t NativeLists::Instance(bool ordered) {
  if (!open) current = 0;
  open = true;
  if (!ordered) return 1;
  if (current == 0) current = ++numbered + 1;
  return current;
}

// The candidate id is built on each call but kept only when the address is new, so repeated links
// to one address share a relationship. The ordered list records first use, which numbers the ids
// rIdLink1, rIdLink2 and so on, and buildNativeDocumentRels later writes it out.
std::string NativeLinks::ID(const std::string& address) {
  auto [it, added] = idByAddress.try_emplace(address, fmt::format("rIdLink{}", ordered.size() + 1));
  if (added) ordered.emplace_back(it->second, address);
  return it->second;
}

// The fixed part serves ids 1 and 2, so a document with fewer than two ordered lists needs nothing
// more. With numbered at 3, the loop adds ids 3 and 4, matching what NativeLists::Instance handed
// out; the two must stay in step.
std::string nativeNumberingXML(const NativeLists& lists) {
  const std::string& fixed = numberingXML();
  if (lists.numbered < 2) return fixed;
  std::string s = fixed.substr(0, fixed.rfind("</w:numbering>"));
  // These instances share one abstract definition, and without the start override a word processor
  // would carry the count on from the previous list instead of beginning again at 1.
  for (int64_t id = 3; id <= lists.numbered + 1; ++id)
    s += fmt::format(
        "<w:num w:numId=\"{}\"><w:abstractNumId w:val=\"1\"/>"
        "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>",
        id);
  s += "</w:numbering>";
  return s;
}

// The schema fixes the order of the elements inside w:pPr, so a new property has to go in at its
// place in that sequence and not simply at the end.
void writeNativeParagraphProperties(std::string& out, const Block& b, int64_t listInstance) {
  const auto& a = *b.attrs;
  bool heading = b.type == "heading", list = b.type == "listItem";
  // Plain paragraphs carry no w:pPr at all, which keeps long documents small. A property added
  // below must be tested here too, or it is lost on paragraphs that have nothing else set. Writing
  // !(x > 0) makes NaN count as unset.
  if (!heading && !list && a.textAlign.empty() && a.indent < 1 && a.lineHeight.empty() && !(a.spacingBefore > 0) &&
      !(a.spacingAfter > 0) && !a.keepWithNext && !a.keepTogether && !a.avoidPageBreak && !a.pageBreakBefore &&
      a.backgroundColor.empty())
    return;
  out += "<w:pPr>";
  if (list) out += "<w:pStyle w:val=\"ListParagraph\"/>";
  else if (heading) out += fmt::format("<w:pStyle w:val=\"Heading{}\"/>", std::clamp<int64_t>(b.level, 1, 6));
  if (a.keepWithNext) out += "<w:keepNext/>";
  if (a.keepTogether || a.avoidPageBreak) out += "<w:keepLines/>";
  if (a.pageBreakBefore) out += "<w:pageBreakBefore/>";
  if (list) {
    // Callers that track no list pass 0, and the fallback picks the same ids that
    // NativeLists::Instance starts from: 1 for bullets, 2 for numbers.
    int64_t numId = listInstance > 0 ? listInstance : (b.ordered ? 2 : 1);
    out += fmt::format("<w:numPr><w:ilvl w:val=\"{}\"/><w:numId w:val=\"{}\"/></w:numPr>",
                       std::clamp<int64_t>(b.level, 0, 8), numId);
  }
  if (!a.backgroundColor.empty()) {
    // A colour that cannot be normalised drops the shading and leaves the rest of the paragraph's
    // properties intact.
    if (auto c = normalizeColor(a.backgroundColor))
      out += fmt::format("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{}\"/>", *c);
  }
  auto line = lineHeightToTwips(a.lineHeight);
  // Before and after are points turned into twips, 20 to the point, so 6 pt becomes 120. The outer
  // test avoids an empty w:spacing element when the line height does not parse.
  if (line || a.spacingBefore > 0 || a.spacingAfter > 0) {
    out += "<w:spacing";
    if (a.spacingBefore > 0) out += fmt::format(" w:before=\"{}\"", TruncToInt(a.spacingBefore * 20));
    if (a.spacingAfter > 0) out += fmt::format(" w:after=\"{}\"", TruncToInt(a.spacingAfter * 20));
    if (line) out += fmt::format(" w:line=\"{}\" w:lineRule=\"auto\"", *line);
    out += "/>";
  }
  // One indent step is 360 twips, a quarter of an inch, so indent 2 gives 720.
  if (a.indent >= 1) out += fmt::format("<w:ind w:left=\"{}\"/>", number::ScaledWithin(a.indent, 360, kMaxTwips));
  if (!a.textAlign.empty()) out += fmt::format("<w:jc w:val=\"{}\"/>", alignmentValue(a.textAlign));
  out += "</w:pPr>";
}

}  // namespace internal

namespace {

// Folds the marks into one style in the order they stand, so where two textStyle marks meet, the
// later one replaces all four values, even with empty ones.
RunStyle runStyleFromMarks(const TextRun& run) {
  RunStyle s;
  std::string highlight;
  auto attr = [](const workdoc::Mark& m, const char* key) {
    auto it = m.attrs.find(key);
    return it == m.attrs.end() ? std::string() : it->second;
  };
  for (const auto& m : run.marks) {
    if (m.type == "bold") s.bold = true;
    else if (m.type == "italic") s.italic = true;
    else if (m.type == "underline") s.underline = true;
    else if (m.type == "strike") s.strike = true;
    else if (m.type == "code") s.code = true;
    else if (m.type == "link") {
      s.charStyle = "Hyperlink";  // its colour and underline
    } else if (m.type == "textStyle") {
      s.color = attr(m, "color");
      s.backgroundColor = attr(m, "backgroundColor");
      s.fontSize = attr(m, "fontSize");
      s.fontFamily = attr(m, "fontFamily");
    } else if (m.type == "highlight") {
      // Shading takes any colour, as the editor's highlight does; without
      // one the page draws it yellow.
      highlight = attr(m, "color");
      if (highlight.empty()) highlight = "#FFFF00";
    }
  }
  // Highlight waits until the loop is over so that a textStyle background wins whichever of the
  // two marks comes first.
  if (s.backgroundColor.empty()) s.backgroundColor = std::move(highlight);
  return s;
}

void writeNativeRun(NativeWriter& w, const TextRun& run) {
  if (run.text.empty()) return;
  std::string& out = w.out;
  RunStyle style = runStyleFromMarks(run);
  // A header row is bold through a style of its own, so that reading the
  // file back finds no bold the user did not set.
  if (w.headerRow) {
    // A run can name one character style only. A link in a header row already uses Hyperlink, so
    // its bold has to be set directly.
    if (style.charStyle.empty()) style.charStyle = "TableHeaderText";
    else style.bold = true;
  }
  std::string props;
  writeHTMLRunProperties(props, style);
  std::string href;
  for (const auto& m : run.marks) {
    if (m.type != "link") continue;
    auto it = m.attrs.find("href");
    if (it != m.attrs.end()) href = text::TrimSpace(it->second);
    // The first link mark decides the target, even if it has no href; later ones are not looked
    // at.
    break;
  }
  // An address such as "#intro" points inside the document and becomes the anchor "intro", which
  // needs no relationship.
  if (href.size() > 1 && href.front() == '#') {
    out += "<w:hyperlink w:anchor=\"" + XMLEscape(std::string_view(href).substr(1)) + "\">";
  } else if (!href.empty()) {
    // Asking for the id also registers the address, so the body has to be written before the
    // relationships part is built.
    out += "<w:hyperlink r:id=\"" + w.links.ID(href) + "\">";
  }
  auto pieces = text::Split(run.text, "\n");
  // A line feed becomes a break in a run of its own, with the formatting repeated because runs
  // inherit nothing from one another. "a\n\nb" gives a, two breaks, then b.
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += "<w:r>" + props + "<w:br/></w:r>";
    if (pieces[i].empty()) continue;
    out += "<w:r>" + props + "<w:t xml:space=\"preserve\">";
    AppendEscaped(out, pieces[i]);
    out += "</w:t></w:r>";
  }
  if (!href.empty()) out += "</w:hyperlink>";
}

void writeNativeParagraph(NativeWriter& w, const Block& b) {
  w.out += "<w:p>";
  // Instance changes the list state, so it must be called exactly once for a list item and not at
  // all for other blocks, which pass 0.
  writeNativeParagraphProperties(w.out, b, b.type == "listItem" ? w.lists.Instance(b.ordered) : 0);
  for (const auto& run : b.content) {
    if (run.image) writeNativeImageRun(w, *run.image);
    else writeNativeRun(w, run);
  }
  if (b.content.empty()) w.out += "<w:r/>";
  w.out += "</w:p>";
}

// A caption is a paragraph of its own and cannot sit inside the one holding the picture, so the
// runs are gone through once before it for captions above and once after it for those below. An
// empty position counts as below.
void writeTextBlock(NativeWriter& w, const Block& b) {
  for (const auto& run : b.content)
    if (run.image && run.image->caption && run.image->caption->position == "above")
      writeNativeImageCaption(w.out, run.image->caption);
  writeNativeParagraph(w, b);
  for (const auto& run : b.content)
    if (run.image && run.image->caption &&
        (run.image->caption->position == "below" || run.image->caption->position.empty()))
      writeNativeImageCaption(w.out, run.image->caption);
}

// An empty optional means the part does not exist. The section reference, relationship, content
// type and zip entry all test these same two fields, since a reference without its part would
// leave a broken package.
struct HeaderFooter {
  std::optional<std::string> header, footer;
};

std::string pageFieldInstruction(std::string_view format) {
  if (format == "lowerRoman") return "PAGE \\* roman";
  if (format == "upperRoman") return "PAGE \\* ROMAN";
  return "PAGE \\* MERGEFORMAT";
}

// Lines of the text become paragraphs, and {PAGE} becomes a live page field. "Page {PAGE}" splits
// into "Page " and an empty piece, so the text is written and then the field. The 1 inside the
// field is a stored result that the word processor replaces when it lays out the pages.
std::string buildNativeTextPartXML(std::string_view element, std::string_view textValue, std::string_view format) {
  std::string s(kXMLHeader);
  s += fmt::format("<w:{} xmlns:w=\"{}\">", element, kNsW);
  std::string field = fmt::format("<w:fldSimple w:instr=\"{}\"><w:r><w:t>1</w:t></w:r></w:fldSimple>",
                                  XMLEscape(pageFieldInstruction(format)));
  for (std::string_view line : text::Split(textValue, "\n")) {
    s += "<w:p>";
    if (line.empty()) s += "<w:r/>";
    auto pieces = text::Split(line, "{PAGE}");
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) s += field;
      if (pieces[i].empty()) continue;
      s += "<w:r><w:t xml:space=\"preserve\">";
      AppendEscaped(s, pieces[i]);
      s += "</w:t></w:r>";
    }
    s += "</w:p>";
  }
  s += fmt::format("</w:{}>", element);
  return s;
}

HeaderFooter buildNativeHeaderFooterParts(const DocumentLayout& l) {
  HeaderFooter hf;
  if (!text::IsBlank(l.headerText)) hf.header = buildNativeTextPartXML("hdr", l.headerText, l.pageNumberFormat);
  if (!text::IsBlank(l.footerText)) hf.footer = buildNativeTextPartXML("ftr", l.footerText, l.pageNumberFormat);
  return hf;
}

// Measures are in twips, 1440 to the inch, and start from Letter with one-inch margins. An unknown
// page size or margin preset keeps those defaults.
void writeNativeSection(std::string& out, const DocumentLayout& l, const HeaderFooter& hf) {
  int64_t width = 12240, height = 15840;
  if (l.pageSize == "a4") width = 11906, height = 16838;
  else if (l.pageSize == "legal") width = 12240, height = 20160;
  bool landscape = l.orientation == "landscape";
  // The format wants the real width and height of the turned page as well as the orient attribute,
  // so landscape A4 is written as 16838 by 11906.
  if (landscape) std::swap(width, height);
  int64_t top = 1440, right = 1440, bottom = 1440, left = 1440;
  if (l.margins) {
    // Explicit margins take precedence over the preset. They come in points, so 72 becomes 1440,
    // and a negative one is written as 0.
    auto twips = [](double pt) { return pt <= 0 ? int64_t{0} : roundHalfUp(pt * 20); };
    top = twips(l.margins->top), right = twips(l.margins->right);
    bottom = twips(l.margins->bottom), left = twips(l.margins->left);
  } else if (l.marginPreset == "narrow") {
    top = right = bottom = left = 720;
  } else if (l.marginPreset == "moderate") {
    right = left = 1080;
  } else if (l.marginPreset == "wide") {
    right = left = 2880;
  }
  int64_t columns = (l.columns >= 1 && l.columns <= 3) ? l.columns : 1;
  out += "<w:sectPr>";
  // The ids rId901 and rId902 are fixed and must match those in buildNativeDocumentRels.
  if (hf.header) out += "<w:headerReference w:type=\"default\" r:id=\"rId901\"/>";
  if (hf.footer) out += "<w:footerReference w:type=\"default\" r:id=\"rId902\"/>";
  out += fmt::format("<w:pgSz w:w=\"{}\" w:h=\"{}\"{}/>", width, height, landscape ? " w:orient=\"landscape\"" : "");
  out += fmt::format(
      "<w:pgMar w:top=\"{}\" w:right=\"{}\" w:bottom=\"{}\" w:left=\"{}\" w:header=\"720\" w:footer=\"720\" "
      "w:gutter=\"0\"/>",
      top, right, bottom, left);
  // Plain decimal numbering from 1 is the default and needs no element. For Roman numerals with no
  // start set, the start is raised to 1.
  if (l.pageNumberStart > 1 || l.pageNumberFormat == "upperRoman" || l.pageNumberFormat == "lowerRoman") {
    out += fmt::format("<w:pgNumType w:start=\"{}\" w:fmt=\"{}\"/>", std::max<int64_t>(l.pageNumberStart, 1),
                       l.pageNumberFormat.empty() ? std::string("decimal") : XMLEscape(l.pageNumberFormat));
  }
  out += fmt::format("<w:cols w:num=\"{}\" w:space=\"720\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>", columns);
}

// Needs the finished body, because links and images gain their entries while blocks are written.
// Link ids have their own rIdLink prefix, which keeps them apart from the fixed numeric ones.
// TargetMode External stops the address from being taken for a part of the package.
std::string buildNativeDocumentRels(const HeaderFooter& hf, const htmlBuilder& images, const NativeLinks& links) {
  std::string rels = Relationship("rId1", kRelStyles, "styles.xml") +
                     Relationship("rId900", kRelNumbering, "numbering.xml");
  if (hf.header) rels += Relationship("rId901", kRelHeader, "header1.xml");
  if (hf.footer) rels += Relationship("rId902", kRelFooter, "footer1.xml");
  rels += imageRelationships(images);
  for (const auto& [id, address] : links.ordered)
    rels += fmt::format("<Relationship Id=\"{}\" Type=\"{}\" Target=\"{}\" TargetMode=\"External\"/>", id,
                        kRelHyperlink, XMLEscape(address));
  return documentRels(rels);
}

// Picture types are declared by extension whether or not the document uses them, while header and
// footer are declared only when their parts exist.
std::string buildNativeContentTypes(const HeaderFooter& hf, const htmlBuilder& images) {
  std::string add =
      "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
      "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Default Extension=\"gif\" ContentType=\"image/gif\"/>"
      "<Default Extension=\"bmp\" ContentType=\"image/bmp\"/><Default Extension=\"tiff\" ContentType=\"image/tiff\"/>"
      "<Default Extension=\"webp\" ContentType=\"image/webp\"/>";
  add += imageOverrides(images);
  if (hf.header)
    add += "<Override PartName=\"/word/header1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
  if (hf.footer)
    add += "<Override PartName=\"/word/footer1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
  add += "<Override PartName=\"/word/numbering.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>";
  return contentTypes(add);
}

// Relationships and numbering are derived here from the state the writer collected, so this runs
// after the last block. An entry that fails to write ends the export with that error.
Result<std::string> writeNativeDocxZip(const std::string& documentXML, const HeaderFooter& hf,
                                       const htmlBuilder& images, const NativeWriter& w) {
  zip::Writer zw;
  // The parts are megabytes of repetitive markup: the fastest level takes a
  // third of the time of the default for a few percent more bytes.
  zw.SetCompressionLevel(1);
  NUVRA_CHECK(WriteZipFile(zw, "[Content_Types].xml", buildNativeContentTypes(hf, images)));
  NUVRA_CHECK(WriteZipFile(zw, "_rels/.rels", kPackageRels));
  NUVRA_CHECK(WriteZipFile(zw, "word/document.xml", documentXML));
  NUVRA_CHECK(WriteZipFile(zw, "word/_rels/document.xml.rels", buildNativeDocumentRels(hf, images, w.links)));
  NUVRA_CHECK(WriteZipFile(zw, "word/styles.xml", stylesXML()));
  NUVRA_CHECK(WriteZipFile(zw, "word/numbering.xml", nativeNumberingXML(w.lists)));
  if (hf.header) NUVRA_CHECK(WriteZipFile(zw, "word/header1.xml", *hf.header));
  if (hf.footer) NUVRA_CHECK(WriteZipFile(zw, "word/footer1.xml", *hf.footer));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/core.xml", buildCoreProperties()));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/app.xml", kAppProperties));
  NUVRA_CHECK(writeMediaEntries(zw, images));
  return finalizeDocx(zw);
}

// Migration comes before validation, so the checks see the migrated form, and what follows works
// on that copy alone.
Result<std::string> buildNativePackage(NativeDocument input) {
  NUVRA_TRY(NativeDocument doc, workdoc::MigrateNativeDocument(std::move(input)));
  NUVRA_CHECK(doc.Validate());
  std::string out;
  out.reserve(4096 + doc.blocks.size() * 256);
  out += kXMLHeader;
  out += kDocumentOpen;
  htmlBuilder images;
  NativeWriter w{out, images, doc.assets};
  for (const auto& b : doc.blocks) writeNativeBlock(w, b);
  // The block writers return nothing and record picture failures in the builder instead. The first
  // one ends the export here, before any packaging work.
  if (images.firstError) return Fail(*images.firstError);
  HeaderFooter hf = buildNativeHeaderFooterParts(doc.layout);
  // The final w:sectPr has to be the last child of the body, so it follows the blocks.
  writeNativeSection(out, doc.layout, hf);
  out += "</w:body></w:document>";
  return writeNativeDocxZip(out, hf, images, w);
}

}  // namespace

namespace internal {

// Consecutive list items form one list, and any other block closes it. Two numbered items, a
// paragraph and another numbered item therefore get ids 2, 2 and 3, and the last one counts from 1
// again.
void writeNativeBlock(NativeWriter& w, const Block& b) {
  bool list = b.type == "listItem";
  if (!list) w.lists.End();
  if (b.type == "paragraph" || b.type == "heading" || list) {
    writeTextBlock(w, b);
  } else if (b.type == "pageBreak") {
    w.out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  } else if (b.type == "image") {
    writeNativeImage(w, b);
  } else if (b.type == "table") {
    writeNativeTable(w, b);
  } else {
    // A block of unknown type leaves an empty paragraph in its place and does not fail the export.
    w.out += "<w:p></w:p>";
  }
  if (!list) w.lists.End();  // a table's own lists end with it
}

}  // namespace internal

// The package is built whole in memory first, so a failed build sends nothing to the writer.
Status Exporter::ExportNativeToWriter(ByteSink& writer, const NativeDocument& doc) const {
  NUVRA_TRY(std::string bytes, buildNativePackage(doc));
  return writer.Write(bytes);
}

Status Exporter::ExportNative(const std::string& path, const NativeDocument& doc) const {
  NUVRA_TRY(std::string bytes, buildNativePackage(doc));
  return writeOutputFile(path, bytes);
}

// Moving the document in spares a copy of its blocks and embedded pictures; the caller must not
// rely on its contents afterwards.
Status Exporter::ExportNative(const std::string& path, NativeDocument&& doc) const {
  NUVRA_TRY(std::string bytes, buildNativePackage(std::move(doc)));
  return writeOutputFile(path, bytes);
}

}  // namespace nuvra::docx
