/*
 * Checks how Word pictures and their captions come out of the native import. Small document.xml
 * bodies run through documentXMLToNativeBlocks with a fresh context, so asset numbering and
 * consumed media do not leak from one case to the next. The picture tests compare the resulting
 * image field by field or as JSON, while the caption tests build a body from letters and reduce
 * the blocks back to a short string. Together they pin the unit conversions, the defaults and the
 * rule for which picture gets a caption.
 */
#include <gtest/gtest.h>

#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/import_native.h"
#include "nuvra-shared/docx/import_test_support.h"

namespace nuvra::docx {
namespace {

using namespace import_testing;
using workdoc::Block;
using workdoc::ImageBlock;

// Only the relationship id matters to most tests, so they share this minimal picture. It resolves
// to the first media entry of Context.
const std::string kBlip = R"(<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rId1"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>)";

// Returned by value because an import changes it: picture bytes are moved out of media and ids are
// counted up. The two entries hold different content, so they would not be merged into one asset.
// Ids such as rId3 and rId9 are left undefined on purpose for the failing cases.
detail::nativeImportContext Context() {
  detail::nativeImportContext ctx;
  ctx.relationships = {{"rId1", "word/media/a.png"}, {"rId2", "word/media/b.png"}};
  ctx.media = {{"word/media/a.png", "QUFB"}, {"word/media/b.png", "QkJC"}};
  return ctx;
}

// The image of the first picture run of a one-paragraph body.
Box<ImageBlock> Picture(const std::string& drawing) {
  // The result is an empty box when parsing fails or there is no block or run, so callers assert
  // has_value before they dereference it.
  auto ctx = Context();
  auto blocks = detail::documentXMLToNativeBlocks(Body("<w:p><w:r><w:drawing>" + drawing + "</w:drawing></w:r></w:p>"), ctx);
  if (!blocks || blocks->empty() || blocks->front().content.empty()) return {};
  return blocks->front().content.front().image;
}

// The numbers are chosen to divide evenly: 12700 EMU is 1 pt, 127000 is 10 pt, and a width of
// 4572000 is 360 pt or 480 px.
TEST(WordPictures, InlineSizeAndDefaults) {
  auto img = Picture(R"(<wp:inline distT="12700" distB="25400" distL="0" distR="127000"><wp:extent cx="4572000" cy="2286000"/>)"
                     R"(<wp:docPr id="3" name="Foto 3" descr="Un gráfico" title="Ventas"/>)" + kBlip + "</wp:inline>");
  ASSERT_TRUE(img.has_value());
  // Comparing the whole JSON also shows which fields stay out of the output, such as the unset
  // stacking values.
  EXPECT_EQ(*json::Marshal(*img),
            R"({"objectId":"Foto 3","assetId":"a1","width":480,"height":240,"alt":"Un gráfico","wrap":"inline","position":{"x":0,"y":0},)"
            R"("size":{"widthPt":360,"heightPt":180,"lockAspectRatio":true},"placement":{"kind":"inline","horizontal":{},"vertical":{}},)"
            R"("wrapping":{"type":"inline","distancePt":{"top":1,"right":10,"bottom":2,"left":0}},"transform":{"crop":{"top":0,"right":0,"bottom":0,"left":0}},)"
            R"("stacking":{},"accessibility":{"alt":"Un gráfico","title":"Ventas"}})");
}

// Each wrap element must give the same mode in wrap and wrapping->type. wrapNone is the one whose
// mode depends on behindDoc, hence its two rows. "bothSides" and a missing wrapText both read as
// "both", and the last row has no wrap element, which leaves mode and side empty.
TEST(WordPictures, AnchoredWrapModes) {
  struct Case {
    std::string anchorAttrs, wrap, wantWrap, wantSide;
  } cases[] = {
      {R"(behindDoc="1")", "<wp:wrapNone/>", "behind", "both"},
      {R"(behindDoc="0")", "<wp:wrapNone/>", "in-front", "both"},
      {"", R"(<wp:wrapSquare wrapText="bothSides"/>)", "square", "both"},
      {"", R"(<wp:wrapTight wrapText="left"/>)", "tight", "left"},
      {"", R"(<wp:wrapThrough wrapText="largest"/>)", "through", "largest"},
      {"", "<wp:wrapTopAndBottom/>", "top-bottom", "both"},
      {"", "", "", ""},
  };
  // The drawing has no position element, so behavior keeps the value the anchor starts with.
  for (const auto& c : cases) {
    auto img = Picture("<wp:anchor " + c.anchorAttrs + R"( relativeHeight="251659264" allowOverlap="1" locked="0">)" + c.wrap +
                       R"(<wp:docPr id="1" name="A"/>)" + kBlip + "</wp:anchor>");
    ASSERT_TRUE(img.has_value()) << c.wrap;
    EXPECT_EQ(img->wrap, c.wantWrap) << c.wrap;
    EXPECT_EQ(img->wrapping->type, c.wantWrap) << c.wrap;
    EXPECT_EQ(img->wrapping->side, c.wantSide) << c.wrap;
    EXPECT_EQ(img->placement->kind, "anchored");
    EXPECT_EQ(img->placement->behavior, "move-with-text");
    EXPECT_EQ(img->stacking->zIndex, 251659264);
    EXPECT_TRUE(img->stacking->allowOverlap);
  }
}

// One anchor carries the remaining features at once. Spaces around the offset check the trimming,
// and the last polygon point repeats the first to check that it is dropped.
TEST(WordPictures, PositionPolygonCropAndTransform) {
  auto img = Picture(
      R"(<wp:anchor behindDoc="0" locked="1"><wp:positionH relativeFrom="page"><wp:posOffset> 914400 </wp:posOffset></wp:positionH>)"
      R"(<wp:positionV relativeFrom="paragraph"><wp:align>top</wp:align></wp:positionV><wp:extent cx="1270000" cy="635000"/>)"
      R"(<wp:wrapTight><wp:wrapPolygon edited="0"><wp:start x="0" y="0"/><wp:lineTo x="10800" y="0"/><wp:lineTo x="21600" y="21599"/>)"
      R"(<wp:lineTo x="0" y="21600"/><wp:lineTo x="0" y="0"/></wp:wrapPolygon></wp:wrapTight><wp:docPr id="2" name="" hidden="true"/>)"
      R"(<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rId1"/><a:srcRect l="10000" t="2500" r="0" b="33333"/></pic:blipFill>)"
      R"(<pic:spPr><a:xfrm rot="5400000" flipH="1"><a:off x="0" y="0"/><a:ext cx="1" cy="1"/></a:xfrm></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:anchor>)");
  ASSERT_TRUE(img.has_value());
  // 914400 EMU are 72 pt. Only the horizontal axis is relative to the page, and that alone makes
  // the behavior "fixed-on-page".
  EXPECT_EQ(*json::Marshal(*img->placement),
            R"({"kind":"anchored","behavior":"fixed-on-page","lockAnchor":true,"horizontal":{"relativeTo":"page","offsetPt":72},)"
            R"("vertical":{"relativeTo":"paragraph","align":"top"}})");
  // Five points go in and four come out. 10800 / 216 is 50, and 21599 / 216 is cut to 99 where
  // rounding would give 100.
  EXPECT_EQ(*json::Marshal(img->wrapping->polygon), R"([{"x":0,"y":0},{"x":50,"y":0},{"x":100,"y":99},{"x":0,"y":100}])");
  // The rotation of 5400000 is 90 degrees, and a crop of 2500 is 2.5 percent. The vertical flip is
  // absent from the XML and so from the JSON.
  EXPECT_EQ(*json::Marshal(*img->transform),
            R"({"rotationDeg":90,"flipHorizontal":true,"crop":{"top":2.5,"right":0,"bottom":33.333,"left":10}})");
  EXPECT_TRUE(img->accessibility->decorative);
  // The docPr name is empty here, so the object id is a generated one.
  EXPECT_EQ(img->objectId, "image-2");  // its asset took a1
  // 1270000 EMU are 100 pt or 133.33 px, and 635000 are 50 pt or 66.67 px: one rounds down and the
  // other up.
  EXPECT_EQ(img->width, 133);
  EXPECT_EQ(img->height, 67);
}

