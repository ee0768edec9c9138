// Base64 over OpenSSL: the standard alphabet (RFC 4648 section 4) and the
// URL-safe one (section 5, "-" and "_", written without padding). Pure
// functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::base64 {

enum class Padding { kRequired, kOptional };

std::string Encode(std::string_view bytes);
// URL-safe alphabet, no "=".
std::string EncodeURL(std::string_view bytes);

// Strict decoding: characters outside the alphabet refused, padding as asked;
// line breaks (CR, LF) are skipped. Errors read "illegal base64 data at input byte N".
Result<std::string> Decode(std::string_view text, Padding padding = Padding::kRequired);

}  // namespace nuvra::base64
