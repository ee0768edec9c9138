/*
 * Converts between bytes and base64 text on top of OpenSSL's block functions. Encode and Decode
 * cut long input into slices, because those functions take int lengths, and EncodeURL rewrites
 * Encode's output. Decode checks the characters itself first, so its errors can name the offending
 * byte.
 */
#include "nuvra-shared/base/base64.h"

#include <openssl/evp.h>

namespace nuvra::base64 {

std::string Encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  // EVP_EncodeBlock takes an int length; feed it in slices that stay whole groups.
  constexpr size_t kSlice = size_t{3} << 28;
  // Each call also writes a closing NUL that the count leaves out. The next slice overwrites it,
  // and the last one lands on the string's own terminator.
  size_t written = 0;
  for (size_t i = 0; i < bytes.size(); i += kSlice) {
    size_t n = std::min(kSlice, bytes.size() - i);
    written += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                   reinterpret_cast<const unsigned char*>(bytes.data() + i),
                                                   static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

// Drops the padding and swaps the two characters that have a meaning in URLs: the byte 0xFB gives
// "+w==" and then "-w".
std::string EncodeURL(std::string_view bytes) {
  std::string out = Encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

namespace {

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

Error Illegal(size_t at) { return Errorf("illegal base64 data at input byte {}", at); }

}  // namespace

Result<std::string> Decode(std::string_view text, Padding padding) {
  if (padding == Padding::kOptional) {
    size_t chars = 0, pads = 0;
    for (char c : text) {
      if (c == '=') ++pads;
      else if (c != '\r' && c != '\n') ++chars;
    }
    // Line breaks are left out of the count. Two leftover characters gain "==", while a single one
    // gains "===", which the loop below refuses at the third sign.
    if (pads == 0 && chars % 4 != 0) return Decode(std::string(text) + std::string(4 - chars % 4, '='));
  }
  // Check every character first, remembering original offsets for messages.
  std::string clean;
  clean.reserve(text.size());
  size_t pads = 0;
  size_t lastOffset = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      if (pads == 2) return Fail(Illegal(i));
      ++pads;
    } else if (!InAlphabet(c) || pads > 0) {
      return Fail(Illegal(i));
    }
    clean.push_back(c);
    lastOffset = i;
  }
  // Reports the position just after the last character kept: "QUI" fails at byte 3.
  if (clean.size() % 4 != 0) return Fail(Illegal(clean.empty() ? 0 : lastOffset + 1));
  if (clean.empty()) return std::string();
  // "x===" style groups are caught above; "xx=" inside a group is not possible
  // because padding only appears in the last group.
  std::string out(clean.size() / 4 * 3, '\0');
  size_t written = 0;
  constexpr size_t kSlice = size_t{4} << 28;
  for (size_t i = 0; i < clean.size(); i += kSlice) {
    size_t n = std::min(kSlice, clean.size() - i);
    int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                              reinterpret_cast<const unsigned char*>(clean.data() + i), static_cast<int>(n));
    if (got < 0) return Fail(Illegal(i));
    written += static_cast<size_t>(got);
  }
  // EVP_DecodeBlock yields three bytes for each group and counts padding as zero bytes, so these
  // are cut here: "QQ==" gives 3, less 2 pads, leaving 1.
  out.resize(written - pads);
  return out;
}

}  // namespace nuvra::base64
