// Package-reading helpers shared by the HTML and native Word readers: entries,
// relationships, media, value readers and the heading rule.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
// the document codec reads back 1000 levels, six a table: the deepest
// tables it reads with text in their innermost cell.
inline constexpr size_t kMaxTableNesting = 165;
Error tooDeeplyNestedError();

// What one import may produce in all (pictures as Base64, markup): a small
// package can refer to one big picture many times.
inline constexpr size_t kMaxImportBytes = Importer{}.maxImportBytes;
Error importTooLargeError();

// What one part may hold as XML: the element count the page's converter
// allows, and a depth with room for tables nested kMaxTableNesting deep
// (three elements a level) and what their innermost cell holds.
inline constexpr xml::Limits kPartLimits{.maxElements = 2'000'000, .maxDepth = 512};
static_assert(3 * kMaxTableNesting + 16 <= kPartLimits.maxDepth);
// What blocks and runs cost, charged against Importer::maxBuiltBytes as
// they are made: about what each was measured to take at the import's peak
// (a block once in the final array and once as the walk's small record of
// it, with its share of that record's nodes; a run by what its paragraph's
// array grows by, half again for the old array held while it moves; texts
// and marks as allocated, a mark's attribute as a map node). Bytes, not
// counts: a long document of short paragraphs costs less than a short one
// of heavy runs. Runs of one look share one list of marks, charged once as
// made; a mark also takes far longer to make than its bytes suggest, so
// each made is charged kMarkWork more. Every run, and every mark and
// attribute it carries, is still written out apart in the answer to the
// page, which holds each use on its own: kRunUse and kMarkUse a use.
inline constexpr size_t kMaxImportBuiltBytes = Importer{}.maxBuiltBytes;
inline constexpr size_t kBlockCost = sizeof(workdoc::Block) + 192;
inline constexpr size_t kRunCost = sizeof(workdoc::TextRun) * 3 / 2;
inline constexpr size_t kRunUse = 32;
inline constexpr size_t kMarkCost = sizeof(workdoc::Mark);
inline constexpr size_t kMarksListCost = 64;  // the shared list's own record and count
inline constexpr size_t kMarkAttributeCost = 112;
inline constexpr size_t kMarkWork = 192;
inline constexpr size_t kMarkUse = 128;
// A paragraph with attributes beyond its alignment holds a record of them.
inline constexpr size_t kAttributesCost = sizeof(workdoc::BlockAttrs) + 32;
// What a string of n bytes allocates: nothing while it fits in the string
// itself, else its bytes and terminator in an allocator's 16-byte steps.
constexpr size_t heapBytes(size_t n) { return n < 16 ? 0 : (n + 1 + 8 + 15) / 16 * 16; }
inline constexpr size_t kMaxMediaEntries = Importer{}.maxMediaEntries;
// Past any of these bounds.
Error tooComplexError();

// Relationship id to package entry name.
using Relationships = std::map<std::string, std::string>;

// The parts one import reads, found through the package's relationships.
struct PackageParts {
  std::string document = std::string(kDocumentPart);
  std::string styles, numbering, footnotes, endnotes;  // "" when the package has none
  Relationships rels;                                 // the document part's
  std::map<std::string, std::string> external;        // id to an outside target as written
  std::string mediaPrefix = "word/media/";
};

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
Result<Status> walkDocumentPart(zip::Reader& zr, xml::Handler& handler,
                                std::string_view part = kDocumentPart);
// The main part named by _rels/.rels (word/document.xml when it names none
// that exists) and the parts its own relationships name.
Result<PackageParts> readPackageParts(zip::Reader& zr);
// A relationship target as a package entry name, relative to `folder`.
std::string resolveTarget(std::string_view target, std::string_view folder = "word/");
// The link address of a hyperlink target or anchor, when it is one the
// editor accepts (http, https, mailto, an anchor in the document); else "".
std::string linkAddress(std::string_view target, std::string_view anchor = "");
// The address of a HYPERLINK field instruction ("" when not one or not accepted).
std::string hyperlinkFieldAddress(std::string_view instruction);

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
                        size_t maxBytes = kMaxImportBytes, size_t maxPictures = kMaxMediaEntries,
                        std::string_view prefix = "word/media/");

// "h1".."h6" by the heading rule of the style id alone, else "p".
std::string headingTag(std::string_view styleId);

// Heading levels of paragraph styles: a style's own name ("heading 1" ..
// "heading 9", as Word names them whatever the interface language) or its
// outline level, else the style it is based on, else the style id rule.
class headingStyles {
 public:
  static headingStyles Read(std::string_view stylesXML);
  // 1..6 (deeper levels count as 6), or 0 for body text. `outline` is the
  // paragraph's own outline level (0-based, 9 for body text), when it has one.
  int64_t Level(std::string_view styleId, std::optional<int64_t> outline = std::nullopt) const;
  // Whether paragraphs of the style are captions: the id "Caption", or the
  // built-in name "caption" (as Word names it whatever the interface
  // language), its own or that of a style it is based on.
  bool IsCaption(std::string_view styleId) const;
  // For a character style of inline code (Word's built-in "HTML Code", its
  // own name or that of a style it is based on), the font it sets ("" when
  // none); null for any other style.
  const std::string* CodeFont(std::string_view styleId) const;

 private:
  struct entry {
    std::string name, basedOn;
    std::optional<int64_t> outline;
  };
  // The first style from `styleId` along its basedOn chain that `found` takes.
  const entry* Along(std::string_view styleId, const std::function<bool(const entry&)>& found) const;
  std::map<std::string, entry> styles_;
  std::unordered_map<std::string, std::string> codeStyles_;  // id to font
};
// A 0-based outline level value; nullopt when unreadable.
std::optional<int64_t> outlineLevelValue(std::string_view value);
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
// "#RRGGBB" from six hex digits (a fill); "" for "auto" or anything else.
std::string hexColorValue(std::string_view value);
// "#RRGGBB" of one of Word's named highlight colours; "" for "none" or an unknown name.
std::string highlightColor(std::string_view name);

// The link around the text being read: w:hyperlink elements (outside
// targets by relationship id, or anchors), simple fields and HYPERLINK
// fields, innermost first.
class linkTracker {
 public:
  explicit linkTracker(const std::map<std::string, std::string>& external) : external_(external) {}
  // True when the element belongs to a link or field (and was read).
  bool Start(std::string_view name, const xml::Attributes& attrs);
  void End(std::string_view name);
  void CharacterData(std::string_view data);
  // The address of the innermost link; "" when the text is in none.
  std::string Current() const;

 private:
  struct field {
    std::string instruction;
    bool inResult = false;
    std::string href;
  };
  const std::map<std::string, std::string>& external_;
  std::vector<std::string> links_;  // "" for a simple field that is no link
  std::vector<field> fields_;
  bool inInstruction_ = false;
};

// Passes on one branch of every mc:AlternateContent (the first) and drops
// the others, so alternative renderings of the same content are read once.
// Also drops the moved-from side of a tracked move, which the document
// holds again where it was moved to.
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
  int movedFrom_ = 0;  // depth of an open w:moveFrom (the source of a tracked move); 0 when none
};

}  // namespace nuvra::docx::detail
