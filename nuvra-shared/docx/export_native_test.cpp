#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/export_native_internal.h"
#include "nuvra-shared/docx/export_test_support.h"
#include "nuvra-shared/docx/exporter.h"

namespace nuvra::docx {
namespace {

using namespace testing;
using nlohmann::json;
using workdoc::NativeDocument;

const std::string kPNG = MakePNG(300, 200);

// A document around the given blocks (JSON), with one embedded PNG asset "a1".
NativeDocument Doc(const std::string& blocks, const std::string& layout = "{}", const std::string& assets = "") {
  std::string assetJSON =
      assets.empty() ? R"({"a1":{"mime":"image/png","storage":"embedded","data":")" + base64::Encode(kPNG) + "\"}}"
                     : assets;
  std::string text = R"({"schemaVersion":2,"kind":"document","metadata":{"title":"T"},"layout":)" + layout +
                     R"(,"blocks":)" + blocks + R"(,"assets":)" + assetJSON + "}";
  auto doc = workdoc::DecodeNativeDocument(text);
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().Message()) << "\n" << text;
  return doc ? *doc : NativeDocument{};
}

struct Package {
  std::vector<Entry> entries;
  std::string document, body;
};

Package ExportToMemory(const NativeDocument& doc) {
  StringSink sink;
  auto st = Exporter{}.ExportNativeToWriter(sink, doc);
  EXPECT_TRUE(st) << (st ? "" : st.error().Message());
  Package p;
  p.entries = Unzip(sink.data);
  p.document = Part(p.entries, "word/document.xml");
  p.body = BodyOf(p.document);
  EXPECT_EQ(StructureProblems(p.document), "") << p.body;
  return p;
}

// One migrated block written through the block dispatch.
std::string WriteBlock(const std::string& blockJSON) {
  auto doc = workdoc::MigrateNativeDocument(Doc("[" + blockJSON + "]"));
  EXPECT_TRUE(doc);
  std::string out;
  internal::htmlBuilder images;
  internal::NativeWriter w{out, images, doc->assets};
  internal::writeNativeBlock(w, doc->blocks.at(0));
  EXPECT_FALSE(images.firstError) << images.firstError->Message();
  return out;
}

void ExpectPieces(const std::string& got, const std::vector<std::string>& pieces, const std::string& label) {
  size_t at = 0;
  for (const auto& p : pieces) {
    size_t found = got.find(p, at);
    ASSERT_NE(found, std::string::npos) << label << "\nmissing, in order: " << p << "\ngot: " << got;
    at = found + p.size();
  }
}

const std::string R = "<w:r><w:t xml:space=\"preserve\">";

TEST(WordNativeExport, OneParagraphDocument) {
  auto p = ExportToMemory(Doc(R"([{"id":"b1","type":"paragraph","content":[{"text":"Hola"}]}])"));
  EXPECT_EQ(p.body, "<w:p>" + R + "Hola</w:t></w:r></w:p>");
  EXPECT_NE(p.document.find("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                            "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
                            "<w:cols w:num=\"1\" w:space=\"720\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>"),
            std::string::npos);
  EXPECT_EQ(Names(p.entries),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                      "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml",
                                      "docProps/core.xml", "docProps/app.xml"}));
}

