// The Word-to-HTML walk. Internal to the importer; exposed for its tests.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/docx/import_numbering.h"
#include "nuvra-shared/docx/import_package.h"

namespace nuvra::docx::detail {

// Entry name to "data:<mime>;base64,<bytes>".
using MediaAddresses = std::map<std::string, std::string>;

Result<MediaAddresses> readMedia(zip::Reader& zr, size_t maxBytes = kMaxImportBytes, size_t maxPictures = kMaxMediaEntries,
                                 std::string_view prefix = "word/media/");
// Pictures resolve in two steps: `rels` turns a relationship id into an entry name, and `media`
// turns that name into the data address used as src. A miss in either gives no img.
Result<std::string> documentXMLToHTML(std::string_view bytes, const Relationships& rels, const MediaAddresses& media,
                                      size_t maxBytes = kMaxImportBytes, const listNumbering& numbering = {});
// Empty text gives an empty string whatever the flags; otherwise strong, em, u and span nest in
// that order.
std::string styledText(std::string_view text, bool bold, bool italic, bool underline, std::string_view color,
                       std::string_view size, std::string_view family);

}  // namespace nuvra::docx::detail
