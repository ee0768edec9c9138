// The fixed parts every PowerPoint package carries: content types,
// relationships, properties, the presentation, one master with one blank
// layout, and the theme.
#include <fmt/format.h>

#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/pptx/pptx_internal.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::pptx::internal {

using office::AppendEscaped;
using office::kXMLHeader;
using office::Relationship;

namespace {

// Builds the XML of a PowerPoint package's parts other than the slides themselves. Parts that
// never vary are string constants joined at compile time from adjacent literals, which is why the
// shared fragments are macros and not variables. Parts that depend on the slide count, pictures,
// title or time are put together at run time by functions. The parts point at one another through
// part names, relationship ids and content types, so a change to one of these has to be repeated
// wherever it is used. contentTypesXML, presentationXML, presentationRelsXML and appPropertiesXML
// need the same slide count for one package.
#define NUVRA_XML_HEADER "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
// Has no space at either end: a user puts one before it and follows it with ">" or with a space
// and further attributes.
#define NUVRA_PML_NS                                                              \
  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "           \
  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" " \
  "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
// Ends in a slash so that a relationship kind can follow as the next literal, as in NUVRA_REL
// "slide".
#define NUVRA_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define NUVRA_PML_TYPE "application/vnd.openxmlformats-officedocument.presentationml."
// The root group that a slide tree must have, with id 1 and no shapes in it. Master and layout
// share it, so neither adds anything visible to a slide.
#define NUVRA_EMPTY_TREE                                                                          \
  "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>" \
  "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>" \
  "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr></p:spTree>"
// Both arguments must be string literals, as they are joined by concatenation. Size is in
// hundredths of a point, so "4400" is 44 pt. Font is "mj" or "mn" and gives references such as
// "+mn-lt", which take the typeface from the theme's major or minor font. presentationXML places
// the expansion inside a format string, so braces added here would be read as fields there.
#define NUVRA_TX1_RUN(size, font)                                                                   \
  "<a:defRPr sz=\"" size "\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>" \
  "<a:latin typeface=\"+" font "-lt\"/><a:ea typeface=\"+" font "-ea\"/><a:cs typeface=\"+" font  \
  "-cs\"/></a:defRPr>"

// The body goes in as it is, so it must already be finished Relationship elements. An empty body
// still gives a well-formed part.
std::string relationships(std::string_view body) {
  std::string s(kXMLHeader);
  s += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  s += body;
  s += "</Relationships>";
  return s;
}

}  // namespace

// The entry point of the package: a reader finds the presentation and both property parts from
// here. Targets are relative to the package root. This constant and the others below get external
// linkage from their extern declarations in the header; without that include, const at namespace
// scope would make them local to this file.
const std::string_view kPackageRels =
    NUVRA_XML_HEADER
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" NUVRA_REL "officeDocument\" Target=\"ppt/presentation.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"" NUVRA_REL "extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>";

const std::string_view kPresPropsXML =
    NUVRA_XML_HEADER
    "<p:presentationPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:showPr/></p:presentationPr>";

// The restored sizes are in thousandths of a percent, so 15620 is 15.62% and 94660 is 94.66%.
const std::string_view kViewPropsXML =
    NUVRA_XML_HEADER "<p:viewPr " NUVRA_PML_NS
    "><p:normalViewPr><p:restoredLeft sz=\"15620\"/><p:restoredTop sz=\"94660\"/></p:normalViewPr>"
    "<p:slideViewPr/><p:notesTextViewPr/><p:gridSpacing cx=\"72008\" cy=\"72008\"/></p:viewPr>";

const std::string_view kTableStylesXML =
    NUVRA_XML_HEADER
    "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>";