TEST(WordNativeExport, Blocks) {
  struct Case {
    std::string block;
    std::vector<std::string> pieces;
  } cases[] = {
      {R"({"id":"h","type":"heading","level":9,"content":[{"text":"x"}]})",
       {"<w:p><w:pPr><w:pStyle w:val=\"Heading6\"/></w:pPr>"}},
      {R"({"id":"h","type":"heading","level":0,"content":[{"text":"x"}]})", {"<w:pStyle w:val=\"Heading1\"/>"}},
      {R"({"id":"l","type":"listItem","ordered":true,"content":[{"text":"x"}]})",
       {"<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>"}},
      {R"({"id":"l","type":"listItem","level":3,"content":[{"text":"x"}]})",
       {"<w:numPr><w:ilvl w:val=\"3\"/><w:numId w:val=\"1\"/></w:numPr>"}},
      {R"({"id":"l","type":"listItem","level":12,"content":[{"text":"x"}]})", {"<w:ilvl w:val=\"8\"/>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"a\nb"}]})",
       {"<w:p>" + R + "a</w:t></w:r><w:r><w:br/></w:r>" + R + "b</w:t></w:r></w:p>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"\n","marks":[{"type":"bold"}]}]})",
       {"<w:p><w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:br/></w:r></w:p>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":""},{"text":""}]})", {"<w:p></w:p>"}},
      {R"({"id":"p","type":"paragraph"})", {"<w:p><w:r/></w:p>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"go","marks":[{"type":"link","attrs":{"href":"  https://e.com/?a=1&b=\"2\" "}}]}]})",
       {"<w:hyperlink r:id=\"rIdLink1\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr>"
        "<w:t xml:space=\"preserve\">go</w:t></w:r></w:hyperlink>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"a\nb","marks":[{"type":"link","attrs":{"href":"#parte"}}]}]})",
       {"<w:hyperlink w:anchor=\"parte\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr><w:t", "<w:br/>",
        "b</w:t></w:r></w:hyperlink>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"x","marks":[{"type":"link"}]}]})",
       {"<w:p><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr><w:t"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"x","marks":[{"type":"link"},{"type":"textStyle","attrs":{"color":"#ff0000","fontSize":"11pt"}}]}]})",
       {"<w:rStyle w:val=\"Hyperlink\"/><w:color w:val=\"FF0000\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"x","marks":[{"type":"textStyle","attrs":{"color":"#00ff00"}},{"type":"link"}]}]})",
       {"<w:rStyle w:val=\"Hyperlink\"/><w:color w:val=\"00FF00\"/></w:rPr>"}},
      {R"({"id":"p","type":"paragraph","content":[{"text":"x","marks":[{"type":"code"},{"type":"italic"},{"type":"strike"},{"type":"underline"},{"type":"weird"}]}]})",
       {"<w:rPr><w:rStyle w:val=\"HTMLCode\"/><w:rFonts w:ascii=\"Consolas\"", "<w:i/><w:iCs/><w:strike/><w:u w:val=\"single\"/></w:rPr>"}},
      {R"({"id":"p","type":"paragraph","attrs":{"spacingBefore":6.5,"lineHeight":"1.15"},"content":[{"text":"x"}]})",
       {"<w:pPr><w:spacing w:before=\"130\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>"}},
      {R"({"id":"p","type":"paragraph","attrs":{"lineHeight":"24px"},"content":[{"text":"x"}]})", {"<w:p><w:pPr></w:pPr>"}},
      {R"({"id":"p","type":"paragraph","attrs":{"textAlign":"justify","indent":2,"spacingAfter":3,"keepWithNext":true,"avoidPageBreak":true,"pageBreakBefore":true,"backgroundColor":"#eef"},"content":[{"text":"x"}]})",
       {"<w:pPr><w:keepNext/><w:keepLines/><w:pageBreakBefore/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EEEEFF\"/>"
        "<w:spacing w:after=\"60\"/><w:ind w:left=\"720\"/><w:jc w:val=\"both\"/></w:pPr>"}},
      {R"({"id":"p","type":"pageBreak"})", {"<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"}},
      {R"({"id":"c","type":"component","componentId":"chart","version":1,"fallbackAssetId":"a1"})", {"<w:p></w:p>"}},
  };
  for (const auto& c : cases) ExpectPieces(WriteBlock(c.block), c.pieces, c.block);
}

TEST(WordNativeExport, EachSeparateNumberedListStartsAgain) {
  const std::string one = R"({"id":"o","type":"listItem","ordered":true,"content":[{"text":"n"}]})";
  const std::string dot = R"({"id":"u","type":"listItem","content":[{"text":"b"}]})";
  const std::string para = R"({"id":"p","type":"paragraph","content":[{"text":"between"}]})";
  const std::string table =
      R"({"id":"t","type":"table","rows":[{"cells":[{"blocks":[)" + one + "," + one + "]},{\"blocks\":[" + one + "]}]}]}";
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<int> numIds;  // of the list paragraphs, in order
  } cases[] = {
      {"one list", {one, one, one}, {2, 2, 2}},
      {"two lists around a paragraph", {one, one, para, one, one}, {2, 2, 3, 3}},
      {"bullets inside a numbered list", {one, dot, one}, {2, 1, 2}},
      {"bullet lists need no instance", {dot, para, dot}, {1, 1}},
      {"a list before a table, in its cells and after it", {one, table, one}, {2, 3, 3, 4, 5}},
      {"a bullet list between", {one, para, dot, para, one}, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = ExportToMemory(Doc("[" + text::Join(c.blocks, ",") + "]"));
    std::vector<int> got;
    for (size_t at = 0; (at = p.body.find("<w:numId w:val=\"", at)) != std::string::npos;) {
      at += 16;
      got.push_back(std::stoi(p.body.substr(at)));
    }
    EXPECT_EQ(got, c.numIds);
    std::string numbering = Part(p.entries, "word/numbering.xml");
    int last = *std::max_element(got.begin(), got.end());
    // The first numbered list keeps the fixed part; every later one restarts on the decimal definition.
    if (last <= 2) {
      EXPECT_EQ(numbering, internal::numberingXML());
    }
    for (int id = 3; id <= last; ++id)
      EXPECT_NE(numbering.find(fmt::format("<w:num w:numId=\"{}\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride "
                                           "w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>",
                                           id)),
                std::string::npos)
          << id << "\n" << numbering;
    EXPECT_EQ(numbering.find(fmt::format("w:numId=\"{}\"", std::max(last, 2) + 1)), std::string::npos);
    EXPECT_TRUE(numbering.ends_with("</w:num></w:numbering>"));
  }
}

TEST(WordNativeExport, LayoutToSection) {
  struct Case {
    std::string layout;
    std::vector<std::string> pieces;
    std::vector<std::string> absent = {};
  } cases[] = {
      {R"({"pageSize":"a4","orientation":"landscape","margins":{"top":72,"right":54,"bottom":72,"left":54}})",
       {"<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>",
        "<w:pgMar w:top=\"1440\" w:right=\"1080\" w:bottom=\"1440\" w:left=\"1080\""}},
      {R"({"pageSize":"legal","marginPreset":"narrow","margins":{"top":0.4,"right":-3,"bottom":10.025,"left":0.025}})",
       {"<w:pgSz w:w=\"12240\" w:h=\"20160\"/>", "w:top=\"8\" w:right=\"0\" w:bottom=\"201\" w:left=\"1\""}},
      {R"({"marginPreset":"narrow"})", {"w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\""}},
      {R"({"marginPreset":"moderate","columns":2})", {"w:top=\"1440\" w:right=\"1080\" w:bottom=\"1440\" w:left=\"1080\"",
                                                     "<w:cols w:num=\"2\""}},
      {R"({"marginPreset":"wide","columns":4})", {"w:right=\"2880\"", "<w:cols w:num=\"1\""}},
      {R"({"pageNumberStart":1,"pageNumberFormat":"decimal"})", {"<w:cols"}, {"pgNumType"}},
      {R"({"pageNumberStart":3})", {"<w:pgNumType w:start=\"3\" w:fmt=\"decimal\"/><w:cols"}},
      {R"({"pageNumberFormat":"lowerRoman"})", {"<w:pgNumType w:start=\"1\" w:fmt=\"lowerRoman\"/>"}},
      {R"({"pageNumberStart":2,"pageNumberFormat":"a\"b"})", {"<w:pgNumType w:start=\"2\" w:fmt=\"a&#34;b\"/>"}},
      {R"({"headerText":"   ","footerText":"Página {PAGE}"})",
       {"<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId902\"/><w:pgSz"}, {"headerReference"}},
  };
  for (const auto& c : cases) {
    auto p = ExportToMemory(Doc(R"([{"id":"b1","type":"paragraph"}])", c.layout));
    std::string sect = p.document.substr(p.document.rfind("<w:sectPr"));
    ExpectPieces(sect, c.pieces, c.layout);
    for (const auto& a : c.absent) EXPECT_EQ(sect.find(a), std::string::npos) << c.layout;
  }
}

