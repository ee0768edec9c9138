/*
 * Pins down the document model's outward behaviour: the exact JSON text, the sharing of mark
 * lists, the text helpers, the migration and the validation messages. Most tests build a small
 * document by hand, through Doc, B and Table or through the decoder, pass it to one public
 * function and compare the result literally. Because JSON text, repaired ids and error messages
 * are compared to the letter, a change in field order, default values or wording shows up here.
 * Each test builds its own data, so they can run in any order.
 */
#include "nuvra-shared/workdoc/document.h"

#include <gtest/gtest.h>

#include <limits>

namespace nuvra::workdoc {
namespace {

// Dereferences the parse result unchecked, so the literal must be a valid RFC 3339 time.
TimePoint At(const char* rfc3339) { return *ParseRFC3339(rfc3339); }

// The expected text fixes three things at once: the title is trimmed, the 750 ms of the clock are
// dropped from both times, and empty fields vanish except those declared without kOmitEmpty, which
// is why the block still shows "attrs":{}.
TEST(NewNativeDocument, ExactJSON) {
  FakeClock clock(At("2026-03-01T09:30:00.750Z"));
  auto doc = NewNativeDocument("  Informe  ", clock);
  EXPECT_EQ(*EncodeNativeDocument(doc),
            R"({"schemaVersion":2,"kind":"document","metadata":{"title":"Informe","createdAt":"2026-03-01T09:30:00Z",)"
            R"("updatedAt":"2026-03-01T09:30:00Z"},"layout":{"pageSize":"letter","orientation":"portrait",)"
            R"("marginPreset":"normal","columns":1,"pageNumberStart":1,"pageNumberFormat":"decimal"},)"
            R"("blocks":[{"id":"b1","type":"paragraph","attrs":{}}]})");
  EXPECT_TRUE(doc.Validate().has_value());
  // A title of nothing but white space counts as blank and gets the default one.
  EXPECT_EQ(NewNativeDocument(" \t ", clock).metadata.title, "Documento sin titulo");
}

// The input is already in the encoder's own form, so that decoding and encoding must give back the
// same bytes: keys in the order of JsonFields, map keys sorted, < and & escaped, 0.000001 without
// an exponent. The integer 9007199254740993 is 2^53 + 1, which a double cannot hold, so it shows
// that free-form values keep their integers exact.
TEST(NativeDocumentJSON, RoundTripsEveryRecord) {
  const char* text =
      R"({"schemaVersion":2,"kind":"presentation","metadata":{"title":"a \u003c b \u0026 c"},)"
      R"("layout":{"pageSize":"a4","orientation":"landscape","marginPreset":"wide","margins":{"top":72,"right":54.5,"bottom":72,"left":0.000001},"headerText":"H"},)"
      R"("blocks":[{"id":"h","type":"heading","level":2,"content":[{"text":"T","marks":[{"type":"link","attrs":{"href":"https://x"}},{"type":"bold"}]},)"
      R"({"image":{"objectId":"o","assetId":"a1","width":10,"position":{"x":1,"y":2},"caption":{"label":"Figura","number":3}}}],)"
      R"("attrs":{"textAlign":"center","indent":2,"spacingAfter":6.5,"keepWithNext":true,"columnWidths":[1,null,3]}},)"
      R"({"id":"t","type":"table","rows":[{"cells":[{"blocks":[{"id":"c","type":"paragraph","attrs":{}}],"colSpan":2}],"allowBreakAcrossPages":false,"repeatHeader":true}],"attrs":{}},)"
      R"({"id":"k","type":"component","attrs":{},"componentId":"chart","version":1,"props":{"a":{"n":12345678901234567},"z":[1,2]}}],)"
      R"("assets":{"a1":{"mime":"image/png","storage":"embedded","data":"iVBOR"}},)"
      R"("extensions":{"presentation":{"big":9007199254740993,"theme":"clean-light"}}})";
  auto doc = DecodeNativeDocument(text);
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  EXPECT_EQ(*EncodeNativeDocument(*doc), text);
  // A set false differs from an unset value: the optional is written because it is present,
  // whereas a plain bool with kOmitEmpty would be dropped.
  ASSERT_EQ(doc->blocks[1].rows[0].allowBreakAcrossPages, std::optional<bool>(false));
  EXPECT_FALSE(doc->blocks[0].attrs->columnWidths[1].has_value());
}

// Runs that share one list of marks: a change to one run's marks leaves the
// others as they were, and the JSON is the plain list's either way.
TEST(Marks, SharedUntilOneChanges) {
  TextRun a{.text = "a", .marks = {{.type = "bold"}, {.type = "textStyle", .attrs = {{"color", "#C0392B"}}}}};
  TextRun b = a;
  ASSERT_TRUE(b.marks.SharesWith(a.marks));
  // The list has two owners here, so edit() inside push_back first gives b a copy of its own; the
  // edit on the next line finds a single owner and changes that copy in place. The colour in a's
  // list therefore stays #C0392B.
  b.marks.push_back({.type = "italic"});
  b.marks.edit()[1].attrs["color"] = "#000000";
  EXPECT_FALSE(b.marks.SharesWith(a.marks));
  EXPECT_EQ(*json::Marshal(a), R"({"text":"a","marks":[{"type":"bold"},{"type":"textStyle","attrs":{"color":"#C0392B"}}]})");
  EXPECT_EQ(*json::Marshal(b), R"({"text":"a","marks":[{"type":"bold"},{"type":"textStyle","attrs":{"color":"#000000"}},)"
                               R"({"type":"italic"}]})");
  // Neither an empty mark list nor an unset image leaves a key behind.
  EXPECT_EQ(*json::Marshal(TextRun{.text = "c"}), R"({"text":"c"})");
  auto back = json::Unmarshal<TextRun>(*json::Marshal(b));
  ASSERT_TRUE(back.has_value());
  // The decoded run holds a separate list, so equality here rests on comparing the marks, not the
  // pointers.
  EXPECT_EQ(*back, b);
}

TEST(TextHelpers, NormalizeAndParagraphs) {
  EXPECT_EQ(NormalizeContent("  a\r\nb\rc \n"), "a\nb\nc");
  // Empty text is still one line, an empty one; likewise a final line end in "a\n" opens a second,
  // empty line.
  EXPECT_EQ(Paragraphs(""), std::vector<std::string>{""});
  EXPECT_EQ(Paragraphs("uno\r\ndos\rtres"), (std::vector<std::string>{"uno", "dos", "tres"}));
  EXPECT_EQ(Paragraphs("a\n"), (std::vector<std::string>{"a", ""}));
}

// The cases cover forbidden characters, use of the first line only, the fallback name, and the
// limit of 48. Trimming follows the cut: 45 letters plus " .. b" is cut after the dots, and the
// dots and space then go, leaving 45. The limit counts characters, not bytes: "ñandú " is 6
// characters but 8 bytes, and 42 more letters still fit.
TEST(TextHelpers, SuggestedFilename) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Plan: ventas/2026? final", "Plan ventas 2026 final"},
      {"Resumen del año.\nSegunda línea", "Resumen del año"},
      {"", "Documento"},
      {"...", "Documento"},
      {"<>:*?", "Documento"},
      {std::string(60, 'x'), std::string(48, 'x')},
      {std::string(45, 'a') + " .. b", std::string(45, 'a')},
      {"ñandú " + std::string(50, 'z'), "ñandú " + std::string(42, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(SuggestedFilename(c.in), c.want) << c.in;
}

// Sets just enough for Validate to get as far as the blocks; the layout stays at its defaults,
// which Validate does not look at.
NativeDocument Doc(std::vector<Block> blocks) {
  NativeDocument d;
  d.schemaVersion = 2;
  d.kind = "document";
  d.metadata.title = "T";
  d.blocks = std::move(blocks);
  return d;
}
Block B(std::string id, std::string type = "paragraph") {
  Block b;
  b.id = std::move(id);
  b.type = std::move(type);
  return b;
}
// One row with one cell. An empty cellBlocks gives a cell without blocks, which the validation
// test uses as a broken table.
Block Table(std::string id, std::vector<Block> cellBlocks) {
  Block t = B(std::move(id), "table");
  TableRow row;
  TableCell cell;
  cell.blocks = std::move(cellBlocks);
  row.cells.push_back(std::move(cell));
  t.rows.push_back(std::move(row));
  return t;
}

// Ids are handed out in document order, a table before its cells. The blank third block is first
// named b1 from the counter, finds that taken, and passes b1-2 to end as b1-3. The blank image
// then takes b2, and the blank block in the cell takes b3, as the counter runs on into tables.
TEST(Migrate, RepairsIds) {
  auto img = B("", "image");
  img.image = ImageBlock{};
  img.image->objectId = "keep";
  auto doc = Doc({B("b1"), B("b1"), B(""), B("b1"), B("  sp  "), img, Table("b1", {B("b1"), B("")})});
  doc.schemaVersion = 1;
  auto m = MigrateNativeDocument(doc);
  ASSERT_TRUE(m.has_value());
  std::vector<std::string> ids;
  for (auto& b : m->blocks) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b1-2", "b1-3", "b1-4", "sp", "b2", "b1-5"}));
  // A changed block id replaces even an object id that was set, here "keep".
  EXPECT_EQ(m->blocks[5].image->objectId, "b2-object");
  EXPECT_EQ(m->blocks[6].rows[0].cells[0].blocks[0].id, "b1-6");
  EXPECT_EQ(m->blocks[6].rows[0].cells[0].blocks[1].id, "b3");
  EXPECT_EQ(m->schemaVersion, 2);
  // The migration worked on its own copy, so doc still has its original blocks; only the version
  // decides this failure.
  doc.schemaVersion = 3;
  EXPECT_EQ(MigrateNativeDocument(doc).error().Message(), "unsupported schemaVersion: 3");
}

// The width is clamped to the largest int64_t instead of overflowing. The negative height is not
// above zero, so the pixel height of 7 stays.
TEST(Migrate, HugeImageSizesSaturate) {
  auto block = B("i", "image");
  block.image = ImageBlock{};
  block.image->size = ImageSize{1e300, -1e300, true, 0, 0};
  block.image->height = 7;
  auto m = MigrateNativeDocument(Doc({block}));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->blocks[0].image->width, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(m->blocks[0].image->height, 7);
}

// Three starting points: an inline image with pixel sizes only, one behind the text with a pixel
// position, and one in front that already has a size in points. Pixels become points at 72/96, so
// 96 by 48 gives 72 by 36.
TEST(Migrate, NormalizesImages) {
  auto block = B("p");
  TextRun run;
  run.image = ImageBlock{};
  run.image->width = 96;
  run.image->height = 48;
  run.image->alt = "gato";
  block.content = {TextRun{"x", {}, {}}, run};
  auto behind = B("i", "image");
  behind.image = ImageBlock{};
  behind.image->wrap = "behind";
  behind.image->position = {96, 48};
  auto front = B("f", "image");
  front.image = ImageBlock{};
  front.image->wrap = "in-front";
  front.image->float_ = "right";
  front.image->size = ImageSize{10, 10.4, true, 0, 0};
  auto m = MigrateNativeDocument(Doc({block, behind, front}));
  ASSERT_TRUE(m.has_value());
  const auto& in = *m->blocks[0].content[1].image;
  // The number in the object id counts runs from 1, and plain text runs count too, so the image at
  // index 1 gets 2.
  EXPECT_EQ(in.objectId, "p-inline-2-object");
  EXPECT_EQ(*in.size, (ImageSize{72, 36, true, 96, 48}));
  EXPECT_EQ(in.placement->kind, "inline");
  EXPECT_EQ(in.wrap, "inline");
  EXPECT_EQ(in.accessibility->alt, "gato");
  EXPECT_EQ(*in.wrapping, (ImageWrapping{"inline", "both", {0, 7.2, 0, 7.2}, {}}));
  const auto& b = *m->blocks[1].image;
  EXPECT_EQ(b.placement->kind, "anchored");
  EXPECT_EQ(b.placement->behavior, "move-with-text");
  EXPECT_EQ(b.placement->horizontal, (ImageAxisPosition{"column", "left", 72}));
  EXPECT_EQ(b.placement->vertical, (ImageAxisPosition{"paragraph", "top", 36}));
  EXPECT_EQ(*b.stacking, (ImageStacking{1, true, true}));
  const auto& f = *m->blocks[2].image;
  EXPECT_EQ(f.placement->horizontal.align, "right");
  EXPECT_EQ(*f.stacking, (ImageStacking{1, true, false}));
  // The given size in points sets the pixels: 10 pt is 13.33 px and rounds to 13, 10.4 pt is 13.87
  // px and rounds to 14.
  EXPECT_EQ(f.width, 13);
  EXPECT_EQ(f.height, 14);
}

// Each case is valid up to the one rule it breaks, since Validate stops at the first failure.
// Blocks are checked before assets, so the asset cases carry a sound block.
TEST(Validate, Messages) {
  auto withAsset = [](NativeDocument d) {
    // Stored as "Pic" but asked for as "pic": asset ids are matched with regard to case.
    d.assets["Pic"] = Asset{"image/png", "embedded", "AAAA"};
    return d;
  };
  auto img = B("i", "image");
  img.image = ImageBlock{};
  img.image->assetId = "pic";
  auto comp = B("c", "component");
  comp.componentId = "chart";
  auto h0 = B("h", "heading");
  auto emptyTable = B("t", "table");
  auto rowless = B("t", "table");
  rowless.rows.push_back(TableRow{});
  NativeDocument badKind = Doc({B("a")});
  badKind.kind = "slides";
  NativeDocument noTitle = Doc({B("a")});
  noTitle.metadata.title = "  ";
  // Data made only of spaces counts as missing.
  NativeDocument spaces = Doc({B("a")});
  spaces.assets["x"] = Asset{"image/png", "embedded", "   "};
  NativeDocument url = Doc({B("a")});
  url.assets["x"] = Asset{"image/png", "url"};
  NativeDocument file = Doc({B("a")});
  file.assets["x"] = Asset{"image/png", "file"};
  struct Case {
    NativeDocument doc;
    std::string want;
  } cases[] = {
      {badKind, "unsupported document kind: slides"},
      {noTitle, "metadata.title is required"},
      {Doc({}), "document must contain at least one block"},
      {Doc({B("a"), B(" ")}), "blocks[1]: id is required"},
      {Doc({B("a"), B("a")}), "blocks[1]: duplicate block id a"},
      {Doc({B("a", "quote")}), "blocks[0]: unsupported block type quote"},
      {Doc({h0}), "blocks[0]: heading level must be between 1 and 6"},
      {Doc({emptyTable}), "blocks[0]: table must contain at least one row"},
      {Doc({rowless}), "blocks[0]: rows[0] must contain at least one cell"},
      {Doc({Table("t", {})}), "blocks[0]: rows[0].cells[0] must contain at least one block"},
      {Doc({B("x"), Table("t", {B("p"), B("x")})}), "blocks[1]: rows[0].cells[0].blocks[1]: duplicate block id x"},
      {withAsset(Doc({img})), "blocks[0]: image asset pic not found"},
      {Doc({comp}), "blocks[0]: component version must be >= 1"},
      {spaces, "asset x: data is required for embedded storage"},
      {url, "asset x: unsupported storage url"},
      {file, "asset x: path is required for file storage"},
  };
  for (const auto& c : cases) {
    auto r = c.doc.Validate();
    // Must be an ASSERT, as error() is read on the next line and only a failed result has one.
    ASSERT_FALSE(r.has_value()) << c.want;
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace nuvra::workdoc
