#include "internal/fonts/catalog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::fonts {
namespace {

namespace stdfs = std::filesystem;

TEST(FamilyFromFileName, StyleWordsAndSeparators) {
  struct Case {
    const char* file;
    const char* family;
  } cases[] = {
      {"Arial Bold Italic.ttf", "Arial"},
      {"Helvetica-BoldOblique.ttc", "Helvetica"},
      {"SFNS_Display-Regular.otf", "SFNS Display"},
      {"Arial-BoldMT.ttf", "Arial"},
      {"Avenir Next-Demi Bold.otf", "Avenir Next"},
      {"Bold.ttf", "Bold"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVuSans"},
      {"NotoSans-BoldItalicPS.otf", "NotoSans"},
      {".LastResort.otf", "LastResort"},
      {"Times-Roman-Custom.ttf", "Times-Roman-Custom"},  // only a style word alone after the hyphen is cut
      {"Source  Code   Pro Light.otf", "Source Code Pro"},
      {"Fira Bold Sans.ttf", "Fira Bold Sans"},  // a style word inside the name stays
      {"-Bold.ttf", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FamilyFromFileName(c.file), c.family) << c.file;
}

class FontFolders : public ::testing::Test {
 protected:
  // An empty file: the catalog must never need a font's bytes.
  void Touch(const std::string& rel) {
    stdfs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel).close();
  }
  std::string Folder(const std::string& rel) const { return (root_ / rel).string(); }

  nuvra::testing::TempDir tmp_;
  const stdfs::path root_{tmp_.path()};
};

TEST_F(FontFolders, FamiliesFromFileNamesOncePerCatalog) {
  Touch("a/deep/er/Arial-BoldMT.ttf");
  Touch("a/Arial.ttf");
  Touch("a/Zapfino.DFONT");
  Touch("a/notes.txt");
  Touch("a/Folder.ttf/Menlo Regular.ttc");  // a folder named like a font is walked, not taken
  Touch("b/arial.ttf");                      // met after Arial: adds nothing
  Touch("b/helvetica Neue.otc");
  Touch("b/-Bold.otf");                      // no name left
  Catalog catalog({Folder("missing"), Folder("a"), Folder("b")});
  auto names = catalog.List();
  ASSERT_TRUE(names) << names.error().Message();
  EXPECT_EQ(*names, (std::vector<std::string>{"Arial", "helvetica Neue", "Menlo", "Zapfino"}));

  // Discovered once: later files are not seen, and callers get their own copy.
  Touch("b/Courier.ttf");
  names->clear();
  EXPECT_EQ(*catalog.List(), (std::vector<std::string>{"Arial", "helvetica Neue", "Menlo", "Zapfino"}));
}

TEST_F(FontFolders, NoFontFilesFailsEveryCall) {
  Touch("a/readme.txt");
  Touch("a/fonts.ttf.bak");
  Catalog catalog({Folder("a"), Folder("missing")});
  EXPECT_EQ(catalog.List().error().Message(), "no system fonts found");
  Touch("a/Arial.ttf");
  EXPECT_EQ(catalog.List().error().Message(), "no system fonts found");
}

}  // namespace
}  // namespace nuvra::fonts
