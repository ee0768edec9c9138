// Hostile Word packages: small files whose markup expands into more elements,
// depth, blocks or runs than an import may produce, and packages with many
// pictures.
#include <gtest/gtest.h>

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
      {"blocks.docx", Body(Repeat("<w:p/>", detail::kMaxImportBlocks + 1))},
      // A tab is a run of its own, one element each.
      {"runs.docx", Body("<w:p>" + Repeat("<w:tab/>", detail::kMaxImportRuns + 1) + "</w:p>")},
      {"rels.docx", Body(""),
       {{"word/_rels/document.xml.rels", "<Relationships>" + Repeat("<x/>", elements) + "</Relationships>"}}},
  };
  for (const auto& c : cases) {
    std::string path = WriteDocx(dir, c.name, c.body, c.entries);
    auto native = Importer{}.ImportNative(path);
    auto html = Importer{}.ImportHTML(path);
    EXPECT_EQ(native ? "" : native.error().Message(), refused) << c.name;
    EXPECT_EQ(html ? "" : html.error().Message(), refused) << c.name;
  }
  // Just within the depth bound still opens.
  std::string path = WriteDocx(dir, "deep.docx", Body(Repeat("<w:p>", depth - 2) + Repeat("</w:p>", depth - 2)));
  EXPECT_TRUE(Importer{}.ImportNative(path).has_value());
  EXPECT_TRUE(Importer{}.ImportHTML(path).has_value());
}

// The document part is walked as it is inflated: past a bound the rest of
// it is never read, so a small package that expands far costs little.
TEST(ImportBounds, RefusesBeforeInflatingTheRest) {
  Dir dir;
  const std::string tail(24u << 20, 'x');
  std::string document =
      Body("<w:p>" + Repeat("<w:tab/>", detail::kMaxImportRuns + 1) + "<w:r><w:t>" + tail + "</w:t></w:r></w:p>");
  std::string path = WriteDocx(dir, "runs-then-text.docx", document);
  auto zr = zip::Reader::Open(path);
  ASSERT_TRUE(zr.has_value());
  detail::nativeImportContext ctx;
  auto body = detail::documentPartToNative(*zr, ctx);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().Message(), "el documento es demasiado grande o complejo para abrirlo");
  EXPECT_LT(zr->BytesRead(), uint64_t{4} << 20) << "of " << document.size();

  // A cap met on the way is the import's error as it stands.
  auto capped = zip::Reader::Open(path, {.maxTotalBytes = 1u << 20});
  ASSERT_TRUE(capped.has_value());
  detail::nativeImportContext other;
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
