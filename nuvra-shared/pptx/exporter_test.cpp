/*
 * Checks the PowerPoint writer by exporting small documents and reading the result back. Most
 * tests build blocks with the helpers below, attach a presentation state, unzip the package in
 * memory and look for exact XML fragments, so they pin positions, sizes and ids down to the digit.
 * Others call the segmentation directly or examine the file written to disk. Two hand the output
 * to outside programs, xmllint and LibreOffice, which must be installed for those tests to pass.
 */
#include "nuvra-shared/pptx/exporter.h"

#include <sys/stat.h>

#include <regex>

#include <gtest/gtest.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/pptx/pptx_internal.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::pptx {
namespace {

using nuvra::testing::Count;
using nuvra::testing::MakePNG;
using nuvra::testing::MakeWebP;
using nuvra::testing::Names;
using nuvra::testing::Part;
using nuvra::testing::ReadFile;
using nuvra::testing::ShellQuote;
using nuvra::testing::TempDir;
using nuvra::testing::Unzip;
using nuvra::testing::WriteFile;
using workdoc::Block;
using workdoc::BlockFrame;
using workdoc::NativeDocument;
using workdoc::PresentationState;

// Empty text leaves the block without any run, as opposed to one run holding an empty string.
Block Text(std::string id, std::string type, std::string text, int64_t level = 0) {
  Block b;
  b.id = std::move(id);
  b.type = std::move(type);
  b.level = level;
  if (!text.empty()) b.content.push_back({text, {}, {}});
  return b;
}
Block Para(std::string id, std::string text) { return Text(std::move(id), "paragraph", std::move(text)); }
Block Heading(std::string id, int64_t level, std::string text) {
  return Text(std::move(id), "heading", std::move(text), level);
}
Block Break(std::string id) { return Text(std::move(id), "pageBreak", ""); }
// Width and height of 0 leave the pixel size unset for the tests that want the default box. The
// alt text matters too, since it becomes the name of the picture's shape.
Block Image(std::string id, std::string asset, int64_t w = 0, int64_t h = 0, std::string alt = "foto") {
  Block b;
  b.id = std::move(id);
  b.type = "image";
  workdoc::ImageBlock img;
  img.assetId = std::move(asset);
  img.width = w;
  img.height = h;
  img.alt = std::move(alt);
  b.image = img;
  return b;
}

// Already in schema version 2 and filled in by hand, because the exporter validates but doesn't
// migrate.
NativeDocument Doc(std::vector<Block> blocks, std::string title = "Deck") {
  NativeDocument d;
  d.schemaVersion = 2;
  d.kind = "presentation";
  d.metadata.title = std::move(title);
  d.layout.pageSize = "letter";
  d.blocks = std::move(blocks);
  return d;
}

// Embeds a real PNG of the given size, since bytes that don't decode to a picture are left out of
// the package.
void AddPNG(NativeDocument& d, const std::string& id, int w = 4, int h = 3) {
  d.assets[id] = workdoc::Asset{"image/png", "embedded", base64::Encode(MakePNG(w, h)), "", "", "", ""};
}

NativeDocument WithState(const NativeDocument& d, const PresentationState& s) {
  return workdoc::WithPresentationState(d, s);
}

// A failure is reported with EXPECT because ASSERT can't be used in a function that returns a
// value. The test then goes on with whatever the sink holds.
std::vector<nuvra::testing::Entry> Export(const NativeDocument& d) {
  StringSink sink;
  auto st = Exporter{}.ExportPresentationToWriter(sink, d);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().Message());
  return Unzip(sink.data);
}

// Exports the whole document on each call; n counts from 1, as in the part names.
std::string Slide(const NativeDocument& d, int n) {
  return Part(Export(d), "ppt/slides/slide" + std::to_string(n) + ".xml");
}

