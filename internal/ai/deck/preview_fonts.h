// The sans-serif family drawn into slide previews: TrueType data of a regular
// and a bold face, carried inside the binary (never read from disk).
#pragma once

#include <string_view>

namespace nuvra::ai::deck {

std::string_view previewFontData(bool bold);

}  // namespace nuvra::ai::deck