TEST(WordNativeExport, HeaderAndFooterParts) {
  auto p = ExportToMemory(Doc(R"([{"id":"b1","type":"paragraph"}])",
                              R"({"headerText":"Informe & co\n\n{PAGE}/{PAGE}","footerText":"Página {PAGE}","pageNumberFormat":"upperRoman"})"));
  EXPECT_EQ(Names(p.entries),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                      "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml",
                                      "word/header1.xml", "word/footer1.xml", "docProps/core.xml",
                                      "docProps/app.xml"}));
  const std::string field = "<w:fldSimple w:instr=\"PAGE \\* ROMAN\"><w:r><w:t>1</w:t></w:r></w:fldSimple>";
  std::string header = Part(p.entries, "word/header1.xml");
  EXPECT_NE(header.find("<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p>" + R +
                        "Informe &amp; co</w:t></w:r></w:p><w:p><w:r/></w:p><w:p>" + field + R + "/</w:t></w:r>" +
                        field + "</w:p></w:hdr>"),
            std::string::npos)
      << header;
  EXPECT_NE(Part(p.entries, "word/footer1.xml").find("<w:p>" + R + "Página </w:t></w:r>" + field + "</w:p></w:ftr>"),
            std::string::npos);
  std::string rels = Part(p.entries, "word/_rels/document.xml.rels");
  ExpectPieces(rels, {"Id=\"rId1\"", "Id=\"rId900\"", "Target=\"numbering.xml\"", "Id=\"rId901\"",
                      "Target=\"header1.xml\"", "Id=\"rId902\"", "Target=\"footer1.xml\""}, "rels");
  ExpectPieces(Part(p.entries, "[Content_Types].xml"),
               {"<Default Extension=\"bmp\"", "/word/header1.xml", "/word/footer1.xml", "/word/numbering.xml"}, "types");
  EXPECT_EQ(StructureProblems(header), "");
}