// Names of the shapes of a slide part, in order.
std::vector<std::string> ShapeNames(std::string_view xml) {
  std::vector<std::string> names;
  // The search restarts one character after the last match, so it moves on to the next shape. The
  // 6 skips over name=" to the value, and shapes with an empty name are passed over.
  for (size_t p = xml.find("<p:cNvPr id=\""); p != std::string_view::npos; p = xml.find("<p:cNvPr id=\"", p + 1)) {
    size_t n = xml.find("name=\"", p) + 6;
    std::string name(xml.substr(n, xml.find('"', n) - n));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

TEST(PowerPointPackage, FixedPartsSlidesAndIdsInOrder) {
  // Two breaks between three paragraphs give three slides. The ampersand in the title checks
  // escaping in the properties part.
  NativeDocument d = Doc({Para("a", "uno"), Break("b1"), Para("c", "dos"), Break("b2"), Para("e", "tres")},
                         "Ventas & costos");
  auto entries = Export(d);
  // The order is compared as well as the names: content types first, then the fixed parts, then
  // each slide directly followed by its relationships.
  std::vector<std::string> want = {"[Content_Types].xml",
                                   "_rels/.rels",
                                   "docProps/core.xml",
                                   "docProps/app.xml",
                                   "ppt/presentation.xml",
                                   "ppt/_rels/presentation.xml.rels",
                                   "ppt/presProps.xml",
                                   "ppt/viewProps.xml",
                                   "ppt/tableStyles.xml",
                                   "ppt/slideMasters/slideMaster1.xml",
                                   "ppt/slideMasters/_rels/slideMaster1.xml.rels",
                                   "ppt/slideLayouts/slideLayout1.xml",
                                   "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                                   "ppt/theme/theme1.xml",
                                   "ppt/slides/slide1.xml",
                                   "ppt/slides/_rels/slide1.xml.rels",
                                   "ppt/slides/slide2.xml",
                                   "ppt/slides/_rels/slide2.xml.rels",
                                   "ppt/slides/slide3.xml",
                                   "ppt/slides/_rels/slide3.xml.rels"};
  EXPECT_EQ(Names(entries), want);
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_TRUE(e.data.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << e.name;
  }
  std::string pres = Part(entries, "ppt/presentation.xml");
  // Slide ids start at 256, the lowest the format allows. Slide k gets relationship rId(5+k), so
  // slide 3 is rId8 here and must be rId8 in the relationships part too, or the presentation would
  // point at the wrong part.
  EXPECT_NE(pres.find("<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId6\"/><p:sldId id=\"257\" r:id=\"rId7\"/>"
                      "<p:sldId id=\"258\" r:id=\"rId8\"/></p:sldIdLst>"),
            std::string::npos);
  // The size is in EMU, 914400 to the inch: 12192000 by 6858000 is 13.333 by 7.5 inches, or 16:9.
  EXPECT_NE(pres.find("<p:sldSz cx=\"12192000\" cy=\"6858000\" type=\"wide\"/>"), std::string::npos);
  // One default run style for each of the nine text levels. The indent grows by 457200 a level
  // from zero, so level nine has 8 × 457200 = 3657600.
  EXPECT_EQ(Count(pres, "<a:defRPr sz=\"1800\" kern=\"1200\">"), 9);
  EXPECT_NE(pres.find("<a:lvl9pPr marL=\"3657600\""), std::string::npos);
  std::string rels = Part(entries, "ppt/_rels/presentation.xml.rels");
  EXPECT_NE(rels.find("Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "slide\" Target=\"slides/slide3.xml\""),
            std::string::npos);
  EXPECT_EQ(Count(Part(entries, "[Content_Types].xml"), "presentationml.slide+xml"), 3);
  EXPECT_NE(Part(entries, "docProps/app.xml").find("<Slides>3</Slides>"), std::string::npos);
  EXPECT_NE(Part(entries, "docProps/core.xml").find("<dc:title>Ventas &amp; costos</dc:title>"), std::string::npos);
  EXPECT_EQ(Part(entries, "ppt/slides/_rels/slide2.xml.rels").find("image"), std::string::npos);
}

TEST(PowerPointPackage, EveryPartIsWellFormed) {
  // Mixes what can break XML: angle brackets, an ampersand, quotes, and a control character that
  // XML 1.0 forbids even when escaped.
  NativeDocument d = Doc({Heading("h", 1, "Título <raro> & \"citado\""), Para("p", "texto\x01 con control"),
                          Image("i", "img"), Break("b"), Para("q", "fin")});
  AddPNG(d, "img");
  PresentationState s;
  // Backgrounds are keyed by slide number from 1, so this one belongs to the slide after the
  // break.
  s.slideBackgrounds[2] = {"image", "", "", "", std::nullopt, "img", ""};
  TempDir dir;
  std::string files;
  int i = 0;
  for (const auto& e : Export(WithState(d, s))) {
    if (!e.name.ends_with(".xml") && !e.name.ends_with(".rels")) continue;
    // Part names contain slashes, so the parts are saved under running numbers in one flat folder.
    std::string p = dir / (std::to_string(i++) + ".xml");
    WriteFile(p, e.data);
    files += " " + ShellQuote(p);
  }
  // One run over the collected files; the exit status is zero only if they all parse, and the
  // output names the part that didn't.
  auto r = nuvra::testing::Run("xmllint --noout --nonet" + files);
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(PowerPointSlides, SegmentationCases) {
  // Lists how many blocks each slide should hold, so both the number of slides and the cuts
  // between them are checked.
  struct Case {
    std::string name;
    std::vector<Block> blocks;
    std::string autoSplit;
    std::vector<size_t> blocksPerSlide;
  };
  // Page breaks cut without appearing as blocks, so two in a row leave an empty slide, and a
  // leading one an empty first slide. Splitting at headings reacts to level 1 alone: A and x, then
  // B and its level 2 heading C, giving 2 and 2. A heading that already starts a slide, at the
  // beginning or right after a break, adds no empty one.
  std::vector<Case> cases = {
      {"one slide without view", {Heading("h", 1, "T"), Para("p", "x"), Heading("h2", 1, "U")}, "", {3}},
      {"two breaks give an empty slide", {Para("a", "x"), Break("b1"), Break("b2"), Para("c", "y")}, "", {1, 0, 1}},
      {"leading break", {Break("b"), Para("a", "x")}, "", {0, 1}},
      {"heading split", {Heading("h1", 1, "A"), Para("p", "x"), Heading("h2", 1, "B"), Heading("h3", 2, "C")},
       "heading1", {2, 2}},
      {"heading split with breaks", {Para("p", "x"), Break("b"), Heading("h", 1, "A")}, "heading1AndPageBreak", {1, 1}},
      {"none splits only at breaks", {Para("p", "x"), Heading("h", 1, "A")}, "none", {2}},
  };
  for (const auto& c : cases) {
    PresentationState s;
    s.autoSplit = c.autoSplit;
    auto slides = internal::segmentSlides(WithState(Doc(c.blocks), s));
    std::vector<size_t> got;
    for (size_t i = 0; i < slides.size(); ++i) {
      got.push_back(slides[i].blocks.size());
      // The exporter names slide parts by this index, so it must run from 1 without gaps.
      EXPECT_EQ(slides[i].index, static_cast<int64_t>(i + 1));
    }
    EXPECT_EQ(got, c.blocksPerSlide) << c.name;
  }
}

TEST(PowerPointSlides, OverridesExtraBlocksAndBackgrounds) {
  PresentationState s;
  s.blockOverrides["hidden"].hidden = true;
  s.blockOverrides["framed"].frame = BlockFrame{10, 20, 50, std::nullopt, 3, 45};
  // The document below has two slides, so the extra blocks for slides 0 and 3 have nowhere to go
  // and are dropped; the one for slide 2 is added after that slide's own blocks.
  s.extraBlocks.push_back({"x0", 0, Para("x0", "cero"), std::nullopt});
  s.extraBlocks.push_back({"x2", 2, Para("x2", "dos"), BlockFrame{0, 0, 10, 10}});
  s.extraBlocks.push_back({"x3", 3, Para("x3", "tres"), std::nullopt});
  // An inherited background falls back to the theme's, and the black given beside it is ignored.
  s.slideBackgrounds[1] = {"inherit", "#000000"};
  s.slideBackgrounds[2] = {"color", "#abc"};
  workdoc::PresentationTheme theme = workdoc::PresetThemes()[1];
  s.theme = theme;
  NativeDocument d = WithState(Doc({Para("hidden", "oculto"), Para("framed", "aquí"), Break("b"), Para("p", "x")}), s);
  auto slides = internal::segmentSlides(d);
  ASSERT_EQ(slides.size(), 2u);
  // The hidden block is removed during segmentation, so the framed one is left alone on the first
  // slide.
  ASSERT_EQ(slides[0].blocks.size(), 1u);
  EXPECT_EQ(slides[0].blocks[0].block.id, "framed");
  ASSERT_EQ(slides[1].blocks.size(), 2u);
  EXPECT_EQ(slides[1].blocks[1].block.id, "x2");
  EXPECT_EQ(slides[0].background, theme.background);
  EXPECT_EQ(slides[1].background.color, "#abc");

  std::string xml = Slide(d, 1);
  EXPECT_EQ(xml.find("oculto"), std::string::npos);
  EXPECT_NE(xml.find("<p:cNvPr id=\"2\" name=\"Block\"/>"), std::string::npos);
  // Frames are percentages of the slide: 10% of 12192000 is 1219200 and 20% of 6858000 is 1371600.
  // Without a height the frame reaches the bottom edge, 6858000 - 1371600 = 5486400.
  EXPECT_NE(xml.find("<a:off x=\"1219200\" y=\"1371600\"/><a:ext cx=\"6096000\" cy=\"5486400\"/>"), std::string::npos);
  EXPECT_NE(xml.find("sz=\"1600\""), std::string::npos);
  // A three-digit colour is widened by doubling each digit and written in capitals.
  EXPECT_NE(Slide(d, 2).find("<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"AABBCC\"/>"), std::string::npos);
}

TEST(PowerPointSlides, FrameArithmeticTruncatesAfterScaling) {
  struct Case {
    BlockFrame frame;
    std::string want;
  };
  // Fractions are cut off, not rounded: 0.001% of 6858000 is 68.58 and gives 68. The product for
  // 33.3% is 4059936 on paper but comes out just below it in binary floating point, so 4059935 is
  // expected; changing the order of the arithmetic may shift it. A size of zero, whether given as
  // such or left over by a frame that starts at the bottom edge, becomes 1.
  std::vector<Case> cases = {
      {{10, 20, 50, std::nullopt}, "<a:off x=\"1219200\" y=\"1371600\"/><a:ext cx=\"6096000\" cy=\"5486400\"/>"},
      {{33.3, 12.5, 0, 0.001}, "<a:off x=\"4059935\" y=\"857250\"/><a:ext cx=\"1\" cy=\"68\"/>"},
      {{0, 100, 100, std::nullopt}, "<a:off x=\"0\" y=\"6858000\"/><a:ext cx=\"12192000\" cy=\"1\"/>"},
      {{7.77, 0, 29, 29}, "<a:off x=\"947318\" y=\"0\"/><a:ext cx=\"3535680\" cy=\"1988820\"/>"},
  };
  for (const auto& c : cases) {
    PresentationState s;
    s.blockOverrides["p"].frame = c.frame;
    std::string xml = Slide(WithState(Doc({Para("p", "x")}), s), 1);
    EXPECT_NE(xml.find(c.want), std::string::npos) << c.want << "\n" << xml;
  }
}

// Frames and pixel sizes may be any number; what is written stays within
// the format's ranges, as the Word writer keeps its pictures.
TEST(PowerPointSlides, MeasuresStayWithinTheFormatsRanges) {
  // Scaling this to the slide overflows a double to infinity, and converting such a value to an
  // integer without limiting it first is undefined behaviour in C++.
  constexpr double kHuge = 1e308;
  struct Case {
    std::string name;
    std::optional<BlockFrame> frame;  // on the picture; none: the media box
    // The largest pixel count overflows 64 bits once multiplied by the 9525 EMU of a pixel, so the
    // limit has to apply before or instead of that product.
    int64_t width = 0, height = 0;    // the picture's pixels
  } cases[] = {
      {"a huge framed picture", BlockFrame{0, 0, kHuge, kHuge}},
      {"a framed picture far off the slide", BlockFrame{-kHuge, kHuge, 10, std::nullopt}},
      {"a framed picture above the slide, no height", BlockFrame{0, -kHuge, 10, std::nullopt}},
      {"a picture of the most pixels", std::nullopt, INT64_MAX, INT64_MAX},
  };
  // Matches an offset or an extent. Group 1 tells which of the two it is, and groups 2 and 4 hold
  // the numbers.
  const std::regex measure(R"re(<a:(off x|ext cx)="(-?\d+)" (y|cy)="(-?\d+)"/>)re");
  for (const auto& c : cases) {
    NativeDocument d = Doc({Image("i", "img", c.width, c.height)});
    AddPNG(d, "img");
    PresentationState s;
    if (c.frame) s.blockOverrides["i"].frame = *c.frame;
    std::string slide = Slide(WithState(d, s), 1);
    // The shapes, after the tree's own group properties.
    std::string xml = slide.substr(slide.find("</p:grpSpPr>"));
    int seen = 0;
    for (auto m = std::sregex_iterator(xml.begin(), xml.end(), measure); m != std::sregex_iterator(); ++m, ++seen) {
      bool extent = (*m)[1] == "ext cx";
      // Extents must be at least 1, while offsets may be negative, since a picture can start left
      // of or above the slide. A number too large for 64 bits makes stoll throw, which fails the
      // test as well.
      for (int i : {2, 4}) {
        int64_t v = std::stoll((*m)[i]);
        EXPECT_LE(v, office::kMaxEMU) << c.name << ": " << m->str();
        EXPECT_GE(v, extent ? 1 : office::kMinOffsetEMU) << c.name << ": " << m->str();
      }
    }
    // One picture writes one offset and one extent. The count keeps the test from passing when the
    // pattern matches nothing.
    EXPECT_EQ(seen, 2) << c.name << "\n" << xml;
  }
}

TEST(PowerPointSlides, FixedBoxesByContent) {
  // The first slide has a title, a subtitle, text and a second level 1 heading. That later heading
  // doesn't become another title but joins the content.
  NativeDocument d = Doc({Heading("t", 1, "Título"), Heading("s", 2, "Sub"), Para("p", "uno"), Heading("h", 1, "otro"),
                          Break("b"), Para("q", "texto"), Image("i", "img", 640, 480, "Gráfica"), Break("b2"),
                          Image("j", "img")});
  AddPNG(d, "img");
  auto entries = Export(d);
  std::string s1 = Part(entries, "ppt/slides/slide1.xml");
  EXPECT_EQ(ShapeNames(s1), (std::vector<std::string>{"Title", "Subtitle", "Content"}));
  EXPECT_NE(s1.find("<a:off x=\"820000\" y=\"2140000\"/><a:ext cx=\"10000000\" cy=\"3720000\"/>"), std::string::npos);
  // Sizes are in hundredths of a point: the title is 36 pt, while the later heading gets the 16.5
  // pt of body text.
  EXPECT_NE(s1.find("<a:rPr lang=\"es-MX\" sz=\"3600\"/><a:t>Título</a:t>"), std::string::npos);
  EXPECT_NE(s1.find("<a:rPr lang=\"es-MX\" sz=\"1650\"/><a:t>otro</a:t>"), std::string::npos);

  std::string s2 = Part(entries, "ppt/slides/slide2.xml");
  EXPECT_EQ(ShapeNames(s2), (std::vector<std::string>{"Content", "Gráfica"}));
  // The content box shrinks from 10000000 to 4860000 when the slide also has a picture, which is
  // placed beside it from x = 6100000.
  EXPECT_NE(s2.find("<a:ext cx=\"4860000\" cy=\"3720000\"/>"), std::string::npos);
  // Pixels convert at 9525 EMU each: 640 gives 6096000 and 480 gives 4572000.
  EXPECT_NE(s2.find("<a:off x=\"6100000\" y=\"2140000\"/><a:ext cx=\"6096000\" cy=\"4572000\"/>"), std::string::npos);
  EXPECT_NE(s2.find("<p:cNvPr id=\"3\" name=\"Gráfica\"/>"), std::string::npos);

  std::string s3 = Part(entries, "ppt/slides/slide3.xml");
  // A picture alone on its slide, with no pixel size, gets a larger box and fills it.
  EXPECT_NE(s3.find("<a:off x=\"1220000\" y=\"1500000\"/><a:ext cx=\"9750000\" cy=\"4300000\"/>"), std::string::npos);
}

TEST(PowerPointSlides, EmptySlideListsTablesAndRuns) {
  // The line feed checks that one list item becomes two paragraphs, of which only the first
  // carries the bullet.
  Block list = Text("l", "listItem", "Uno\nDos");
  Block table;
  table.id = "t";
  table.type = "table";
  auto cell = [](std::string id, std::string text) {
    workdoc::TableCell c;
    c.blocks.push_back(Para(std::move(id), std::move(text)));
    return c;
  };
  table.rows.push_back({{cell("c1", "Año"), cell("c2", "2024")}});
  table.rows.push_back({{cell("c3", "Mes"), cell("c4", "")}});
  Block styled = Para("s", "");
  workdoc::Mark bold{"bold", {}}, italic{"italic", {}}, under{"underline", {}};
  // The spaces and small letters around the colour have to be cleaned up to 1E90FF, and the
  // ampersand in the font name has to be escaped.
  workdoc::Mark color{"textStyle", {{"color", " #1e90ff "}, {"fontFamily", "Georgia & Co"}}};
  workdoc::Mark badColor{"textStyle", {{"color", "zzzzzz"}}};
  // The last run carries two text styles. Its expected output has neither colour nor font, so the
  // later mark replaces the earlier one whole, and its own unusable colour is then dropped.
  styled.content = {{"negrita", {bold, italic, under}, {}}, {"azul", {color}, {}}, {"nada", {color, badColor}, {}}};
  // The break in front makes slide 1 empty and puts the content on slide 2.
  NativeDocument d = Doc({Break("b"), list, styled, table});
  auto entries = Export(d);
  std::string empty = Part(entries, "ppt/slides/slide1.xml");
  // A slide without blocks still gets one shape, holding a run with no text.
  EXPECT_EQ(ShapeNames(empty), std::vector<std::string>{"Empty"});
  EXPECT_NE(empty.find("<a:off x=\"1220000\" y=\"2500000\"/><a:ext cx=\"9750000\" cy=\"1000000\"/>"), std::string::npos);
  EXPECT_NE(empty.find("<a:p><a:r><a:rPr lang=\"es-MX\" sz=\"1600\"/><a:t></a:t></a:r></a:p>"), std::string::npos);

  std::string s = Part(entries, "ppt/slides/slide2.xml");
  EXPECT_NE(s.find("<a:p><a:pPr marL=\"342900\" indent=\"-228600\"><a:buChar char=\"\u2022\"/></a:pPr>"
                   "<a:r><a:rPr lang=\"es-MX\" sz=\"1650\"/><a:t>Uno</a:t></a:r></a:p>"
                   "<a:p><a:r><a:rPr lang=\"es-MX\" sz=\"1650\"/><a:t>Dos</a:t></a:r></a:p>"),
            std::string::npos);
  EXPECT_NE(s.find("<a:rPr lang=\"es-MX\" sz=\"1650\" b=\"1\" i=\"1\" u=\"sng\"/><a:t>negrita</a:t>"), std::string::npos);
  EXPECT_NE(s.find("<a:rPr lang=\"es-MX\" sz=\"1650\"><a:solidFill><a:srgbClr val=\"1E90FF\"/></a:solidFill>"
                   "<a:latin typeface=\"Georgia &amp; Co\"/></a:rPr><a:t>azul</a:t>"),
            std::string::npos);
  EXPECT_NE(s.find("<a:rPr lang=\"es-MX\" sz=\"1650\"/><a:t>nada</a:t>"), std::string::npos);
  EXPECT_NE(s.find("<p:cNvPr id=\"3\" name=\"Table\"/>"), std::string::npos);
  // Tables are written as plain text, one paragraph a row, with cells joined by four spaces. The
  // empty last cell therefore leaves its separator at the end of the line.
  EXPECT_NE(s.find("<a:p><a:r><a:rPr lang=\"es-MX\" sz=\"1300\"/><a:t>Año    2024</a:t></a:r></a:p>"
                   "<a:p><a:r><a:rPr lang=\"es-MX\" sz=\"1300\"/><a:t>Mes    </a:t></a:r></a:p>"),
            std::string::npos);
}

TEST(PowerPointSlides, FramedComponentsAndEmptyTables) {
  Block withFallback;
  withFallback.id = "c1";
  withFallback.type = "component";
  withFallback.componentId = "stat-highlight";
  withFallback.version = 1;
  withFallback.fallbackAssetId = "img";
  // Copied while the fallback picture is still set and then cleared, so the two components differ
  // just in id and fallback.
  Block without = withFallback;
  without.id = "c2";
  without.fallbackAssetId.clear();
  Block noRows;
  noRows.id = "t";
  noRows.type = "table";
  PresentationState s;
  s.blockOverrides["c2"].frame = BlockFrame{0, 0, 10};
  s.blockOverrides["c1"].frame = BlockFrame{50, 50, 10, 10};
  // An extra block can bring its own frame, unlike the document's blocks, which get theirs from
  // the overrides.
  s.extraBlocks.push_back({"t", 1, noRows, BlockFrame{1, 1, 5}});
  NativeDocument d = Doc({without, withFallback, Para("p", "x")});
  AddPNG(d, "img");
  std::string xml = Slide(WithState(d, s), 1);
  EXPECT_NE(xml.find("<p:cNvPr id=\"2\" name=\"stat-highlight\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<p:cNvPr id=\"3\" name=\"Block\"/>"), std::string::npos);
  // A block without text must still write one empty paragraph, because a text body with none is
  // invalid.
  EXPECT_NE(xml.find("<a:lstStyle/><a:p/></p:txBody>"), std::string::npos);
  // The unframed paragraph goes into the content box, which is numbered after the framed shapes.
  EXPECT_NE(xml.find("<p:cNvPr id=\"4\" name=\"Content\"/>"), std::string::npos);
}

TEST(PowerPointSlides, BackgroundRules) {
  // Pairs a background with the fragment it should produce; an unusable one must leave out the
  // whole element rather than write a broken one.
  struct Case {
    workdoc::SlideBackground bg;
    std::string want;  // empty: no background element
  };
  // Angles are written in 60000ths of a degree after being brought into one full turn: -90 becomes
  // 270, or 16200000, and 450.5 becomes 90.5, or 5430000. Without an angle, 135 degrees is used,
  // or 8100000. A gradient lacking one of its colours, an image whose asset doesn't exist and an
  // unknown kind give no background.
  std::vector<Case> cases = {
      {{"color", "#abc"}, "<a:srgbClr val=\"AABBCC\"/>"},
      {{"color", " 0f172a "}, "<a:srgbClr val=\"0F172A\"/>"},
      {{"color", "#ggg"}, ""},
      {{"color", "rgb(1,2,3)"}, ""},
      {{"gradient", "", "#000", "#fff", 90.0}, "<a:lin ang=\"5400000\" scaled=\"0\"/>"},
      {{"gradient", "", "#000", "#fff", std::nullopt}, "<a:lin ang=\"8100000\" scaled=\"0\"/>"},
      {{"gradient", "", "#000", "#fff", -90.0}, "<a:lin ang=\"16200000\" scaled=\"0\"/>"},
      {{"gradient", "", "#000", "#fff", 450.5}, "<a:lin ang=\"5430000\" scaled=\"0\"/>"},
      {{"gradient", "", "#000", "", 90.0}, ""},
      {{"image", "", "", "", std::nullopt, "missing"}, ""},
      {{"image", "", "", "", std::nullopt, "img"}, "<a:blipFill><a:blip r:embed=\"rId2\"/>"},
      {{"pattern", "#000"}, ""},
  };
  for (const auto& c : cases) {
    PresentationState s;
    s.theme = workdoc::PresetThemes()[0];
    // Set on the theme rather than on the slide, so this also checks that a slide with no
    // background of its own takes the theme's.
    s.theme->background = c.bg;
    NativeDocument d = Doc({Para("p", "x")});
    AddPNG(d, "img");
    std::string xml = Slide(WithState(d, s), 1);
    if (c.want.empty()) EXPECT_EQ(xml.find("<p:bg>"), std::string::npos) << c.bg.kind << " " << c.bg.color;
    else EXPECT_NE(xml.find(c.want), std::string::npos) << c.want;
  }
}

TEST(PowerPointSlides, PicturesNumberedAcrossSlidesWithIdsPerSlide) {
  NativeDocument d = Doc({Image("i1", "a"), Break("b"), Image("i2", "b"), Image("i3", "missing-bytes")});
  AddPNG(d, "a");
  d.assets["b"] = workdoc::Asset{"image/gif", "embedded", base64::Encode("GIF89a\x01\x00\x01\x00"), "", "", "", ""};
  // This text can't be decoded, so its block must leave no trace: no shape, no relationship and no
  // gap in the numbering.
  d.assets["missing-bytes"] = workdoc::Asset{"image/png", "embedded", "***not base64***", "", "", "", ""};
  PresentationState s;
  // Reuses the picture already shown on slide 1. It is stored a second time as image2, since
  // pictures are not shared between slides.
  s.slideBackgrounds[2] = {"image", "", "", "", std::nullopt, "a"};
  auto entries = Export(WithState(d, s));
  auto names = Names(entries);
  // The last seven entries are the two slides, their relationships and the three pictures, each
  // picture following the slide that uses it.
  std::vector<std::string> tail(names.end() - 7, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels",
                                            "ppt/media/image1.png", "ppt/slides/slide2.xml",
                                            "ppt/slides/_rels/slide2.xml.rels", "ppt/media/image2.png",
                                            "ppt/media/image3.gif"}));
  EXPECT_NE(Part(entries, "ppt/slides/_rels/slide1.xml.rels")
                .find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                      "Target=\"../media/image1.png\""),
            std::string::npos);
  // File numbers go on across slides but relationship ids start over: rId2 means image1 on slide 1
  // and image2 here. The background is numbered before the slide's blocks, so the GIF gets rId3.
  std::string rels2 = Part(entries, "ppt/slides/_rels/slide2.xml.rels");
  EXPECT_NE(rels2.find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                       "Target=\"../media/image2.png\""),
            std::string::npos);
  EXPECT_NE(rels2.find("Id=\"rId3\""), std::string::npos);
  std::string s2 = Part(entries, "ppt/slides/slide2.xml");
  EXPECT_NE(s2.find("<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/>"), std::string::npos);
  // The background used a relationship id but no shape id, so the first picture on the slide is
  // still shape 2.
  EXPECT_NE(s2.find("<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"foto\"/>"), std::string::npos);
  EXPECT_NE(s2.find("<a:blip r:embed=\"rId3\"/>"), std::string::npos);
  EXPECT_EQ(Count(s2, "<p:pic>"), 1);
  // The stored file is the decoded picture, byte for byte, not its base64 text or a re-encoded
  // copy.
  EXPECT_EQ(Part(entries, "ppt/media/image1.png"), MakePNG(4, 3));
}

