/*
 * Works out whether a paragraph is a list item, at which level, and whether the list is numbered.
 * Read parses the styles XML and the numbering XML with one handler each, both behind a
 * BranchFilter, and stores each style's numPr and basedOn plus the level formats per numId.
 * Resolve then fills the gaps in a paragraph's own numPr from its style chain and looks up the
 * format of the resulting level. The style handler collects numPr through
 * numberingPropertiesReader, which needs Start and End calls in document order.
 */
#include "nuvra-shared/docx/import_numbering.h"

#include <charconv>
#include <set>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/import_package.h"

namespace nuvra::docx::detail {

namespace {

// Accepts a level from 0 to 8 with blanks around it: " 3 " gives 3, while "", "9", "-1" and "2x"
// give nullopt.
std::optional<int64_t> wholeNumber(std::string_view s) {
  s = text::TrimSpace(s);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0 || v > 8) return std::nullopt;
  return v;
}

struct NumberingStylesHandler : xml::Handler {
  std::map<std::string, std::pair<std::string, numberingProperties>> styles;
  std::string styleId;
  std::string basedOn;
  numberingProperties numPr;
  int pPrDepth = 0;
  numberingPropertiesReader reader;

  void StartElement(std::string_view name, const xml::Attributes& attrs) override {
    if (name == "style") {
      std::string_view type = attrs.Get("type");
      // A style without a type counts as a paragraph style. Other types leave styleId empty, which
      // makes the handler ignore their content and store nothing.
      styleId = (type.empty() || text::EqualFold(type, "paragraph")) ? std::string(attrs.Get("styleId")) : "";
      basedOn.clear();
      numPr = {};
    } else if (styleId.empty()) {
      return;
    } else if (name == "basedOn") {
      basedOn = std::string(attrs.Get("val"));
    } else if (name == "pPr") {
      // A depth instead of a flag, so the end of an inner pPr does not close the outer one.
      ++pPrDepth;
    } else if (pPrDepth > 0) {
      reader.Start(name, attrs, numPr);
    }
  }
  void EndElement(std::string_view name) override {
    if (name == "pPr" && pPrDepth > 0) {
      --pPrDepth;
    } else if (name == "style") {
      if (!styleId.empty()) styles[styleId] = {basedOn, numPr};
      styleId.clear();
    } else {
      reader.End(name);
    }
  }
  void CharacterData(std::string_view) override {}
};

struct NumberingHandler : xml::Handler {
  std::map<std::string, std::map<int64_t, std::string>> abstractFormats;
  std::map<std::string, std::string> abstractOfNum;
  std::string abstractId, numId;
  std::optional<int64_t> level;
  bool inAbstract = false, inNum = false;

  void StartElement(std::string_view name, const xml::Attributes& attrs) override {
    if (name == "abstractNum") {
      inAbstract = true;
      abstractId = std::string(attrs.Get("abstractNumId"));
    } else if (name == "num") {
      inNum = true;
      numId = std::string(attrs.Get("numId"));
    } else if (inNum && name == "abstractNumId") {
      abstractOfNum[numId] = std::string(attrs.Get("val"));
    } else if (inAbstract && name == "lvl") {
      // A level outside 0 to 8 leaves this empty, and its numFmt is then passed over.
      level = wholeNumber(attrs.Get("ilvl"));
    } else if (inAbstract && level && name == "numFmt") {
      // emplace keeps the first numFmt seen for a level; a later one for the same level changes
      // nothing.
      abstractFormats[abstractId].emplace(*level, std::string(attrs.Get("val")));
    }
  }
  void EndElement(std::string_view name) override {
    if (name == "abstractNum") inAbstract = false;
    else if (name == "num") inNum = false;
    else if (name == "lvl") level.reset();
  }
  void CharacterData(std::string_view) override {}
};

}  // namespace

bool numberingPropertiesReader::Start(std::string_view name, const xml::Attributes& attrs,
                                      numberingProperties& into) {
  if (name == "numPr") {
    inside = true;
    into.present = true;
    return true;
  }
  // Outside a numPr nothing is touched, so the caller can handle the element itself.
  if (!inside) return false;
  if (name == "numId") into.numId = std::string(text::TrimSpace(attrs.Get("val")));
  else if (name == "ilvl") into.ilvl = wholeNumber(attrs.Get("val"));
  return true;
}

void numberingPropertiesReader::End(std::string_view name) {
  if (name == "numPr") inside = false;
}

listNumbering listNumbering::Read(std::string_view stylesXML, std::string_view numberingXML) {
  listNumbering out;
  NumberingStylesHandler styles;
  BranchFilter styleFilter(styles);
  (void)xml::Parse(stylesXML, styleFilter, kPartLimits);
  for (auto& [id, entry] : styles.styles) out.styles_[id] = styleEntry{std::move(entry.first), entry.second};
  NumberingHandler numbering;
  BranchFilter numberingFilter(numbering);
  (void)xml::Parse(numberingXML, numberingFilter, kPartLimits);
  // Joins num to abstract definition to formats. A num whose definition has no formats gets no
  // entry, and Resolve reports its items as unordered.
  for (const auto& [num, abstract] : numbering.abstractOfNum) {
    auto it = numbering.abstractFormats.find(abstract);
    if (it != numbering.abstractFormats.end()) out.formats_[num] = it->second;
  }
  return out;
}

listKind listNumbering::Resolve(const numberingProperties& own, std::string_view styleId) const {
  std::optional<std::string> numId = own.numId;
  std::optional<int64_t> level = own.ilvl;
  bool styled = false;
  // The style chain, nearest first; a loop in basedOn ends the walk.
  std::set<std::string> seen;
  // numId and level are filled separately, each from the nearest style that has it. A paragraph
  // with ilvl 1 and no numId, on a style with numId 5 and ilvl 0, becomes level 1 of list 5.
  for (std::string id(styleId); !id.empty() && seen.insert(id).second && (!numId || !level);) {
    auto it = styles_.find(id);
    if (it == styles_.end()) break;
    const numberingProperties& p = it->second.numPr;
    if (!numId && p.numId) numId = p.numId;
    if (!level && p.ilvl) level = p.ilvl;
    styled = styled || p.present;
    id = it->second.basedOn;
  }
  listKind kind;
  if (!own.present && !numId) return kind;
  if (numId && *numId == "0") return kind;  // numbering removed
  if (!own.present && !styled) return kind;
  kind.list = true;
  kind.numId = numId.value_or("");
  kind.level = level.value_or(0);
  if (auto num = formats_.find(kind.numId); num != formats_.end()) {
    auto fmt = num->second.find(kind.level);
    // A level without its own format borrows that of level 0: level 3 in a list that defines just
    // level 0 as "decimal" is ordered.
    if (fmt == num->second.end()) fmt = num->second.find(0);
    if (fmt != num->second.end()) kind.ordered = !fmt->second.empty() && fmt->second != "bullet" && fmt->second != "none";
  }
  return kind;
}

}  // namespace nuvra::docx::detail
