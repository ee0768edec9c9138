// Package conventions shared by every Word writer, and the plain-paragraph writer.
#include <fmt/format.h>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/docx/writer_internal.h"

namespace nuvra::docx::internal {

// Leaves w:document and w:body open, so whoever uses it must append the closing tags. The drawing
// prefixes are declared here once, so picture markup in the body can use them without declaring
// them again.
const std::string_view kDocumentOpen =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"><w:body>";

// Measures are twentieths of a point: 12240 by 15840 is 8.5 by 11 inches and each 1440 margin is
// one inch, leaving 9360 for the text width.
const std::string_view kFixedSectionProperties =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
    "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
    "w:footer=\"720\" w:gutter=\"0\"/><w:cols w:space=\"720\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>";

// These ids belong to the package's own relationships and do not clash with the document's, where
// rId1 may name something else. Targets are relative to the package root and must match the entry
// names the writers use.
const std::string_view kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>"
    "</Relationships>";

const std::string_view kAppProperties =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<Application>Nuvra</Application></Properties>";

// The polygon runs on a 21600 by 21600 grid laid over the picture, so these corners trace its full
// outline. The last point returns to the start to close it.
const std::string_view kSquareWrapPolygon =
    "<wp:start x=\"0\" y=\"0\"/><wp:lineTo x=\"21600\" y=\"0\"/><wp:lineTo x=\"21600\" y=\"21600\"/>"
    "<wp:lineTo x=\"0\" y=\"21600\"/><wp:lineTo x=\"0\" y=\"0\"/>";

// Has to stay identical to the pic namespace declared in kDocumentOpen, since it tells a reader
// which kind of graphic the element holds.
const std::string_view kPictureGraphicURI = "http://schemas.openxmlformats.org/drawingml/2006/picture";

namespace {

// Writes the document defaults first, then Normal, then the styles built on it. Other markup
// refers to these styles by id, such as the HTMLCode that writeHTMLRunProperties emits, so
// renaming an id here breaks the link.
std::string buildStylesXML() {
  std::string s(kXMLHeader);
  s += "<w:styles xmlns:w=\"";
  s += kNsW;
  s += "\">";
  // Font sizes are in half-points, so 24 is 12 pt.
  const std::string runDefaults =
      "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"
      "<w:color w:val=\"171717\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"es-MX\"/>";
  // With the auto rule, line is counted in 240ths of a line, so 420 is 1.75 lines. The 240 after
  // the paragraph is in twentieths of a point, or 12 pt.
  const std::string paraDefaults = "<w:spacing w:after=\"240\" w:line=\"420\" w:lineRule=\"auto\"/>";
  s += "<w:docDefaults><w:rPrDefault><w:rPr>" + runDefaults + "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>" +
       paraDefaults + "</w:pPr></w:pPrDefault></w:docDefaults>";
  // The look of body text is the defaults' alone: a reader that takes the
  // Normal style's fonts for direct formatting then finds none.
  s += "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
       "<w:pPr>" + paraDefaults + "</w:pPr></w:style>";
  // The spacings are twentieths of a point while size is in half-points.
  struct Heading {
    int before, after, size;
  };
  // Ordered from level 1 to 6. Level 1 has size 36, or 18 pt, with 360 after it, also 18 pt; level
  // 6 goes down to 8 pt.
  constexpr Heading headings[] = {{0, 360, 36}, {0, 300, 30}, {0, 270, 27},
                                  {319, 319, 24}, {333, 333, 20}, {375, 375, 16}};
  for (int n = 1; n <= 6; ++n) {
    const Heading& h = headings[n - 1];
    // Only before and after are set, so the line height still comes from Normal. keepNext holds a
    // heading on the same page as the paragraph that follows it.
    s += fmt::format(
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading{0}\"><w:name w:val=\"heading {0}\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
        "<w:pPr><w:keepNext/><w:spacing w:before=\"{1}\" w:after=\"{2}\"/></w:pPr>"
        "<w:rPr><w:b/><w:sz w:val=\"{3}\"/><w:szCs w:val=\"{3}\"/></w:rPr></w:style>",
        n, h.before, h.after, h.size);
  }
  // Contextual spacing drops the gap between neighbouring paragraphs of this style, so list items
  // sit close together and the 240 shows only where the list meets other text.
  s += "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
       "<w:basedOn w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:after=\"240\"/><w:contextualSpacing/>"
       "</w:pPr></w:style>";
  // keepNext ties a caption to the paragraph after it, which suits captions placed above what they
  // describe. Size 18 is 9 pt.
  s += "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/>"
       "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
       "<w:pPr><w:keepNext/><w:spacing w:before=\"140\" w:after=\"60\"/><w:jc w:val=\"center\"/></w:pPr>"
       "<w:rPr><w:i/><w:color w:val=\"3D4654\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr></w:style>";
  s += "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/><w:unhideWhenUsed/>"
       "<w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr></w:style>";
  s += "<w:style w:type=\"character\" w:styleId=\"TableHeaderText\"><w:name w:val=\"Table Header Text\"/>"
       "<w:rPr><w:b/><w:bCs/></w:rPr></w:style>";
  // Inline code under Word's built-in name: the import knows code by it.
  s += "<w:style w:type=\"character\" w:styleId=\"HTMLCode\"><w:name w:val=\"HTML Code\"/><w:unhideWhenUsed/>"
       "<w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:cs=\"Consolas\" w:eastAsia=\"Consolas\"/></w:rPr></w:style>";
  s += "</w:styles>";
  return s;
}

// Defines two lists: numId 1 is bulleted and numId 2 is decimal. Paragraphs refer to the numId,
// which in turn points to an abstract definition numbered from 0.
std::string buildNumberingXML() {
  std::string s(kXMLHeader);
  s += "<w:numbering xmlns:w=\"";
  s += kNsW;
  s += "\">";
  // Nine levels, as Word has: each nested level of the editor's lists is
  // indented one step further and counts on its own.
  auto abstract = [&](int id, bool bullet) {
    s += fmt::format("<w:abstractNum w:abstractNumId=\"{}\"><w:multiLevelType w:val=\"hybridMultilevel\"/>", id);
    for (int level = 0; level < 9; ++level) {
      static constexpr std::string_view kBullets[] = {"\u2022", "\u25E6", "\u25AA"};
      // The three bullets repeat, so levels 0, 3 and 6 look alike. For numbers the text is a
      // placeholder counted from 1: level 0 gives "%1.", which Word replaces with that level's
      // current count.
      std::string text = bullet ? std::string(kBullets[level % 3]) : fmt::format("%{}.", level + 1);
      // Each level adds 360, a quarter inch, so level 0 starts its text at 360 and level 8 at
      // 3240. The equal hanging indent puts the marker one step to the left of the text.
      s += fmt::format(
          "<w:lvl w:ilvl=\"{}\"><w:start w:val=\"1\"/><w:numFmt w:val=\"{}\"/><w:lvlText w:val=\"{}\"/>"
          "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"{}\" w:hanging=\"360\"/></w:pPr>"
          "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/></w:rPr></w:lvl>",
          level, bullet ? "bullet" : "decimal", text, 360 * (level + 1));
    }
    s += "</w:abstractNum>";
  };
  abstract(0, true);
  abstract(1, false);
  // The schema wants all abstract definitions before the first w:num, so these lines must stay
  // after both calls above.
  s += "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
       "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
  return s;
}

}  // namespace

// Built on first use and kept for the life of the program. C++ makes the initialisation of a local
// static thread-safe, so concurrent exports can share the reference.
const std::string& stylesXML() {
  static const std::string styles = buildStylesXML();
  return styles;
}

const std::string& numberingXML() {
  static const std::string numbering = buildNumberingXML();
  return numbering;
}

// One stamp fills both the created and the modified field. Taking the time as a parameter lets a
// caller get the same bytes on every run.
std::string buildCoreProperties(TimePoint now) {
  std::string stamp = FormatRFC3339UTC(now);
  return fmt::format(
      "{}<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<dc:title>Nuvra Document</dc:title><dc:creator>Nuvra</dc:creator>"
      "<cp:lastModifiedBy>Nuvra</cp:lastModifiedBy>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">{}</dcterms:created>"
      "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">{}</dcterms:modified></cp:coreProperties>",
      kXMLHeader, stamp, stamp);
}

std::string buildCoreProperties() { return buildCoreProperties(SystemClock().Now()); }

// The additions go in unescaped after the fixed overrides, so they must be complete elements like
// those from imageOverrides. A part that is not listed here, and is not plain XML or a
// relationships file, needs its own entry.
std::string contentTypes(std::string_view additions) {
  std::string s(kXMLHeader);
  s += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
       "<Override PartName=\"/word/styles.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
       "<Override PartName=\"/docProps/core.xml\" "
       "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
       "<Override PartName=\"/docProps/app.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
  s += additions;
  s += "</Types>";
  return s;
}

// Wraps ready-made Relationship elements without checking them, so the caller has to keep the ids
// unique.
std::string documentRels(std::string_view relationships) {
  std::string s(kXMLHeader);
  s += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  s += relationships;
  s += "</Relationships>";
  return s;
}

Result<std::string> finalizeDocx(zip::Writer& zw) {
  auto bytes = zw.Finish();
  if (!bytes) return Fail(Error::Wrap("finalize docx", bytes.error()));
  return std::move(*bytes);
}

// Creates the parent directory first, then replaces the target atomically, so a write that fails
// partway leaves an earlier file at that path intact.
Status writeOutputFile(const std::string& path, std::string_view bytes) {
  auto made = fs::Local().MkdirAll(fs::Dir(path), 0755);
  if (!made) return Fail(Error::Wrap("create output directory", made.error()));
  auto written = fs::WriteFileAtomic(fs::Local(), path, bytes);
  if (!written) return Fail(Error::Wrap("create docx", written.error()));
  return Ok();
}

}  // namespace nuvra::docx::internal

