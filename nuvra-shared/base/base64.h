// Standard Base64 (RFC 4648 alphabet with "=" padding) over OpenSSL.
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::base64 {

std::string Encode(std::string_view bytes);

// Strict decoding: padding required, characters outside the alphabet refused;
// line breaks (CR, LF) are skipped. Errors read "illegal base64 data at input byte N".
Result<std::string> Decode(std::string_view text);

}  // namespace nuvra::base64
