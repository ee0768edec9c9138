// Byte codecs the PDF package needs: standard Base64 and SHA-256.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvra::pdf {

// Standard alphabet, padded with "=".
std::string Base64Encode(std::string_view data);
// Standard alphabet with padding; nullopt for malformed text.
std::optional<std::string> Base64Decode(std::string_view text);
// The digest's 32 raw bytes.
std::string Sha256(std::string_view data);
std::string HexLower(std::string_view bytes);

}  // namespace nuvra::pdf