// clrMap ties the names used in text to theme slots: a run coloured tx1 goes to dk1, which
// kThemeXML sets to 171717. The layout id must differ from the master id in presentationXML, since
// both share one range starting at 2147483648. Its rId1 is resolved in kSlideMasterRelsXML. Body
// text starts at 342900 EMU (27 pt) and its bullet 228600 to the left, at 114300 (9 pt). The
// bullet character has to compile to UTF-8 to match the XML header.
const std::string_view kSlideMasterXML =
    NUVRA_XML_HEADER "<p:sldMaster " NUVRA_PML_NS "><p:cSld>" NUVRA_EMPTY_TREE
    "</p:cSld>"
    "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
    "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
    "folHlink=\"folHlink\"/>"
    "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
    "<p:txStyles>"
    "<p:titleStyle><a:lvl1pPr algn=\"l\">" NUVRA_TX1_RUN("4400", "mj") "</a:lvl1pPr></p:titleStyle>"
    "<p:bodyStyle><a:lvl1pPr marL=\"342900\" indent=\"-228600\" algn=\"l\"><a:buChar char=\"\u2022\"/>" NUVRA_TX1_RUN(
        "1800", "mn") "</a:lvl1pPr></p:bodyStyle>"
    "<p:otherStyle><a:lvl1pPr algn=\"l\">" NUVRA_TX1_RUN("1800", "mn") "</a:lvl1pPr></p:otherStyle>"
    "</p:txStyles></p:sldMaster>";

// Targets are relative to ppt/slideMasters, hence the "../". The layout's rId1 is the one named in
// the master's layout list; the theme is found by its relationship type.
const std::string_view kSlideMasterRelsXML =
    NUVRA_XML_HEADER
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" NUVRA_REL "slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"" NUVRA_REL "theme\" Target=\"../theme/theme1.xml\"/>"
    "</Relationships>";

// masterClrMapping keeps the master's colour map instead of replacing it. The layout has no
// placeholders, so slides have none to inherit position or text style from.
const std::string_view kSlideLayoutXML =
    NUVRA_XML_HEADER "<p:sldLayout " NUVRA_PML_NS " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\">" NUVRA_EMPTY_TREE
    "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";

// Points back at the master: master and layout each need a relationship to the other.
const std::string_view kSlideLayoutRelsXML =
    NUVRA_XML_HEADER
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" NUVRA_REL "slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/>"
    "</Relationships>";

// The slot is the element name in both the opening and closing tag; the value is six hex digits
// without "#".
#define NUVRA_COLOR(slot, value) "<a:" slot "><a:srgbClr val=\"" value "\"/></a:" slot ">"
// Width is in EMU, 12700 to a point: 9525 is 0.75 pt, 25400 is 2 pt and 38100 is 3 pt. phClr
// stands for the colour of whichever shape refers to the style.
#define NUVRA_LINE(width)                                                                                \
  "<a:ln w=\"" width "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/>" \
  "</a:solidFill><a:prstDash val=\"solid\"/></a:ln>"
// Position is in thousandths of a percent, so "40000" lies 40% along the gradient. The mods are
// child elements that adjust the shape's own colour.
#define NUVRA_STOP(pos, mods) "<a:gs pos=\"" pos "\"><a:schemeClr val=\"phClr\">" mods "</a:schemeClr></a:gs>"