// The extension element says decorative, but only the hidden attribute of docPr is read, so the
// flag must stay false.
TEST(WordPictures, DecorativeComesFromHiddenAlone) {
  auto img = Picture(R"(<wp:inline><wp:extent cx="1" cy="1"/><wp:docPr id="1" name="D"><a:extLst><a:ext uri="{C183D7F6-B498-43B3-948B-1728B52AA6E4}">)"
                     R"(<adec:decorative xmlns:adec="http://schemas.microsoft.com/office/drawing/2017/decorative" val="1"/></a:ext></a:extLst></wp:docPr>)" +
                     kBlip + "</wp:inline>");
  ASSERT_TRUE(img.has_value());
  EXPECT_FALSE(img->accessibility->decorative);
}

// A drawing whose reference leads to no media must leave no image behind, not an image with an
// empty asset id.
TEST(WordPictures, UnusablePicturesAddNothing) {
  for (std::string drawing : {
           std::string(R"(<wp:inline><wp:extent cx="1" cy="1"/></wp:inline>)"),  // a shape without picture
           std::string(R"(<wp:inline><a:blip r:embed="rId9"/></wp:inline>)"),     // unknown relationship
           std::string(R"(<wp:inline><a:blip r:link="rId3"/></wp:inline>)"),      // linked outside file
       }) {
    EXPECT_FALSE(Picture(drawing).has_value()) << drawing;
  }
}

