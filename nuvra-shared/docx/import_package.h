// Package-reading helpers shared by the HTML and native Word readers: entries,
// relationships, media, value readers and the heading rule.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/xml_reader.h"
#include "nuvra-shared/base/zip_reader.h"
#include "nuvra-shared/docx/importer.h"

namespace nuvra::docx::detail {

inline constexpr std::string_view kDocumentPart = "word/document.xml";
inline constexpr std::string_view kStylesPart = "word/styles.xml";
inline constexpr std::string_view kRelationshipsPart = "word/_rels/document.xml.rels";
inline constexpr std::string_view kNumberingPart = "word/numbering.xml";

// Tables nested deeper are refused: what an import gives must also save, and
// the document codec reads back only a bounded depth.
inline constexpr size_t kMaxTableNesting = 100;
Error tooDeeplyNestedError();

// What one import may produce in all (pictures as Base64, markup): a small
// package can refer to one big picture many times.
inline constexpr size_t kMaxImportBytes = Importer{}.maxImportBytes;
Error importTooLargeError();

// What one part may hold as XML: the element count the page's converter
// allows, and a depth with room for tables nested kMaxTableNesting deep
// (three elements a level) and what their innermost cell holds.
inline constexpr xml::Limits kPartLimits{.maxElements = 2'000'000, .maxDepth = 512};
// Blocks and runs one import may produce: room for long real documents,
// while one import stays within a couple of hundred megabytes.
inline constexpr size_t kMaxImportBlocks = 50'000;
inline constexpr size_t kMaxImportRuns = 150'000;
inline constexpr size_t kMaxMediaEntries = Importer{}.maxMediaEntries;
// Past any of these bounds.
Error tooComplexError();

// Relationship id to package entry name.
using Relationships = std::map<std::string, std::string>;

// "solo se pueden ..." unless the path ends in .docx (any letter case).
bool HasDocxExtension(std::string_view path);

// The bytes of the entry with exactly this name; "%s not found in docx" when absent.
Result<std::string> readZipFile(zip::Reader& zr, std::string_view name);
// The bytes of a part that may be missing ("" then); a read past the caps fails.
Result<std::string> readOptionalPart(zip::Reader& zr, std::string_view name);
// Walks the document part with `handler` as it is inflated, within
// kPartLimits, so that past a bound the rest is never read. The outer error
// is a failed read (missing part, a cap, a damaged entry) as it stands; the
// inner status is the walk's.
Result<Status> walkDocumentPart(zip::Reader& zr, xml::Handler& handler);
// The document part's relationships; no part gives an empty map.
Result<Relationships> readRelationships(zip::Reader& zr);
// A relationship target as a package entry name.
std::string resolveTarget(std::string_view target);

// "image/png" for ".png" (lower-case, with the dot); "" when not a picture type.
std::string mimeFromExt(std::string_view ext);
// The lower-cased extension of an entry name, from its last '.'.
std::string lowerExt(std::string_view name);
// Reads each listed picture under word/media/ and hands it to `store`.
// Unreadable entries are skipped; a read past the archive's caps fails, and
// so do pictures whose Base64 form would pass kMaxImportBytes, and more
// pictures than kMaxMediaEntries.
Status readMediaEntries(zip::Reader& zr, const std::function<void(const std::string& name,
                                                                     const std::string& mime,
                                                                     std::string bytes)>& store,
                        size_t maxBytes = kMaxImportBytes, size_t maxPictures = kMaxMediaEntries);

// "h1".."h3" by the heading rule, else "p".
std::string headingTag(std::string_view styleId);
std::string halfPointsToPx(std::string_view value);
std::string firstNonEmpty(std::initializer_list<std::string_view> values);
// The alignment of a `jc` value: justify, right, center or left.
std::string alignFromJc(std::string_view value);
double xmlFloatValue(std::string_view value);
bool xmlBoolValue(std::string_view value);
bool xmlOnOffEnabled(std::string_view value);
// Run toggles: `b`/`i` follow the on/off value; `u` is off only for "none".
bool toggleEnabled(std::string_view element, std::string_view value);
// "#RRGGBB" from a colour value; "" for empty or "auto".
std::string colorValue(std::string_view value);

// Passes on one branch of every mc:AlternateContent (the first) and drops
// the others, so alternative renderings of the same content are read once.
class BranchFilter : public xml::Handler {
 public:
  explicit BranchFilter(xml::Handler& next) : next_(next) {}
  void StartElement(std::string_view name, const xml::Attributes& attrs) override;
  void EndElement(std::string_view name) override;
  void CharacterData(std::string_view text) override;
  bool Stopped() const override { return next_.Stopped(); }

 private:
  xml::Handler& next_;
  int depth_ = 0;
  int skipFrom_ = 0;  // depth of the dropped branch; 0 when passing
  struct Open {
    int depth;
    bool taken;
  };
  std::vector<Open> alternates_;
};

}  // namespace nuvra::docx::detail
