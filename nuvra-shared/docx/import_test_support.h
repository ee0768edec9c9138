// Test helpers: small Word packages written to temp files with libzip.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/base/testing/test_paths.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::docx::import_testing {

#ifdef NUVRA_OFFICE_FIXTURES
// Exists only when the build defines the macro, so tests that use it need the same condition
// around them.
inline const std::string kOfficeFixtures = std::string(NUVRA_OFFICE_FIXTURES);
#endif

// The pieces join into one literal, and each but the last ends in a space to keep the attributes
// apart. The VML prefixes are absent, so markup using them needs its own declarations.
inline constexpr const char* kNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

// A document part around body markup.
inline std::string Body(const std::string& inner) {
  // The inner markup is inserted as it is and must be well formed, using only prefixes declared in
  // kNamespaces.
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )") + kNamespaces +
         "><w:body>" + inner + "</w:body></w:document>";
}

// Each pair is an id and a target relative to the folder of the document part, such as
// "media/image1.png". The type is fixed to image.
inline std::string Rels(const std::vector<std::pair<std::string, std::string>>& idTarget) {
  std::string s =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, target] : idTarget) {
    s += R"(<Relationship Id=")" + id +
         R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target=")" + target +
         R"("/>)";
  }
  return s + "</Relationships>";
}

// A picture run's drawing: inline of 360 x 180 pt referring to `rid`.
inline std::string InlinePicture(const std::string& rid, const std::string& docPr = R"(<wp:docPr id="1" name="Foto"/>)") {
  // Extents are in EMU, 12700 to the point: 4572000 / 12700 = 360 and 2286000 / 12700 = 180. The
  // docPr element is replaced whole, which lets a test add a description.
  return R"(<w:r><w:drawing><wp:inline><wp:extent cx="4572000" cy="2286000"/>)" + docPr +
         R"(<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=")" + rid +
         R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
}

// A temp folder removed with the value.
using nuvra::testing::TempDir;
using nuvra::testing::WriteZip;

// A package with a document part and optional extra entries.
inline std::string WriteDocx(const TempDir& dir, const std::string& name, const std::string& document,
                             std::vector<std::pair<std::string, std::string>> extra = {}) {
  // The list is taken by value, so the caller's copy is unchanged. The document part goes in front
  // of the extra entries.
  extra.insert(extra.begin(), {"word/document.xml", document});
  std::string path = dir / name;
  WriteZip(path, extra);
  return path;
}

// A block list in short: "h2:text", "li1.:text" (ordered) or "li0*:" (bullets),
// runs as text{mark,link=href}, tables as [cell|cell] with *colSpan and ^rowSpan.
std::string Shape(const std::vector<workdoc::Block>& blocks);

inline std::string RunShape(const workdoc::TextRun& r) {
  // A picture replaces the run's text in the shape, so text on a run with an image would not show.
  std::string s = r.image ? "<img " + std::to_string(r.image->width) + "x" + std::to_string(r.image->height) + ">" : r.text;
  std::vector<std::string> marks;
  // Marks keep the order in which the run holds them, so expected strings depend on it:
  // "{bold,link=...}" differs from the reverse.
  for (const auto& m : r.marks) {
    if (m.type == "link") marks.push_back("link=" + m.attrs.at("href"));
    else marks.push_back(m.type);
  }
  if (!marks.empty()) s += "{" + text::Join(marks, ",") + "}";
  return s;
}

inline std::string BlockShape(const workdoc::Block& b) {
  std::string s;
  // Levels are printed as stored: headings count from 1 and list items from 0. Any type not named
  // here prints its own name, as in "table:".
  if (b.type == "heading") s = "h" + std::to_string(b.level);
  else if (b.type == "listItem") s = "li" + std::to_string(b.level) + (b.ordered ? "." : "*");
  else if (b.type == "paragraph") s = "p";
  else s = b.type;
  s += ":";
  for (const auto& r : b.content) s += RunShape(r);
  for (const auto& row : b.rows) {
    std::vector<std::string> cells;
    for (const auto& c : row.cells) {
      // Cells go back through Shape, so nested blocks and tables print by the same rules.
      std::string cell = Shape(c.blocks);
      // Spans of 1 are left out, so a plain cell prints only its blocks.
      if (c.colSpan > 1) cell += "*" + std::to_string(c.colSpan);
      if (c.rowSpan > 1) cell += "^" + std::to_string(c.rowSpan);
      cells.push_back(cell);
    }
    s += "[" + text::Join(cells, "|") + "]";
  }
  return s;
}

inline std::string Shape(const std::vector<workdoc::Block>& blocks) {
  std::vector<std::string> parts;
  for (const auto& b : blocks) {
    std::string s = BlockShape(b);
    // A lone empty paragraph is kept, so an empty cell still prints "p:". In a longer list it is
    // dropped: an empty paragraph followed by a heading "X" gives only "h1:X". Tests comparing
    // shapes therefore cannot detect surplus empty paragraphs.
    if (s == "p:" && blocks.size() > 1) continue;  // empty paragraphs between blocks
    parts.push_back(s);
  }
  return text::Join(parts, " / ");
}

}  // namespace nuvra::docx::import_testing