TEST(PowerPointSlides, FilePicturesOnlyWhenTheyAreRealPictures) {
  TempDir dir;
  // The first four are real pictures under varied names: a capital extension, WebP, no extension,
  // and an extension with a space in it.
  WriteFile(dir / "shot.PNG", MakePNG(2, 2));
  WriteFile(dir / "anim.webp", MakeWebP(2, 2));
  WriteFile(dir / "noext", MakePNG(2, 2));
  WriteFile(dir / "odd.p ng", MakePNG(2, 2));
  // Plain text under a picture's name. The decision must rest on the content, so none of this may
  // end up in the package.
  WriteFile(dir / "secret.png", "password=hunter2\n");
  std::filesystem::create_directory(dir / "folder.png");
  NativeDocument d = Doc({Para("p", "x")});
  std::vector<std::string> files = {"shot.PNG", "anim.webp", "noext", "odd.p ng", "secret.png", "folder.png",
                                    "absent.png"};
  PresentationState s;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string id = "f" + std::to_string(i);
    // Declared as JPEG whatever the file holds, to show that the content type in the package comes
    // from the bytes and not from this field.
    d.assets[id] = workdoc::Asset{"image/jpeg", "file", "", dir / files[i], "", "", ""};
    d.blocks.push_back(Image("i" + std::to_string(i), id));
    s.blockOverrides["i" + std::to_string(i)].frame = BlockFrame{1, 1, 1, 1};
  }
  d.assets["e"] = workdoc::Asset{"image/webp", "embedded", base64::Encode(MakeWebP(2, 2)), "", "", "", ""};
  d.blocks.push_back(Image("ie", "e"));
  s.blockOverrides["ie"].frame = BlockFrame{1, 1, 1, 1};
  auto entries = Export(WithState(d, s));
  std::vector<std::string> media;
  for (const auto& e : entries)
    if (e.name.starts_with("ppt/media/")) media.push_back(e.name);
  // The text file, the folder and the absent file are skipped without using up a number. The file
  // with no extension is named .jpg although it holds a PNG.
  EXPECT_EQ(media, (std::vector<std::string>{"ppt/media/image1.PNG", "ppt/media/image2.webp", "ppt/media/image3.jpg",
                                             "ppt/media/image4.png", "ppt/media/image5.png"}));
  std::string types = Part(entries, "[Content_Types].xml");
  // An override is needed where the extension doesn't tell the true type: .jpg holding a PNG, and
  // .png holding a WebP. WebP gets one under its own extension too.
  EXPECT_NE(types.find("<Override PartName=\"/ppt/media/image2.webp\" ContentType=\"image/webp\"/>"),
            std::string::npos);
  EXPECT_NE(types.find("<Override PartName=\"/ppt/media/image3.jpg\" ContentType=\"image/png\"/>"), std::string::npos);
  EXPECT_NE(types.find("<Override PartName=\"/ppt/media/image5.png\" ContentType=\"image/webp\"/>"), std::string::npos);
  // These two hold PNG data under a PNG extension, in either letter case, so the list doesn't name
  // them one by one.
  EXPECT_EQ(types.find("image1.PNG"), std::string::npos);
  EXPECT_EQ(types.find("image4.png"), std::string::npos);
  for (const auto& e : entries) EXPECT_EQ(e.data.find("hunter2"), std::string::npos) << e.name;
}