namespace nuvra::docx {

using namespace internal;

namespace {

// Declares only the w namespace because the body uses no drawings or links. Each string becomes
// one paragraph with a single run.
std::string plainDocumentXML(const std::vector<std::string>& paragraphs) {
  std::string s(kXMLHeader);
  s += "<w:document xmlns:w=\"";
  s += kNsW;
  s += "\"><w:body>";
  auto paragraph = [&](std::string_view text) {
    // Without the preserve attribute a reader may drop blanks at the start or end of the text.
    s += "<w:p><w:r><w:t xml:space=\"preserve\">";
    AppendEscaped(s, text);
    s += "</w:t></w:r></w:p>";
  };
  // An empty list still yields one blank paragraph, so the body never consists of section
  // properties alone.
  if (paragraphs.empty()) paragraph("");
  for (const auto& p : paragraphs) paragraph(p);
  // The section properties must be the last child of the body, after every paragraph.
  s += kFixedSectionProperties;
  s += "</w:body></w:document>";
  return s;
}

}  // namespace

// Builds the whole package in memory and touches the path only in the last step, so an error while
// assembling entries leaves the disk unchanged. The styles part uses no lists, so no numbering
// part is written or declared.
Status Exporter::Export(const std::string& path, const std::vector<std::string>& paragraphs) const {
  zip::Writer zw;
  NUVRA_CHECK(WriteZipFile(zw, "[Content_Types].xml", contentTypes("")));
  NUVRA_CHECK(WriteZipFile(zw, "_rels/.rels", kPackageRels));
  NUVRA_CHECK(WriteZipFile(zw, "word/document.xml", plainDocumentXML(paragraphs)));
  // The target is relative to the word folder, so "styles.xml" resolves to the word/styles.xml
  // entry written next.
  NUVRA_CHECK(WriteZipFile(zw, "word/_rels/document.xml.rels", documentRels(Relationship("rId1", kRelStyles, "styles.xml"))));
  NUVRA_CHECK(WriteZipFile(zw, "word/styles.xml", stylesXML()));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/core.xml", buildCoreProperties()));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/app.xml", kAppProperties));
  NUVRA_TRY(std::string bytes, finalizeDocx(zw));
  return writeOutputFile(path, bytes);
}

Status Exporter::ExportHTML(const std::string& path, std::string_view html) const {
  // The qualifier is needed: inside the class a bare ExportHTML would find this member first and
  // call itself without end.
  return docx::ExportHTML(path, html);
}

}  // namespace nuvra::docx
