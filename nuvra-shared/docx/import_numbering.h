// Which paragraphs of a Word document are list items, and whether numbered:
// from the paragraph's own numbering properties or those of its style (and
// the styles it is based on), with the format of the numbering definition.
// Internal to the importer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "nuvra-shared/base/xml_reader.h"

namespace nuvra::docx::detail {

// A numPr as written on a paragraph or a style.
struct numberingProperties {
  bool present = false;
  std::optional<std::string> numId;
  std::optional<int64_t> ilvl;
};

struct listKind {
  bool list = false;
  bool ordered = false;
  std::string numId;
  int64_t level = 0;
};

class listNumbering {
 public:
  // Reads the styles part (paragraph styles' numPr and basedOn) and the
  // numbering part (each numId's level formats); damaged parts keep what was read.
  static listNumbering Read(std::string_view stylesXML, std::string_view numberingXML);

  listKind Resolve(const numberingProperties& own, std::string_view styleId) const;

 private:
  struct styleEntry {
    std::string basedOn;
    numberingProperties numPr;
  };
  std::map<std::string, styleEntry> styles_;
  std::map<std::string, std::map<int64_t, std::string>> formats_;  // numId -> level -> numFmt
};

// Collects a numPr's children while the walker is inside one.
struct numberingPropertiesReader {
  bool inside = false;
  // True when the element belonged to a numPr (and was read into `into`).
  bool Start(std::string_view name, const xml::Attributes& attrs, numberingProperties& into);
  void End(std::string_view name);
};

}  // namespace nuvra::docx::detail