std::string ImageBlockJSON(const std::string& imageFields, const std::string& id = "b4") {
  return R"({"id":")" + id + R"(","type":"image","image":{"assetId":"a1","width":300,"height":200)" +
         (imageFields.empty() ? "" : "," + imageFields) + "}}";
}

TEST(WordNativeExport, PicturePlacement) {
  struct Case {
    std::string fields;
    std::vector<std::string> pieces;
    std::vector<std::string> absent = {};
  } cases[] = {
      {"", {"<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"2857500\" cy=\"1905000\"/>",
            "<wp:docPr id=\"2\" name=\"b4-object\" descr=\"\" title=\"\"/>", "<pic:cNvPr id=\"2\" name=\"Image 2\"/>",
            "<a:blip r:embed=\"rId2\"/><a:stretch>", "<a:xfrm rot=\"0\" flipH=\"0\" flipV=\"0\">", "</wp:inline></w:drawing></w:r></w:p>"},
       {"srcRect", "a:extLst"}},
      {R"("width":960,"height":96)", {"<wp:extent cx=\"9144000\" cy=\"914400\"/>"}},
      {R"("size":{"widthPt":100.5,"heightPt":50,"lockAspectRatio":true})", {"<wp:extent cx=\"1276350\" cy=\"635000\"/>"}},
      // Past the format's extent range: the largest extent it allows, as for pixels.
      {R"("size":{"widthPt":1e308,"heightPt":3e17})",
       {"<wp:extent cx=\"27273042316900\" cy=\"27273042316900\"/>", "<a:ext cx=\"27273042316900\" cy=\"27273042316900\"/>"}},
      {R"("wrapping":{"type":"square","side":"both","distancePt":{"top":1,"right":7.2,"bottom":2,"left":7.2}})",
       {"<wp:anchor distT=\"12700\" distB=\"25400\" distL=\"91440\" distR=\"91440\" simplePos=\"0\" relativeHeight=\"1\" "
        "behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"0\"><wp:simplePos x=\"0\" y=\"0\"/>",
        "<wp:positionH relativeFrom=\"column\"><wp:align>left</wp:align></wp:positionH>",
        "<wp:positionV relativeFrom=\"paragraph\"><wp:align>top</wp:align></wp:positionV>",
        "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr", "</wp:anchor>"}},
      {R"("wrap":"tight")",
       {"<wp:wrapTight wrapText=\"bothSides\"><wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" y=\"0\"/><wp:lineTo x=\"21600\" y=\"0\"/>"
        "<wp:lineTo x=\"21600\" y=\"21600\"/><wp:lineTo x=\"0\" y=\"21600\"/><wp:lineTo x=\"0\" y=\"0\"/></wp:wrapPolygon></wp:wrapTight>"}},
      {R"("wrapping":{"type":"through","side":"largest","distancePt":{"top":0,"right":0,"bottom":0,"left":0},"polygon":[{"x":1,"y":1},{"x":50,"y":50}]})",
       {"<wp:wrapThrough wrapText=\"largest\"><wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" y=\"0\"/><wp:lineTo x=\"21600\" y=\"0\"/>"}},
      {R"("wrapping":{"type":"tight","side":"left","distancePt":{"top":0,"right":0,"bottom":0,"left":0},"polygon":[{"x":150,"y":-5},{"x":50,"y":100},{"x":0,"y":50},{"x":150,"y":-5}]})",
       {"wrapText=\"left\"><wp:wrapPolygon edited=\"0\"><wp:start x=\"21600\" y=\"0\"/><wp:lineTo x=\"10800\" y=\"21600\"/>"
        "<wp:lineTo x=\"0\" y=\"10800\"/><wp:lineTo x=\"21600\" y=\"0\"/></wp:wrapPolygon>"}},
      {R"("wrap":"behind")", {"behindDoc=\"1\"", "allowOverlap=\"1\"", "<wp:wrapNone/>"}},
      {R"("wrap":"in-front","float":"right")",
       {"behindDoc=\"0\"", "allowOverlap=\"1\"", "<wp:align>right</wp:align>", "<wp:wrapNone/>"}},
      {R"("wrap":"top-bottom","stacking":{"zIndex":7,"behindText":true})", {"relativeHeight=\"7\" behindDoc=\"1\"", "<wp:wrapTopAndBottom/>"}},
      {R"("wrap":"square","placement":{"kind":"inline","horizontal":{},"vertical":{}})", {"<wp:inline"}, {"wp:anchor"}},
      {R"("wrap":"square","placement":{"kind":"anchored","behavior":"fixed-on-page","lockAnchor":true,"horizontal":{"relativeTo":"margin","align":"center"},"vertical":{"offsetPt":36.5}})",
       {"locked=\"1\"", "<wp:positionH relativeFrom=\"page\"><wp:align>center</wp:align></wp:positionH>",
        "<wp:positionV relativeFrom=\"page\"><wp:posOffset>463550</wp:posOffset></wp:positionV>"}},
      {R"("wrap":"square","placement":{"kind":"anchored","horizontal":{"relativeTo":"margin","offsetPt":-10},"vertical":{}})",
       {"<wp:positionH relativeFrom=\"margin\"><wp:posOffset>-127000</wp:posOffset>",
        "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>"}},
      {R"("transform":{"rotationDeg":90,"flipHorizontal":true,"crop":{"top":10,"right":0,"bottom":0,"left":0}})",
       {"<a:blip r:embed=\"rId2\"/><a:srcRect t=\"10000\" r=\"0\" b=\"0\" l=\"0\"/><a:stretch>",
        "<a:xfrm rot=\"5400000\" flipH=\"1\" flipV=\"0\">"}},
      {R"("transform":{"rotationDeg":-45,"flipVertical":true,"crop":{"top":0,"right":0,"bottom":0,"left":0}})",
       {"<a:xfrm rot=\"-2700000\" flipH=\"0\" flipV=\"1\">"}, {"srcRect"}},
      {R"("objectId":"pic & co","accessibility":{"alt":"Mapa \"norte\"","title":"T<1>","decorative":true})",
       {"<wp:docPr id=\"2\" name=\"pic &amp; co\" descr=\"Mapa &#34;norte&#34;\" title=\"T&lt;1&gt;\"><a:extLst>"
        "<a:ext uri=\"{C183D7F6-B498-43B3-948B-1728B52AA6E4}\"><adec:decorative "
        "xmlns:adec=\"http://schemas.microsoft.com/office/drawing/2017/decorative\" val=\"1\"/></a:ext></a:extLst></wp:docPr>"}},
      {R"("alt":"solo alt")", {"descr=\"solo alt\""}},
  };
  for (const auto& c : cases) {
    auto p = ExportToMemory(Doc("[" + ImageBlockJSON(c.fields) + "]"));
    ExpectPieces(p.body, c.pieces, c.fields);
    for (const auto& a : c.absent) EXPECT_EQ(p.body.find(a), std::string::npos) << a << " in " << c.fields;
  }
}

