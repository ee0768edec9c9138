/*
 * Computes a SHA-256 digest as raw bytes and turns bytes into hex text.
 */
#include "internal/pdf/codec.h"

#include <openssl/sha.h>

namespace nuvra::pdf {

std::string Sha256(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string HexLower(std::string_view bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Bytes are read as unsigned so that c >> 4 stays within 0 to 15; 0xAF gives "af".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace nuvra::pdf
