// Documents written by the Word writer read back through the importer.
#include <gtest/gtest.h>

#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/docx/import_test_support.h"
#include "nuvra-shared/docx/importer.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/nuvradoc/store.h"

namespace nuvra::docx {
namespace {

using namespace import_testing;
using workdoc::Block;

Block Para(const std::string& id, const std::string& type, std::vector<workdoc::TextRun> runs, int64_t level = 0) {
  return Block{.id = id, .type = type, .level = level, .content = std::move(runs)};
}

TEST(WordRoundTrip, NativeExportReadsBack) {
  auto doc = workdoc::NewNativeDocument("Ida y vuelta");
  doc.layout.pageSize = "a4";
  doc.layout.orientation = "landscape";
  doc.layout.margins = workdoc::PageMargins{72, 54, 72, 54};
  workdoc::ImageBlock img{.assetId = "foto", .width = 96, .height = 48};
  img.caption = workdoc::ImageCaption{.label = "Figura", .text = "Vista general", .number = 1};
  doc.blocks = {
      Para("h", "heading", {{.text = "Título"}}, 2),
      Para("p", "paragraph",
           {{.text = "negrita", .marks = {{.type = "bold"}}},
            {.text = " & <rojo>", .marks = {{.type = "italic"}, {.type = "textStyle", .attrs = {{"color", "#C0392B"}}}}}}),
      Para("l1", "listItem", {{.text = "uno"}}),
      Block{.id = "l2", .type = "listItem", .ordered = true, .content = {{.text = "dos"}}},
      Block{.id = "pb", .type = "pageBreak"},
      Para("f", "paragraph", {{.image = img}}),
      Block{.id = "t", .type = "table",
            .rows = {workdoc::TableRow{.cells = {workdoc::TableCell{.blocks = {Para("c1", "paragraph", {{.text = "celda"}})}},
                                                 workdoc::TableCell{.blocks = {Para("c2", "paragraph", {})}}}}}},
  };
  doc.assets["foto"] = workdoc::Asset{.mime = "image/png", .storage = "embedded", .data = "iVBORw0KGgo="};

  TempDir dir;
  std::string path = (dir / "Ida y vuelta.docx");
  auto written = Exporter{}.ExportNative(path, doc);
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  auto back = Importer{}.ImportNative(path);
  ASSERT_TRUE(back.has_value()) << back.error().Message();

  EXPECT_EQ(back->metadata.title, "Ida y vuelta");
  EXPECT_EQ(back->layout.pageSize, "a4");
  EXPECT_EQ(back->layout.orientation, "landscape");
  EXPECT_EQ(back->layout.margins, doc.layout.margins);
  std::vector<std::string> shape;
  const workdoc::ImageBlock* picture = nullptr;
  for (const auto& b : back->blocks) {
    std::string s = b.type + (b.level ? std::to_string(b.level) : "") + (b.ordered ? "+" : "") + ":";
    for (const auto& r : b.content) {
      if (r.image) picture = &*r.image;
      s += r.image ? "[img]" : "[" + r.text + "]";
      for (const auto& m : r.marks) s += "|" + m.type;
    }
    if (b.type == "table") s += std::to_string(b.rows.size()) + "x" + std::to_string(b.rows[0].cells.size());
    if (!text::IsBlank(s.substr(s.find(':') + 1)) || b.type != "paragraph") shape.push_back(s);
  }
  // Every run also carries the font of the writer's Normal style, and headings its bold.
  EXPECT_EQ(shape, (std::vector<std::string>{"heading2:[Título]|bold|textStyle",
                                             "paragraph:[negrita]|bold|textStyle[ & <rojo>]|italic|textStyle",
                                             "listItem:[uno]|textStyle", "listItem+:[dos]|textStyle", "pageBreak:",
                                             "paragraph:[img]", "table:1x2"}));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 96);
  EXPECT_EQ(picture->height, 48);
  ASSERT_TRUE(picture->caption.has_value());
  EXPECT_EQ(picture->caption->text, "Vista general");
  EXPECT_EQ(picture->caption->number, 1);
  EXPECT_EQ(back->assets.at(picture->assetId).data, "iVBORw0KGgo=");
}

// Tables inside tables, `depth` deep, around one paragraph.
std::string NestedTables(size_t depth) {
  std::string open, close;
  for (size_t i = 0; i < depth; ++i) {
    open += "<w:tbl><w:tr><w:tc>";
    close += "<w:p/></w:tc></w:tr></w:tbl>";
  }
  return open + "<w:p><w:r><w:t>fondo</w:t></w:r></w:p>" + close;
}

TEST(WordRoundTrip, WhatOpensAlsoSaves) {
  TempDir dir;
  const std::string refused = "el documento anida tablas a más de 100 niveles y no se puede abrir";
  struct Case {
    size_t depth;
    bool opens;
  } cases[] = {{100, true}, {101, false}, {200, false}, {5000, false}};
  for (const auto& c : cases) {
    std::string path = WriteDocx(dir, "hondo.docx", Body(NestedTables(c.depth)));
    auto native = Importer{}.ImportNative(path);
    auto html = Importer{}.ImportHTML(path);
    if (!c.opens) {
      EXPECT_EQ(native ? "" : native.error().Message(), refused) << c.depth;
      EXPECT_EQ(html ? "" : html.error().Message(), refused) << c.depth;
      continue;
    }
    ASSERT_TRUE(native.has_value()) << native.error().Message();
    ASSERT_TRUE(html.has_value()) << html.error().Message();
    nuvradoc::Store store;
    std::string saved = (dir / "hondo.nuvradoc");
    ASSERT_TRUE(store.Save(saved, *native));
    auto reopened = store.Open(saved);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().Message();
    EXPECT_TRUE(Exporter{}.ExportNative((dir / "otra.docx"), *reopened).has_value());
  }
}

}  // namespace
}  // namespace nuvra::docx
