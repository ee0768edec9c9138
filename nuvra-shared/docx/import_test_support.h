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

namespace nuvra::docx::import_testing {

#ifdef NUVRA_OFFICE_FIXTURES
inline const std::string kOfficeFixtures = std::string(NUVRA_OFFICE_FIXTURES);
#endif

inline constexpr const char* kNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

// A document part around body markup.
inline std::string Body(const std::string& inner) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )") + kNamespaces +
         "><w:body>" + inner + "</w:body></w:document>";
}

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
  extra.insert(extra.begin(), {"word/document.xml", document});
  std::string path = dir / name;
  WriteZip(path, extra);
  return path;
}

}  // namespace nuvra::docx::import_testing
