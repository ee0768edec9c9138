// Hostile Word packages: small files whose markup expands into more elements,
// depth, blocks or runs than an import may produce, and packages with many
// pictures; and the writer's own large documents, which open again.
#include <gtest/gtest.h>

#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/docx/import_native.h"
#include "nuvra-shared/docx/import_package.h"
#include "nuvra-shared/docx/import_test_support.h"
#include "nuvra-shared/docx/importer.h"

namespace nuvra::docx::import_bounds_test {
namespace {

using import_testing::Body;
using import_testing::WriteDocx;
using Dir = import_testing::TempDir;

std::string Repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ImportBounds, RefusesWhatExpandsPastTheBounds) {
  // What blocks and runs cost is counted against a small budget: the same
  // path as the default one, at a size the sanitizers run quickly.
  const Importer importer{.maxBuiltBytes = 4 << 20};
  const size_t blocks = importer.maxBuiltBytes / detail::kBlockCost, runs = importer.maxBuiltBytes / detail::kRunCost;
  Dir dir;
  const std::string refused = "el documento es demasiado grande o complejo para abrirlo";
  const size_t elements = detail::kPartLimits.maxElements, depth = detail::kPartLimits.maxDepth;
  struct Case {
    std::string name, body;
    std::vector<std::pair<std::string, std::string>> entries = {};
  } cases[] = {
      // document and body count too, so these are just past each bound.
      {"elements.docx", Body("<w:p>" + Repeat("<w:x/>", elements - 2) + "</w:p>")},
      {"depth.docx", Body(Repeat("<w:p>", depth - 1) + Repeat("</w:p>", depth - 1))},
      {"blocks.docx", Body(Repeat("<w:p/>", blocks + 1))},
      // A tab is a run of its own, one element each.
      {"runs.docx", Body("<w:p>" + Repeat("<w:tab/>", runs + 1) + "</w:p>")},
      {"rels.docx", Body(""),
       {{"word/_rels/document.xml.rels", "<Relationships>" + Repeat("<x/>", elements) + "</Relationships>"}}},
  };
  for (const auto& c : cases) {
    std::string path = WriteDocx(dir, c.name, c.body, c.entries);
    auto native = importer.ImportNative(path);
    auto html = importer.ImportHTML(path);
    EXPECT_EQ(native ? "" : native.error().Message(), refused) << c.name;
    EXPECT_EQ(html ? "" : html.error().Message(), refused) << c.name;
  }
  // Just within the bounds still opens.
  struct Within {
    std::string name, body;
  } within[] = {
      {"deep.docx", Body(Repeat("<w:p>", depth - 2) + Repeat("</w:p>", depth - 2))},
      {"blocks.docx", Body(Repeat("<w:p/>", blocks - 1))},
      // A paragraph's array of runs may hold up to twice its runs.
      {"runs.docx", Body("<w:p>" + Repeat("<w:tab/>", runs * 9 / 20) + "</w:p>")},
  };
  for (const auto& c : within) {
    std::string path = WriteDocx(dir, c.name, c.body);
    auto native = importer.ImportNative(path);
    EXPECT_TRUE(native.has_value()) << c.name << ": " << native.error().Message();
    EXPECT_TRUE(importer.ImportHTML(path).has_value()) << c.name;
  }
}

// Long documents the writer produces open again, both ways, at the default
// bounds: what is charged is what they cost, not how many blocks or runs
// they have. Each of these was once refused.
TEST(ImportBounds, TheWritersLongDocumentsOpenAgain) {
  using workdoc::Block;
  using workdoc::TextRun;
  auto text = [](size_t paragraphs, size_t runsEach, auto&& run) {
    auto doc = workdoc::NewNativeDocument("Largo");
    doc.blocks.clear();
    for (size_t i = 0; i < paragraphs; ++i) {
      Block b{.id = fmt::format("p{}", i), .type = "paragraph"};
      for (size_t r = 0; r < runsEach; ++r) b.content.push_back(run(i * runsEach + r));
      doc.blocks.push_back(std::move(b));
    }
    return doc;
  };
  auto plain = [](size_t n) { return TextRun{.text = fmt::format("Párrafo {}.", n)}; };
  // A book's run: words, then a bold one or one in colour.
  auto book = [](size_t n) {
    TextRun r{.text = fmt::format("palabras del párrafo, tramo {} ", n)};
    if (n % 7 == 3) r.marks = {{.type = "bold"}};
    if (n % 7 == 5) r.marks = {{.type = "textStyle", .attrs = {{"color", "#C0392B"}}}};
    return r;
  };
  auto nested = [](size_t depth) {
    auto doc = workdoc::NewNativeDocument("Anidado");
    Block inner{.id = "fondo", .type = "paragraph", .content = {{.text = "fondo"}}};
    for (size_t i = 0; i < depth; ++i) {
      Block table{.id = fmt::format("t{}", i), .type = "table"};
      table.rows = {workdoc::TableRow{.cells = {workdoc::TableCell{.blocks = {std::move(inner)}}}}};
      inner = std::move(table);
    }
    doc.blocks = {std::move(inner)};
    return doc;
  };
  struct Case {
    std::string name;
    workdoc::NativeDocument doc;
  } cases[] = {
      {"50,001 one-run paragraphs", text(50'001, 1, plain)},
      {"150,001 runs", text(1, 150'001, plain)},
      {"a book of 25,000 paragraphs of 7 runs", text(25'000, 7, book)},
      {"100,000 short paragraphs", text(100'000, 1, [](size_t) { return TextRun{.text = "Sí."}; })},
      {"tables nested 101 deep", nested(101)},
      {"tables nested as deep as a document reads", nested(detail::kMaxTableNesting)},
  };
  Dir dir;
  for (auto& c : cases) {
    size_t blocks = c.doc.blocks.size();
    std::string path = dir / "largo.docx";
    auto written = Exporter{}.ExportNative(path, std::move(c.doc));
    ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error().Message();
    auto native = Importer{}.ImportNative(path);
    ASSERT_TRUE(native.has_value()) << c.name << ": " << native.error().Message();
    EXPECT_EQ(native->blocks.size(), blocks) << c.name;
    auto html = Importer{}.ImportHTML(path);
    EXPECT_TRUE(html.has_value()) << c.name << ": " << html.error().Message();
  }
}

// A long document of our own, at a budget small enough for the sanitizers,
// that the import once refused (a block and a run were charged about twice
// what they hold): it opens again with every run's text and marks and every
// paragraph's alignment as written.
TEST(ImportBounds, TheWritersFormattedBookOpensWhole) {
  using workdoc::Block;
  using workdoc::TextRun;
  auto doc = workdoc::NewNativeDocument("Libro");
  doc.blocks.clear();
  for (size_t i = 0; i < 2000; ++i) {
    Block b{.id = fmt::format("p{}", i), .type = "paragraph"};
    if (i % 10 == 4) b.attrs.edit().textAlign = "center";
    for (size_t r = 0; r < 7; ++r) {
      TextRun run{.text = fmt::format("palabras del párrafo, tramo {} ", i * 7 + r)};
      if ((i * 7 + r) % 14 == 3) run.marks = {{.type = "bold"}};
      if ((i * 7 + r) % 28 == 9) run.marks = {{.type = "textStyle", .attrs = {{"color", "#C0392B"}}}};
      b.content.push_back(std::move(run));
    }
    doc.blocks.push_back(std::move(b));
  }
  const std::vector<Block> written = doc.blocks;
  Dir dir;
  std::string path = dir / "libro.docx";
  auto exported = Exporter{}.ExportNative(path, std::move(doc));
  ASSERT_TRUE(exported.has_value()) << exported.error().Message();
  const Importer importer{.maxBuiltBytes = 4 << 20};
  auto native = importer.ImportNative(path);
  ASSERT_TRUE(native.has_value()) << native.error().Message();
  ASSERT_EQ(native->blocks.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    const Block& got = native->blocks[i];
    EXPECT_EQ(got.type, "paragraph") << i;
    EXPECT_EQ(got.content, written[i].content) << i;
    EXPECT_EQ(*got.attrs, *written[i].attrs) << i;
  }
  EXPECT_TRUE(importer.ImportHTML(path).has_value());
}

// Heavily formatted books of our own open again at the default bounds, each
// run with the marks it was written with: runs of one look share one list
// of marks rather than each holding a copy (once refused: each run was
// charged a whole list of its own).
TEST(ImportBounds, TheWritersFormattedBooksOpenAgain) {
  using workdoc::Block;
  using workdoc::Mark;
  using workdoc::TextRun;
  const Mark bold{.type = "bold"}, italic{.type = "italic"};
  auto look = [](std::string color, std::string size) {
    return Mark{.type = "textStyle", .attrs = {{"color", color}, {"fontFamily", "Georgia"}, {"fontSize", size}}};
  };
  auto run = [](size_t n, std::vector<Mark> marks) {
    return TextRun{.text = fmt::format("palabras del párrafo, tramo {} ", n), .marks = std::move(marks)};
  };
  // Every run bold, italic, in colour and size with its font.
  auto allFormatted = [&] {
    auto doc = workdoc::NewNativeDocument("Libro");
    doc.blocks.clear();
    for (size_t i = 0; i < 25'000; ++i) {
      Block b{.id = fmt::format("p{}", i), .type = "paragraph"};
      for (size_t r = 0; r < 7; ++r) b.content.push_back(run(i * 7 + r, {bold, italic, look("#C0392B", "16px")}));
      doc.blocks.push_back(std::move(b));
    }
    return doc;
  };
  // 300 pages: a chapter heading each ten, paragraphs in the body font with
  // bold, italic, coloured, larger and linked words among them.
  auto mixed = [&] {
    auto doc = workdoc::NewNativeDocument("Libro");
    doc.blocks.clear();
    const Mark body = look("#171717", "16px");
    // In the order the reader gives them.
    const Mark link{.type = "link", .attrs = {{"href", "https://example.com/notas"}}};
    const std::vector<std::vector<Mark>> looks = {{body},         {bold, body},   {body},
                                                  {italic, body}, {look("#C0392B", "16px")},
                                                  {body},         {bold, look("#171717", "20px")},
                                                  {body},         {body, link}};
    size_t n = 0;
    for (size_t page = 0; page < 300; ++page) {
      if (page % 10 == 0)
        doc.blocks.push_back(Block{.id = fmt::format("h{}", page), .type = "heading", .level = 1,
                                   .content = {{.text = fmt::format("Capítulo {}", page / 10 + 1)}}});
      for (size_t p = 0; p < 9; ++p) {
        Block b{.id = fmt::format("p{}-{}", page, p), .type = "paragraph"};
        for (size_t r = 0; r < 11; ++r, ++n) b.content.push_back(run(n, looks[n % looks.size()]));
        doc.blocks.push_back(std::move(b));
      }
    }
    return doc;
  };
  struct Case {
    std::string name;
    workdoc::NativeDocument doc;
  } cases[] = {{"25,000 paragraphs of 7 formatted runs", allFormatted()}, {"a 300-page book", mixed()}};
  Dir dir;
  for (auto& c : cases) {
    const std::vector<Block> written = c.doc.blocks;
    std::string path = dir / "libro.docx";
    auto exported = Exporter{}.ExportNative(path, std::move(c.doc));
    ASSERT_TRUE(exported.has_value()) << c.name << ": " << exported.error().Message();
    auto native = Importer{}.ImportNative(path);
    ASSERT_TRUE(native.has_value()) << c.name << ": " << native.error().Message();
    ASSERT_EQ(native->blocks.size(), written.size()) << c.name;
    for (size_t i = 0; i < written.size(); ++i) {
      ASSERT_EQ(native->blocks[i].type, written[i].type) << c.name << " " << i;
      ASSERT_EQ(native->blocks[i].content, written[i].content) << c.name << " " << i;
    }
    // Far apart, the same look: the very same list.
    const auto& first = native->blocks[1].content[0].marks;
    const auto& later = native->blocks[written.size() - 1].content[0].marks;
    EXPECT_FALSE(first.empty()) << c.name;
    EXPECT_TRUE(first != later || first.SharesWith(later)) << c.name;
  }
}

// The shapes of hostile package that expand far, at the default bounds:
// each still refused as too complex, the element bound or the cost of what
// it makes tripping before the end.
TEST(ImportBounds, HostileShapesAreRefused) {
  const std::string heavyRun =
      "<w:p><w:r><w:rPr><w:b/><w:i/><w:u/><w:strike/><w:color w:val=\"FF0000\"/><w:sz w:val=\"24\"/>"
      "<w:rFonts w:ascii=\"Arial\"/></w:rPr><w:t>x</w:t></w:r></w:p>";
  struct Case {
    std::string name, body;
  } cases[] = {
      {"2,000,000 empty paragraphs", Repeat("<w:p/>", 2'000'000)},
      {"1,990,000 tabs", "<w:p>" + Repeat("<w:tab/>", 1'990'000) + "</w:p>"},
      {"2,000,000 elements", "<w:p>" + Repeat("<w:x/>", 2'000'000) + "</w:p>"},
      {"200,000 heavy runs", Repeat(heavyRun, 200'000)},
      {"666,000 page breaks", "<w:p>" + Repeat("<w:r><w:br w:type=\"page\"/></w:r>", 666'000) + "</w:p>"},
      {"600,000 cells in a row", "<w:tbl><w:tr>" + Repeat("<w:tc/>", 600'000) + "</w:tr></w:tbl>"},
      {"400,000 paragraphs with properties",
       Repeat(R"(<w:p><w:pPr><w:keepNext/><w:spacing w:after="200"/><w:shd w:fill="FFFF00"/></w:pPr></w:p>)", 400'000)},
  };
  Dir dir;
  for (const auto& c : cases) {
    auto native = Importer{}.ImportNative(WriteDocx(dir, "hostil.docx", Body(c.body)));
    EXPECT_EQ(native ? "" : native.error().Message(), "el documento es demasiado grande o complejo para abrirlo")
        << c.name;
  }
}

// The document part is walked as it is inflated: past a bound the rest of
// it is never read, so a small package that expands far costs little.
TEST(ImportBounds, RefusesBeforeInflatingTheRest) {
  Dir dir;
  const std::string tail(24u << 20, 'x');
  constexpr size_t kBudget = 1 << 20;
  std::string document =
      Body("<w:p>" + Repeat("<w:tab/>", kBudget / detail::kRunCost + 1) + "<w:r><w:t>" + tail + "</w:t></w:r></w:p>");
  std::string path = WriteDocx(dir, "runs-then-text.docx", document);
  auto zr = zip::Reader::Open(path);
  ASSERT_TRUE(zr.has_value());
  detail::nativeImportContext ctx;
  ctx.maxBuiltBytes = kBudget;
  auto body = detail::documentPartToNative(*zr, ctx);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().Message(), "el documento es demasiado grande o complejo para abrirlo");
  EXPECT_LT(zr->BytesRead(), uint64_t{4} << 20) << "of " << document.size();

  // A cap met on the way is the import's error as it stands.
  auto capped = zip::Reader::Open(path, {.maxTotalBytes = 1u << 20});
  ASSERT_TRUE(capped.has_value());
  detail::nativeImportContext other;
  other.maxBuiltBytes = kBudget;
  auto refused = detail::documentPartToNative(*capped, other);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(zip::kLimitExceeded)) << refused.error().Message();
}

TEST(ImportBounds, PicturesCountAgainstTheirOwnLimit) {
  // A full package at the default bound also fits the archive's entry cap,
  // with the package's own parts.
  static_assert(detail::kMaxMediaEntries + 100 <= zip::ReaderLimits{}.maxEntries);
  // The same count against a small bound: thousands of pictures cost
  // minutes under the sanitizers and take the same path.
  const Importer importer{.maxMediaEntries = 40};
  Dir dir;
  // The package's own parts come on top of the pictures.
  auto package = [&](const std::string& name, size_t pictures) {
    std::vector<std::pair<std::string, std::string>> entries{
        {"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}};
    for (size_t i = 0; i < pictures; ++i) entries.push_back({"word/media/image" + std::to_string(i) + ".png", "png"});
    return WriteDocx(dir, name, Body("<w:p><w:r><w:t>fotos</w:t></w:r></w:p>"), entries);
  };
  std::string full = package("full.docx", importer.maxMediaEntries);
  auto native = importer.ImportNative(full);
  ASSERT_TRUE(native.has_value()) << native.error().Message();
  EXPECT_TRUE(importer.ImportHTML(full).has_value());

  std::string over = package("over.docx", importer.maxMediaEntries + 1);
  const std::string refused = "el documento es demasiado grande para abrirlo";
  auto tooMany = importer.ImportNative(over);
  auto html = importer.ImportHTML(over);
  EXPECT_EQ(tooMany ? "" : tooMany.error().Message(), refused);
  EXPECT_EQ(html ? "" : html.error().Message(), refused);
}

}  // namespace
}  // namespace nuvra::docx::import_bounds_test