// Fill, line, effect and background lists hold three entries each, the least the schema accepts,
// and shapes pick them by position, so order matters. Even the empty effect styles must stay.
// Angle 5400000 is 90 degrees in 60000ths, which runs top to bottom. In the first circular
// background, top -80000 and bottom 180000 close the focus to a point 80% of the height above the
// shape; four times 50000 puts it in the centre.
const std::string_view kThemeXML =
    NUVRA_XML_HEADER
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Nuvra\"><a:themeElements>"
    "<a:clrScheme name=\"Nuvra\">" NUVRA_COLOR("dk1", "171717") NUVRA_COLOR("lt1", "FFFFFF")
        NUVRA_COLOR("dk2", "1F2937") NUVRA_COLOR("lt2", "F7F7F4") NUVRA_COLOR("accent1", "2B5C9A")
            NUVRA_COLOR("accent2", "D8A657") NUVRA_COLOR("accent3", "6CC28B") NUVRA_COLOR("accent4", "B88252")
                NUVRA_COLOR("accent5", "C6DDFF") NUVRA_COLOR("accent6", "111723") NUVRA_COLOR("hlink", "2563EB")
                    NUVRA_COLOR("folHlink", "7C3AED")
    "</a:clrScheme>"
    "<a:fontScheme name=\"Nuvra\">"
    "<a:majorFont><a:latin typeface=\"Aptos Display\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Aptos\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
    "</a:fontScheme>"
    "<a:fmtScheme name=\"Nuvra\">"
    "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:gradFill rotWithShape=\"1\"><a:gsLst>" NUVRA_STOP(
        "0", "<a:lumMod val=\"110000\"/><a:satMod val=\"105000\"/>")
        NUVRA_STOP("100000", "<a:lumMod val=\"105000\"/><a:satMod val=\"103000\"/>")
    "</a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>"
    "<a:gradFill rotWithShape=\"1\"><a:gsLst>" NUVRA_STOP(
        "0", "<a:lumMod val=\"105000\"/><a:satMod val=\"103000\"/>")
        NUVRA_STOP("100000", "<a:lumMod val=\"95000\"/><a:satMod val=\"103000\"/>")
    "</a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill></a:fillStyleLst>"
    "<a:lnStyleLst>" NUVRA_LINE("9525") NUVRA_LINE("25400") NUVRA_LINE("38100") "</a:lnStyleLst>"
    "<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>"
    "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:gradFill rotWithShape=\"1\"><a:gsLst>" NUVRA_STOP("0", "<a:tint val=\"40000\"/><a:satMod val=\"350000\"/>")
        NUVRA_STOP("40000", "<a:tint val=\"45000\"/><a:shade val=\"99000\"/><a:satMod val=\"350000\"/>")
            NUVRA_STOP("100000", "<a:shade val=\"20000\"/><a:satMod val=\"255000\"/>")
    "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000\" b=\"180000\"/></a:path>"
    "</a:gradFill>"
    "<a:gradFill rotWithShape=\"1\"><a:gsLst>" NUVRA_STOP("0", "<a:tint val=\"80000\"/><a:satMod val=\"300000\"/>")
        NUVRA_STOP("100000", "<a:shade val=\"30000\"/><a:satMod val=\"200000\"/>")
    "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>"
    "</a:gradFill></a:bgFillStyleLst>"
    "</a:fmtScheme></a:themeElements></a:theme>";

// Default entries give a type by file extension, Override entries by exact part name, with a
// leading slash. The XML parts listed by name need their Override, or they would count as plain
// application/xml.
std::string contentTypesXML(size_t slides, const std::vector<slideImage>& media) {
  std::string s(kXMLHeader);
  s += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
       "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
       "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
       "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"
       "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>"
       "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" NUVRA_PML_TYPE "presentation.main+xml\"/>"
       "<Override PartName=\"/ppt/presProps.xml\" ContentType=\"" NUVRA_PML_TYPE "presProps+xml\"/>"
       "<Override PartName=\"/ppt/viewProps.xml\" ContentType=\"" NUVRA_PML_TYPE "viewProps+xml\"/>"
       "<Override PartName=\"/ppt/tableStyles.xml\" ContentType=\"" NUVRA_PML_TYPE "tableStyles+xml\"/>"
       "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" NUVRA_PML_TYPE "slideMaster+xml\"/>"
       "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"" NUVRA_PML_TYPE "slideLayout+xml\"/>"
       "<Override PartName=\"/ppt/theme/theme1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
  // Numbering starts at 1 to match the targets in presentationRelsXML: two slides give slide1.xml
  // and slide2.xml, and zero slides add nothing.
  for (size_t i = 1; i <= slides; ++i)
    s += fmt::format("<Override PartName=\"/ppt/slides/slide{}.xml\" ContentType=\"" NUVRA_PML_TYPE "slide+xml\"/>", i);
  s += "<Override PartName=\"/docProps/core.xml\" "
       "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
       "<Override PartName=\"/docProps/app.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
  // Pictures whose extension the defaults do not describe get a type of their own.
  for (const auto& m : media) {
    // An empty type means the extension's Default already fits. Otherwise the Override wins over
    // the Default for that one part: an image3.png with its own type leaves the other .png files
    // as image/png.
    if (m.contentType.empty()) continue;
    s += "<Override PartName=\"/ppt/media/";
    // The name lands inside a quoted attribute, so markup characters in it have to be escaped.
    AppendEscaped(s, m.name);
    s += fmt::format("\" ContentType=\"{}\"/>", m.contentType);
  }
  s += "</Types>";
  return s;
}