TEST(WordNativeExport, CaptionsAndInlinePictures) {
  auto p = ExportToMemory(Doc(R"([
    {"id":"i1","type":"image","image":{"assetId":"a1","caption":{"label":"Tabla","text":"Resultados","number":0}}},
    {"id":"i2","type":"image","image":{"assetId":"a1","caption":{"text":"Mapa de la región","number":3,"position":"above"}}},
    {"id":"i3","type":"image","image":{"assetId":"a1","caption":{"text":"   "}}},
    {"id":"p1","type":"paragraph","content":[{"text":"antes "},
      {"image":{"assetId":"a1","caption":{"label":"Foto","text":"arriba","position":"above"}}},
      {"image":{"assetId":"a1","caption":{"label":"Foto","text":"abajo","position":"below"}}},
      {"image":{"assetId":"a1","caption":{"label":"Foto","text":"nunca","position":"side"}}},
      {"text":" después"}]}])"));
  const std::string cap = "<w:p><w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr>";
  ExpectPieces(p.body,
               {"<w:drawing>", "</w:p>", cap + R + "Tabla </w:t></w:r><w:fldSimple w:instr=\" SEQ Tabla \\* ARABIC \">"
                                        "<w:r><w:t>1</w:t></w:r></w:fldSimple>" + R + ": Resultados</w:t></w:r></w:p>",
                cap + R + "Figura </w:t></w:r><w:fldSimple w:instr=\" SEQ Figura \\* ARABIC \"><w:r><w:t>3</w:t></w:r>",
                ": Mapa de la región", "<w:drawing>", "</w:p><w:p><w:r><w:drawing>",  // i3: no caption
                cap + R + "Foto ", ": arriba", "<w:p>" + R + "antes ", "<w:drawing>", "<w:drawing>", "<w:drawing>",
                " después</w:t></w:r></w:p>", cap + R + "Foto ", ": abajo"},
               "captions");
  EXPECT_EQ(p.body.find("nunca"), std::string::npos);
  EXPECT_EQ(Count(p.body, "<w:drawing>"), 6);
  // each drawing has its own media part and ids
  EXPECT_NE(p.body.find("<wp:docPr id=\"7\""), std::string::npos);
  EXPECT_NE(p.body.find("r:embed=\"rId7\""), std::string::npos);
  EXPECT_EQ(Count(Part(p.entries, "[Content_Types].xml"), "<Override PartName=\"/word/media/image"), 6);
  // Pictures are compressed already: stored as they are; the parts are deflated.
  for (const auto& e : p.entries)
    EXPECT_EQ(e.method, e.name.starts_with("word/media/") ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << e.name;
}

TEST(WordNativeExport, TableGridWidths) {
  struct Case {
    size_t columns;
    std::string widths;
    std::vector<int64_t> grid;
  } cases[] = {{3, "[]", {3000, 3000, 3000}},
               {7, "[]", {1285, 1285, 1285, 1285, 1285, 1285, 1285}},
               {2, "[200,100]", {6000, 3000}},
               {3, "[100,null,null]", {5084, 1677, 2237}},
               {2, "[0,-4,50]", {4500, 4500}},
               {1, "[5,6,7]", {9000}},
               {2, "[9223372036854775807,9223372036854775807]", {4500, 4500}},
               {3, "[9223372036854775807,null,1]", {6749, 2249, 1}}};
  for (const auto& c : cases) {
    workdoc::Block b;
    for (const auto& v : json::parse(c.widths))
      b.attrs.edit().columnWidths.push_back(v.is_null() ? std::nullopt : std::optional<int64_t>(v.get<int64_t>()));
    EXPECT_EQ(internal::nativeTableGridWidths(c.columns, b), c.grid) << c.widths;
  }
}

TEST(WordNativeExport, Tables) {
  auto cell = [](const std::string& text, const std::string& extra = "") {
    static int n = 0;
    return R"({"blocks":[{"id":"c)" + std::to_string(++n) + R"(","type":"paragraph","content":[{"text":")" + text +
           "\"}]" + extra + "}]}";
  };
  std::string nested = R"({"blocks":[{"id":"n1","type":"table","rows":[{"cells":[)" + cell("deep") + "]}]}]}";
  std::string table = R"([{"id":"t","type":"table","attrs":{"columnWidths":[2,1,1]},"rows":[
     {"cells":[)" + cell("h1", R"(,"attrs":{"backgroundColor":"#f1f5f9"})") + "," + cell("h2") + "," + cell("h3") +
                      R"(],"repeatHeader":true,"rowHeight":40},
     {"cells":[{"colSpan":2,"rowSpan":2,"blocks":[{"id":"s1","type":"paragraph","content":[{"text":"span"}]},
                {"id":"s2","type":"paragraph","attrs":{"backgroundColor":"#ff0000"},"content":[{"text":"red"}]}]},)" +
                      nested + R"(],"allowBreakAcrossPages":false},
     {"cells":[)" + cell("only") + R"(],"allowBreakAcrossPages":true}]}])";
  auto p = ExportToMemory(Doc(table));
  ExpectPieces(p.body,
               {"<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" "
                "w:color=\"CBD5E1\"/>",
                "<w:insideV w:val=\"single\" w:sz=\"4\" w:color=\"CBD5E1\"/></w:tblBorders><w:tblLayout w:type=\"autofit\"/>",
                "<w:gridCol w:w=\"4500\"/><w:gridCol w:w=\"2250\"/><w:gridCol w:w=\"2250\"/></w:tblGrid>",
                "<w:tr><w:trPr><w:trHeight w:val=\"600\" w:hRule=\"atLeast\"/><w:tblHeader/></w:trPr>",
                "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F1F5F9\"/></w:tcPr>",
                "h3", "<w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/><w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/></w:tcPr>",
                "span", "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FF0000\"/>", "red",
                "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:tbl>", "deep", "</w:tbl><w:p/></w:tc></w:tr>",
                "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/><w:gridSpan w:val=\"2\"/><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc>",
                "only", "</w:tc></w:tr></w:tbl>"},
               "table");
  EXPECT_EQ(Count(p.body, "vMerge"), 2);  // the cell spanning rows and its continuation below
  // The header row is bold through its style; other rows are not.
  EXPECT_EQ(Count(p.body, "<w:rStyle w:val=\"TableHeaderText\"/>"), 3);
  EXPECT_EQ(Count(p.body, "w:fill=\"FF0000\"/></w:tcPr>"), 0);  // a later block shades only itself
  EXPECT_EQ(Count(p.body, "<w:gridCol w:w=\"9000\"/>"), 1);      // the nested grid
}

