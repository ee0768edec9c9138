// The digest the PDF package checks its engine download with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvra::pdf {

// The digest's 32 raw bytes.
std::string Sha256(std::string_view data);
std::string HexLower(std::string_view bytes);

}  // namespace nuvra::pdf