// Lists the master and the slides by relationship id; the ids get their targets in
// presentationRelsXML. The order of the slide list is the order of the show.
std::string presentationXML(size_t slides) {
  std::string s(kXMLHeader);
  s += "<p:presentation " NUVRA_PML_NS " saveSubsetFonts=\"1\" autoCompressPictures=\"0\">"
       "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>";
  // Slide ids may not be below 256, hence 255 + i. Relationship ids start after the five fixed
  // ones: slide 1 gets id 256 and rId6, slide 3 gets 258 and rId8.
  for (size_t i = 1; i <= slides; ++i) s += fmt::format("<p:sldId id=\"{}\" r:id=\"rId{}\"/>", 255 + i, 5 + i);
  // At 914400 EMU to the inch, 12192000 by 6858000 is 13.33 by 7.5 inches, a 16:9 slide.
  s += fmt::format("</p:sldIdLst><p:sldSz cx=\"{}\" cy=\"{}\" type=\"wide\"/>", kSlideWidth, kSlideHeight);
  // Notes pages are upright, 7.5 by 10 inches. The default language is fixed here and does not
  // come from the document.
  s += "<p:notesSz cx=\"6858000\" cy=\"9144000\"/><p:defaultTextStyle>"
       "<a:defPPr><a:defRPr lang=\"es-MX\"/></a:defPPr>";
  // The format has nine list levels. Each is indented half an inch more than the one before: level
  // 1 at 0, level 3 at 914400, level 9 at 3657600. The fields are numbered because the level
  // appears in both the opening and closing tag.
  for (int k = 1; k <= 9; ++k)
    s += fmt::format(
        "<a:lvl{0}pPr marL=\"{1}\" algn=\"l\" defTabSz=\"457200\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" "
        "hangingPunct=\"1\">" NUVRA_TX1_RUN("1800", "mn") "</a:lvl{0}pPr>",
        k, (k - 1) * 457200);
  s += "</p:defaultTextStyle></p:presentation>";
  return s;
}

// rId1 is the id the master list in presentationXML uses. Adding a fixed relationship after rId5
// means raising the 5 in the slide ids both here and there, or slides would collide with it.
// Targets are relative to the ppt folder.
std::string presentationRelsXML(size_t slides) {
  std::string body = Relationship("rId1", NUVRA_REL "slideMaster", "slideMasters/slideMaster1.xml") +
                     Relationship("rId2", NUVRA_REL "presProps", "presProps.xml") +
                     Relationship("rId3", NUVRA_REL "viewProps", "viewProps.xml") +
                     Relationship("rId4", NUVRA_REL "theme", "theme/theme1.xml") +
                     Relationship("rId5", NUVRA_REL "tableStyles", "tableStyles.xml");
  for (size_t i = 1; i <= slides; ++i)
    body += Relationship(fmt::format("rId{}", 5 + i), NUVRA_REL "slide", fmt::format("slides/slide{}.xml", i));
  return relationships(body);
}

// rId1 is taken by the layout, so pictures must come with other ids, the same ones the slide's XML
// refers to. A slide without pictures still needs the layout link.
std::string slideRelsXML(const std::vector<slideImage>& images) {
  std::string body = Relationship("rId1", NUVRA_REL "slideLayout", "../slideLayouts/slideLayout1.xml");
  // From ppt/slides this leads to ppt/media, the folder contentTypesXML uses for its picture
  // overrides.
  for (const auto& img : images) body += Relationship(img.relId, NUVRA_REL "image", "../media/" + img.name);
  return relationships(body);
}

// The time is formatted once and used for both dates, so created and modified are equal in a new
// package.
std::string corePropertiesXML(std::string_view title, TimePoint now) {
  std::string stamp = FormatRFC3339UTC(now);
  std::string s(kXMLHeader);
  s += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
       "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
       "<dc:title>";
  // The title is free text; an unescaped "&" or "<" would make the part malformed. An empty title
  // leaves an empty element.
  AppendEscaped(s, title);
  s += fmt::format(
      "</dc:title><dc:creator>Nuvra</dc:creator><cp:lastModifiedBy>Nuvra</cp:lastModifiedBy>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:created>"
      "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:modified></cp:coreProperties>",
      stamp);
  return s;
}

// The first field takes the XML header and the second the slide count, which is shown as file
// information and does not decide which slides exist.
std::string appPropertiesXML(size_t slides) {
  return fmt::format(
      "{}<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>Nuvra</Application><Slides>{}</Slides></Properties>",
      kXMLHeader, slides);
}

}  // namespace nuvra::pptx::internal
