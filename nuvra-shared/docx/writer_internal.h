// Pieces the three Word writers share: package parts and entries, the
// output file, XML escaping, the image store and run formatting. Internal to
// the docx writers (and their tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/number.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/base/zip_writer.h"

namespace nuvra::docx::internal {

// Word's largest measures: 22 inches in twips, and the largest drawing extent in EMU.
using office::kMaxEMU;
using office::kMaxTwips;

// ---- package -------------------------------------------------------------

using office::AppendEscaped;
using office::kXMLHeader;
using office::Relationship;
using office::TruncToInt;
using office::WriteZipFile;
using office::XMLEscape;
inline constexpr std::string_view kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The document element of the HTML and native writers.
extern const std::string_view kDocumentOpen;
// Letter portrait, one-inch margins: the plain and HTML writers' section.
extern const std::string_view kFixedSectionProperties;
extern const std::string_view kPackageRels;
extern const std::string_view kAppProperties;


// Built once per process, identical in every package.
const std::string& stylesXML();
const std::string& numberingXML();
std::string buildCoreProperties(TimePoint now);
std::string buildCoreProperties();
// The base content types with `additions` before the closing tag.
std::string contentTypes(std::string_view additions);

// "finalize docx: %w".
Result<std::string> finalizeDocx(zip::Writer& zw);
// Creates the folder (0755) and the file (0666 less the umask) and writes
// the package: "create output directory: %w", "create docx: %w".
Status writeOutputFile(const std::string& path, std::string_view bytes);

// ---- media and run formatting ---------------------------------------------

struct RunStyle {
  bool bold = false, italic = false, underline = false, strike = false, code = false;
  std::string color, backgroundColor, fontSize, fontFamily;
  std::string charStyle;  // a character style id of the styles part
};

void writeHTMLRunProperties(std::string& out, const RunStyle& style);
std::optional<std::string> normalizeColor(std::string_view s);
std::optional<int64_t> sizeToHalfPoints(std::string_view s);
// "right", "center", "both" or "left" for any other non-empty text.
std::string_view alignmentValue(std::string_view align);
std::pair<int64_t, int64_t> sniffImageSize(std::string_view bytes);

// Rounds half up, clamped as TruncToInt.
int64_t roundHalfUp(double v);

struct htmlImage {
  int64_t id = 0;
  std::string data;
  std::string mime;
  std::string filename;
  int64_t pxWidthEMU = 0;   // pixels, despite the name
  int64_t pxHeightEMU = 0;  // pixels
};

struct StoredImage {
  std::string relId;
  int64_t width = 0, height = 0;  // pixels
};

// The pictures of one export call.
class htmlBuilder {
 public:
  // A data URL; see the package notes for the accepted types.
  Result<StoredImage> addImage(std::string_view src, int64_t width, int64_t height);
  // Already-decoded bytes of the given MIME type.
  Result<StoredImage> addImageBytes(std::string_view mime, std::string data, int64_t width, int64_t height);

  void recordFailure(Error e) {
    if (!firstError) firstError = std::move(e);
  }

  std::vector<htmlImage> images;
  int64_t counter = 0;
  std::optional<Error> firstError;
};

// "rId<index+2>", skipping the ids the native writer reserves (rId900-902).
std::string imageRelID(size_t index);
// Relationship elements, content-type overrides and media entries of the store.
std::string imageRelationships(const htmlBuilder& images);
std::string imageOverrides(const htmlBuilder& images);
Status writeMediaEntries(zip::Writer& zw, const htmlBuilder& images);

inline constexpr std::string_view kRelStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view kRelNumbering =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr std::string_view kRelHeader =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr std::string_view kRelFooter =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
inline constexpr std::string_view kRelHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view kRelImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
std::string documentRels(std::string_view relationships);

// The full-square wrap polygon path (0,0 .. 21600,21600 and back).
extern const std::string_view kSquareWrapPolygon;
extern const std::string_view kPictureGraphicURI;

}  // namespace nuvra::docx::internal