TEST(PowerPointFile, WritesOnlyAfterSuccessWithTheUsualMode) {
  TempDir dir;
  std::string target = dir / "sub/deeper/deck.pptx";
  // Under this umask a file's 0666 becomes 0644 and a folder's 0755 stays as it is. The old value
  // is restored before the first ASSERT, so a failure can't leave it changed for other tests.
  mode_t old = umask(022);
  auto st = Exporter{}.ExportPresentation(target, Doc({Para("p", "x")}));
  umask(old);
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  struct stat info{};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((dir / "sub/deeper").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // Zip files begin with these two letters.
  EXPECT_TRUE(ReadFile(target).starts_with("PK"));

  std::string existing = dir / "keep.pptx";
  WriteFile(existing, "previous content");
  // With no blocks the document fails validation before any output starts, so both the existing
  // file and the sink must stay as they were.
  NativeDocument broken = Doc({});
  auto failed = Exporter{}.ExportPresentation(existing, broken);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "document must contain at least one block");
  EXPECT_EQ(ReadFile(existing), "previous content");

  StringSink sink;
  EXPECT_FALSE(Exporter{}.ExportPresentationToWriter(sink, broken).has_value());
  EXPECT_TRUE(sink.data.empty());

  // A regular file stands where the folder should be, so making the folder fails.
  WriteFile(dir / "file", "x");
  auto noDir = Exporter{}.ExportPresentation(dir / "file/deck.pptx", Doc({Para("p", "x")}));
  ASSERT_FALSE(noDir.has_value());
  EXPECT_TRUE(noDir.error().Message().starts_with("create output directory: ")) << noDir.error().Message();
  // The target is an existing folder. The package is built and written to a temporary file, and
  // the failure comes at the rename, since a file can't replace a folder.
  auto isDir = Exporter{}.ExportPresentation(dir / "sub", Doc({Para("p", "x")}));
  ASSERT_FALSE(isDir.has_value());
  EXPECT_TRUE(isDir.error().Message().starts_with("create pptx: replace file: rename ")) << isDir.error().Message();
}