TEST(WordNativeExport, OutsideNumbersStayInWordRange) {
  const std::string big = "9223372036854775807";
  auto p = ExportToMemory(Doc(R"([{"id":"p","type":"paragraph","attrs":{"indent":)" + big +
                              R"(},"content":[{"text":"x"}]},{"id":"t","type":"table","rows":[{"cells":[{"blocks":[)"
                              R"({"id":"c","type":"paragraph"}]}],"rowHeight":)" + big + R"(}]}])"));
  ExpectPieces(p.body, {"<w:ind w:left=\"31680\"/>", "<w:trHeight w:val=\"31680\" w:hRule=\"atLeast\"/>"}, "big");
  // Spans widen the grid only so far.
  std::string wide = R"({"colSpan":)" + big + R"(,"blocks":[{"id":"w","type":"paragraph"}]})";
  auto spans = ExportToMemory(Doc(R"([{"id":"t","type":"table","rows":[{"cells":[)" + wide + "," + wide + "," + wide + "]}]}]"));
  EXPECT_EQ(Count(spans.body, "<w:gridCol "), 1000);
  EXPECT_EQ(Count(spans.body, "<w:gridSpan w:val=\"1000\"/>"), 3);
}

TEST(WordNativeExport, PictureFailuresWriteNothing) {
  TempDir dir;
  WriteFile(dir / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
  WriteFile(dir / "real.png", kPNG);
  std::filesystem::create_directory(dir / "folder.png");
  auto fileAsset = [&](const std::string& path, const std::string& mime) {
    return R"({"a1":{"mime":")" + mime + R"(","storage":"file","path":")" + path + "\"}}";
  };
  struct Case {
    std::string assets, message;
  } cases[] = {
      {fileAsset(dir / "gone.png", "image/png"), "no se pudo leer la imagen \"a1\" (" + (dir / "gone.png") + ")"},
      {fileAsset(dir / "id_rsa", "image/png"), "no se pudo leer la imagen \"a1\" (" + (dir / "id_rsa") + ")"},
      {fileAsset(dir / "folder.png", "image/png"), "no se pudo leer la imagen \"a1\" (" + (dir / "folder.png") + ")"},
      {R"({"a1":{"mime":"image/svg+xml","storage":"embedded","data":"PHN2Zy8+"}})",
       "imagen \"a1\": unsupported image type \"image/svg+xml\" for DOCX"},
      {R"({"a1":{"mime":"image/png","storage":"embedded","data":"###"}})",
       "imagen \"a1\": decode base64: illegal base64 data at input byte 0"},
  };
  for (const auto& c : cases) {
    // the second, good picture does not save the export; the first failure is the one reported
    auto doc = Doc("[" + ImageBlockJSON("", "x1") + "," + ImageBlockJSON("", "x2") + "]", "{}", c.assets);
    StringSink sink;
    auto st = Exporter{}.ExportNativeToWriter(sink, doc);
    ASSERT_FALSE(st) << c.assets;
    EXPECT_EQ(st.error().Message(), c.message);
    EXPECT_TRUE(sink.data.empty());
  }
  auto ok = ExportToMemory(Doc("[" + ImageBlockJSON("") + "]", "{}", fileAsset(dir / "real.png", "image/png")));
  EXPECT_EQ(Part(ok.entries, "word/media/image1.png"), kPNG);
}