// Captions: "P" picture paragraph, "C" caption paragraph, "E" empty paragraph, "T" text.
std::string Para(char kind, const std::string& caption = "Figura 3: Vista general", const std::string& rid = "rId1") {
  // The letters of a layout are turned into paragraphs one by one. The picture kind ignores the
  // caption argument, and the caption kind ignores the relationship id.
  switch (kind) {
    case 'P': return "<w:p>" + InlinePicture(rid) + "</w:p>";
    case 'C': return R"(<w:p><w:pPr><w:pStyle w:val="caption"/></w:pPr><w:r><w:t>)" + caption + "</w:t></w:r></w:p>";
    // The run holds a single space, so this checks that blank text counts as empty and not just a
    // missing run.
    case 'E': return "<w:p><w:r><w:t> </w:t></w:r></w:p>";
    default: return "<w:p><w:r><w:t>texto</w:t></w:r></w:p>";
  }
}

// The inverse of Para: one mark per block, with the caption position added after a picture. For a
// table only the first cell is shown, in brackets. Any text other than "texto" reads as C, which
// is how a caption left in place shows up.
std::string Shape(const std::vector<Block>& blocks) {
  std::string s;
  for (const auto& b : blocks) {
    if (!b.content.empty() && b.content.back().image) {
      const auto& c = b.content.back().image->caption;
      s += c ? "P(" + c->position + ")" : "P";
    } else if (b.type == "table") {
      s += "[" + Shape(b.rows[0].cells[0].blocks) + "]";
    } else {
      s += b.content.empty() || text::IsBlank(b.content[0].text) ? "E" : (b.content[0].text == "texto" ? "T" : "C");
    }
  }
  return s;
}

// Empty paragraphs are skipped in both directions and kept in the result, as in CEEP. Text in
// between breaks the link, as in PTC and CTP. In PCP the caption goes to the picture before it,
// and in PCC both captions are consumed.
TEST(WordCaptions, RebuiltAroundPictures) {
  struct Case {
    std::string layout, want;
  } cases[] = {
      {"PC", "P(below)"},   {"PEC", "P(below)E"}, {"CP", "P(above)"}, {"CEEP", "EEP(above)"},
      {"TC", "TC"},         {"C", "C"},           {"PTC", "PTC"},     {"PCC", "P(below)"},
      {"CTP", "CTP"},       {"PCP", "P(below)P"},
  };
  for (const auto& c : cases) {
    std::string body;
    for (char k : c.layout) body += Para(k);
    auto ctx = Context();
    auto blocks = detail::documentXMLToNativeBlocks(Body(body), ctx);
    ASSERT_TRUE(blocks.has_value());
    EXPECT_EQ(Shape(*blocks), c.want) << c.layout;
  }
  // The caption after the table stays a paragraph: the block before it is the table, which has no
  // picture run of its own, and nothing follows.
  auto ctx = Context();
  auto inCell = detail::documentXMLToNativeBlocks(Body("<w:tbl><w:tr><w:tc>" + Para('P') + Para('C') + "</w:tc></w:tr></w:tbl>" + Para('C')), ctx);
  EXPECT_EQ(Shape(*inCell), "[P(below)]C");
}

