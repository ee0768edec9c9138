// The native Word reader's walk: styles, paragraphs, runs, tables, drawings,
// captions and page layout. Internal to the importer; exposed for its tests.
#pragma once

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/xml_reader.h"
#include "nuvra-shared/docx/import_numbering.h"
#include "nuvra-shared/docx/import_package.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::docx::detail {

// Run formatting of a paragraph style or a run; empty texts are "not set".
struct docxRunStyle {
  bool bold = false, italic = false, underline = false, strike = false;
  bool code = false;  // a run of an inline code character style
  std::string color, fontSize, fontFamily;
  std::string highlight;  // "#RRGGBB" of a highlight or shading
  bool operator==(const docxRunStyle&) const = default;
  bool empty() const {
    return !bold && !italic && !underline && !strike && !code && color.empty() && fontSize.empty() &&
           fontFamily.empty() && highlight.empty();
  }
};

struct nativeImportContext {
  std::map<std::string, workdoc::Asset> assets;
  std::map<std::string, std::string> media;  // entry name to Base64
  Relationships relationships;
  std::map<std::string, docxRunStyle> styles;
  listNumbering numbering;
  headingStyles headings;
  std::map<std::string, std::string> external;  // hyperlink relationship targets
  std::set<std::string> otherMedia;             // pictures in formats that cannot be shown
  // Footnotes and endnotes by kind and id, numbered in the order they are
  // referred to; each note's blocks once its part has been walked.
  std::map<std::pair<char, std::string>, int64_t> noteNumbers;
  std::map<int64_t, std::vector<workdoc::Block>> notes;
  int64_t nextBlock = 1;
  int64_t nextAsset = 1;
  size_t maxBuiltBytes = kMaxImportBuiltBytes;
  // Charged for the runs made so far, the notes parts' with the body's.
  size_t runBytes = 0;
  // Asset ids by media entry and by the SHA-256 of the Base64 text, so each
  // reference costs a lookup and not a comparison with every stored picture.
  std::map<std::string, std::string> assetByEntry, assetByDigest;

  // "b1", "b2", ...: made for every block, so without a formatting pass.
  std::string NewBlockID() {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, nextBlock++).ptr;
    std::string id(1, 'b');
    id.append(digits, end);
    return id;
  }
  // The asset of a picture reference, shared by every use of the same bytes;
  // "" when the reference, its relationship or its media entry is missing.
  std::string assetIDForBlip(std::string_view embedID, std::string_view linkID);
};

// The state of the one open drawing.
struct nativeDrawingImport {
  workdoc::ImageBlock image;
  std::string embedID, linkID;
  std::string positionAxis;  // "positionH", "positionV" or ""
  std::string capture;       // "posOffset", "align" or ""
  std::string capturedText;
  bool inWrapPolygon = false;

  nativeDrawingImport();
  void Start(std::string_view name, const xml::Attributes& attrs);
  void End(std::string_view name);
  void Text(std::string_view text);
};

// The page layout of the last section properties seen (pgSz, pgMar, pgNumType).
struct nativeLayoutReader {
  workdoc::DocumentLayout layout{.pageSize = "letter",
                                 .orientation = "portrait",
                                 .marginPreset = "normal",
                                 .pageNumberStart = 1,
                                 .pageNumberFormat = "decimal"};
  void Start(std::string_view name, const xml::Attributes& attrs);
};

std::map<std::string, docxRunStyle> readNativeDocxStyles(std::string_view bytes);
// The document part's blocks and layout. Walked as it is inflated, so an
// oversized or hostile part is refused before the rest of it is read.
struct nativeBody {
  std::vector<workdoc::Block> blocks;
  workdoc::DocumentLayout layout;
};
Result<nativeBody> documentPartToNative(zip::Reader& zr, nativeImportContext& ctx,
                                        std::string_view part = kDocumentPart);
Result<std::vector<workdoc::Block>> documentXMLToNativeBlocks(std::string_view bytes, nativeImportContext& ctx);
// Reads the notes of a footnotes ('f') or endnotes ('e') part into ctx.notes.
Status notesPartToNative(zip::Reader& zr, std::string_view part, char kind, nativeImportContext& ctx);
// The notes after the document's blocks, under a heading, each starting with its mark.
void appendNotes(std::vector<workdoc::Block>& blocks, nativeImportContext& ctx);
workdoc::DocumentLayout nativeLayoutFromDocx(std::string_view bytes);
std::vector<workdoc::Block> reconstructNativeImageCaptions(std::vector<workdoc::Block> blocks,
                                                           const std::set<std::string>& captionIDs);
std::vector<workdoc::Mark> nativeMarks(const docxRunStyle& style);

}  // namespace nuvra::docx::detail