TEST(WordNativeExport, FailedExportLeavesTheTargetAlone) {
  TempDir dir;
  std::string target = dir / "keep.docx";
  WriteFile(target, "previous contents");
  struct Case {
    NativeDocument doc;
    std::string message;
  } cases[] = {
      {[] {
         auto d = Doc(R"([{"id":"b1","type":"paragraph"}])");
         d.schemaVersion = 3;
         return d;
       }(),
       "unsupported schemaVersion: 3"},
      {Doc(R"([{"id":"b1","type":"heading","level":7}])"), "blocks[0]: heading level must be between 1 and 6"},
      {Doc("[" + ImageBlockJSON("") + "]", "{}", R"({"a2":{"mime":"image/png","storage":"embedded","data":"AAAA"}})"),
       "blocks[0]: image asset a1 not found"},
  };
  for (const auto& c : cases) {
    auto st = Exporter{}.ExportNative(target, c.doc);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.message);
    EXPECT_EQ(ReadFile(target), "previous contents");
  }
  ASSERT_TRUE(Exporter{}.ExportNative(target, Doc(R"([{"id":"b1","type":"paragraph"}])")));
  EXPECT_EQ(Unzip(ReadFile(target)).size(), 8u);
}

}  // namespace
}  // namespace nuvra::docx