// Word names its caption style "caption" whatever the interface language
// (a Spanish Word's id is "Descripcin"); other writers number the id or
// base a style of their own on it.
TEST(WordCaptions, KnownByTheStyleName) {
  // Figure reaches the caption style only through basedOn. Nota is based on itself, so following
  // the chain must also end on a cycle.
  auto styles = detail::headingStyles::Read(
      R"(<w:styles xmlns:w="urn:w">)"
      R"(<w:style w:type="paragraph" w:styleId="Descripcin"><w:name w:val="caption"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Caption1"><w:name w:val="Caption"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Figure"><w:name w:val="Figure"/><w:basedOn w:val="Caption1"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Nota"><w:name w:val="Nota"/><w:basedOn w:val="Nota"/></w:style>)"
      R"(</w:styles>)");
  // The id "caption" is not defined in these styles and still counts, while the undefined "Sin
  // estilo" does not.
  struct Case {
    std::string styleId, want;
  } cases[] = {{"Descripcin", "P(below)"}, {"Caption1", "P(below)"}, {"Figure", "P(below)"},
               {"caption", "P(below)"},    {"Nota", "PC"},          {"Sin estilo", "PC"}};
  for (const auto& c : cases) {
    auto ctx = Context();
    // The styles must be in the context before the import, since that is where caption paragraphs
    // are recognised.
    ctx.headings = styles;
    std::string caption = R"(<w:p><w:pPr><w:pStyle w:val=")" + c.styleId + R"("/></w:pPr><w:r><w:t>Figura 1: Vista</w:t></w:r></w:p>)";
    auto blocks = detail::documentXMLToNativeBlocks(Body(Para('P') + caption), ctx);
    ASSERT_TRUE(blocks.has_value());
    EXPECT_EQ(Shape(*blocks), c.want) << c.styleId;
  }
}

// The rows cover extra spaces, a missing colon, a label of several words with no text after the
// number, and two texts that do not fit the pattern. Those two keep their full text under the
// default label and have no number.
TEST(WordCaptions, LabelNumberAndText) {
  struct Case {
    std::string text;
    workdoc::ImageCaption want;
  } cases[] = {
      {"Figura 3: Vista general", {.label = "Figura", .text = "Vista general", .number = 3, .position = "below"}},
      {"  Tabla   12 Resumen ", {.label = "Tabla", .text = "Resumen", .number = 12, .position = "below"}},
      {"Ilustración de prueba 7", {.label = "Ilustración de prueba", .text = "", .number = 7, .position = "below"}},
      {"Nota final", {.label = "Figura", .text = "Nota final", .position = "below"}},
      {"2024: año", {.label = "Figura", .text = "2024: año", .position = "below"}},
  };
  for (const auto& c : cases) {
    auto ctx = Context();
    auto blocks = detail::documentXMLToNativeBlocks(Body(Para('P') + Para('C', c.text)), ctx);
    ASSERT_TRUE(blocks.has_value());
    // One block left means the caption paragraph was removed after its content moved to the
    // picture.
    ASSERT_EQ(blocks->size(), 1u) << c.text;
    EXPECT_EQ(*blocks->front().content.back().image->caption, c.want) << c.text;
  }
  // The second of two captions below one picture replaces the first.
  auto ctx = Context();
  // The first caption is already gone from the kept blocks when the second is handled, so the
  // picture is again the nearest block and its caption is overwritten.
  auto two = detail::documentXMLToNativeBlocks(Body(Para('P') + Para('C', "Figura 1: uno") + Para('C', "Figura 2: dos")), ctx);
  ASSERT_EQ(two->size(), 1u);
  EXPECT_EQ(two->front().content.back().image->caption->text, "dos");
}

}  // namespace
}  // namespace nuvra::docx