// Has a separate program open the deck, which catches packages that match the expected fragments
// but can't be loaded. Slides 2 and 3 add a gradient and a picture background.
TEST(PowerPointFile, LibreOfficeRendersEverySlide) {
  TempDir dir;
  NativeDocument d = Doc({Heading("t", 1, "Primera diapositiva"), Para("p", "Texto del cuerpo"),
                          Image("i", "img", 64, 48), Break("b"), Heading("t2", 1, "Segunda diapositiva"), Break("b2"),
                          Para("q", "Tercera diapositiva")});
  AddPNG(d, "img", 64, 48);
  PresentationState s;
  s.slideBackgrounds[2] = {"gradient", "", "#0f172a", "#1e90ff", -45.0};
  s.slideBackgrounds[3] = {"image", "", "", "", std::nullopt, "img"};
  ASSERT_TRUE(Exporter{}.ExportPresentation(dir / "deck.pptx", WithState(d, s)).has_value());
  // A profile inside the temporary folder keeps the run apart from the user's settings and from an
  // instance that is already open.
  std::string profile = "file://" + (dir / "lo-profile");
  // The time limit, 240 seconds, turns a hanging conversion into a failed test.
  auto r = nuvra::testing::Run("timeout 240 soffice --headless --norestore -env:UserInstallation=" +
                              ShellQuote(profile) + " --convert-to pdf --outdir " + ShellQuote(dir.path()) +
                              " " + ShellQuote(dir / "deck.pptx"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto info = nuvra::testing::Run("pdfinfo " + ShellQuote(dir / "deck.pdf"));
  // The PDF has one page a slide, so three pages mean that no slide was lost or spilled over.
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages:\\s+3\\n"))) << info.output << r.output;
  // The dash sends the text to standard output, where Run picks it up.
  auto text = nuvra::testing::Run("pdftotext " + ShellQuote(dir / "deck.pdf") + " -");
  for (const char* want : {"Primera diapositiva", "Texto del cuerpo", "Segunda diapositiva", "Tercera diapositiva"})
    EXPECT_NE(text.output.find(want), std::string::npos) << want << "\n" << text.output;
}

}  // namespace
}  // namespace nuvra::pptx
