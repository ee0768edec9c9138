/*
 * Reads and rewrites UTF-8 text held in string views, one code point at a time. Most functions
 * walk with DecodeRune and step by the size it reports, which is at least 1 even for bad bytes, so
 * the loops move forward on broken input. U+FFFD with size 1 marks an invalid byte, while a U+FFFD
 * written in the text has size 3, and functions that must tell them apart test both. Trimming,
 * cutting and splitting return views into the argument, which must outlive them; case mapping,
 * quoting and replacing build new strings. Classes and case beyond ASCII come from utf8proc.
 */
#include "nuvra-shared/base/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nuvra::text {

// Needs i < s.size(), since the first byte is read unchecked. *size is raised only once a whole
// sequence is accepted, so a refusal covers one byte and decoding resumes at the next: the cut
// "\xe2\x82" gives two replacements, not one.
char32_t DecodeRune(std::string_view s, size_t i, size_t* size) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  size_t n = s.size() - i;
  unsigned char c0 = b(i);
  *size = 1;
  if (c0 < 0x80) return c0;
  auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only spell code points below 0x80, which have a
  // one-byte form. For ñ, C3 B1 gives (3 << 6) | 0x31 = 0xF1.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (n >= 2 && cont(i + 1)) {
      *size = 2;
      return (char32_t(c0 & 0x1F) << 6) | (b(i + 1) & 0x3F);
    }
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (n >= 3 && cont(i + 1) && cont(i + 2)) {
      unsigned char c1 = b(i + 1);
      // E0 with a second byte under A0 would be an overlong form of something below 0x800; ED with
      // one over 9F would be a surrogate.
      if ((c0 == 0xE0 && c1 < 0xA0) || (c0 == 0xED && c1 > 0x9F)) return kReplacement;
      *size = 3;
      return (char32_t(c0 & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | (b(i + 2) & 0x3F);
    }
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (n >= 4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      unsigned char c1 = b(i + 1);
      // F0 with a second byte under 90 would be overlong, and F4 with one over 8F would pass
      // 0x10FFFF.
      if ((c0 == 0xF0 && c1 < 0x90) || (c0 == 0xF4 && c1 > 0x8F)) return kReplacement;
      *size = 4;
      return (char32_t(c0 & 0x07) << 18) | (char32_t(c1 & 0x3F) << 12) | (char32_t(b(i + 2) & 0x3F) << 6) |
             (b(i + 3) & 0x3F);
    }
  }
  return kReplacement;
}

// Surrogates and values past 0x10FFFF are swapped for U+FFFD first, so the bytes added are valid
// UTF-8 whatever r holds. € (0x20AC) becomes E2 82 AC.
void AppendRune(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacement;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool ValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
#if defined(__SSE2__)
    // Every document is read through this first: ASCII sixteen bytes at a time.
    while (i + 16 <= s.size()) {
      // One bit per byte, set where the byte is not ASCII. The lowest set bit is the first such
      // byte, so a mask of 0x0020 moves i on by five.
      int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i)));
      if (high) {
        i += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        break;
      }
      i += 16;
    }
#endif
    while (i + 8 <= s.size()) {  // ASCII runs eight bytes at a time
      uint64_t w;
      // memcpy allows a load from any alignment. Byte order does not matter, as the mask tests the
      // same bit in each byte.
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    // Two-byte characters (accented Latin letters) are the common case.
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The same ranges as DecodeRune's two-byte branch, so the shortcut accepts nothing that
    // DecodeRune refuses; a cut or wrong pair falls through to it.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    size_t n;
    char32_t r = DecodeRune(s, i, &n);
    if (r == kReplacement && n == 1) return false;
    i += n;
  }
  return true;
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  // Exact for valid input; an invalid byte grows to three, so out may still have to reallocate.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t n;
    char32_t r = DecodeRune(s, i, &n);
    if (r == kReplacement && n == 1) AppendRune(out, kReplacement);
    else out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

// An invalid byte counts as one code point, here and in FirstRunes.
size_t RuneCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0, n; i < s.size(); i += n, ++count) DecodeRune(s, i, &n);
  return count;
}

std::string_view FirstRunes(std::string_view s, size_t count) {
  size_t i = 0, n;
  for (size_t k = 0; k < count && i < s.size(); ++k, i += n) DecodeRune(s, i, &n);
  return s.substr(0, i);
}

std::string_view CutBytes(std::string_view s, size_t limit) {
  if (s.size() <= limit) return s;
  size_t i = 0, n;
  while (i < s.size()) {
    DecodeRune(s, i, &n);
    if (i + n > limit) break;
    i += n;
  }
  return s.substr(0, i);
}

// s[end] would open the next piece, so a continuation byte there means the cut falls inside a
// character. The floor of at + 1 keeps a caller that goes from piece to piece moving, even when n
// is smaller than the character, which is then split after all.
size_t PieceEnd(std::string_view s, size_t at, size_t n) {
  size_t end = std::min(s.size(), at + n);
  while (end < s.size() && end > at + 1 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) end--;
  return end;
}

namespace {
utf8proc_category_t Cat(char32_t r) { return utf8proc_category(static_cast<utf8proc_int32_t>(r)); }
}  // namespace

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // U+200B, the zero-width space, lies just past this range and is not trimmed.
      return r >= 0x2000 && r <= 0x200A;
  }
}

bool IsLetter(char32_t r) {
  // Setting bit 0x20 maps A-Z onto a-z and lets nothing else in: '@' turns into '`' and '[' into
  // '{', both just outside the range.
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  auto c = Cat(r);
  // Relies on utf8proc numbering the letter categories consecutively; the range tests below rest
  // on its numbering in the same way.
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}
bool IsDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return Cat(r) == UTF8PROC_CATEGORY_ND;
}
bool IsNumber(char32_t r) {
  auto c = Cat(r);
  return c >= UTF8PROC_CATEGORY_ND && c <= UTF8PROC_CATEGORY_NO;
}
bool IsPunct(char32_t r) {
  auto c = Cat(r);
  return c >= UTF8PROC_CATEGORY_PC && c <= UTF8PROC_CATEGORY_PO;
}
bool IsPrint(char32_t r) {
  if (r == ' ') return true;
  auto c = Cat(r);
  // LU to SO leaves out unassigned code points, separators and controls, so Quote escapes U+00A0
  // though it shows as a space.
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_SO;
}
char32_t ToLowerRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}
char32_t ToUpperRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
}

std::string_view TrimLeftSpace(std::string_view s) {
  size_t i = 0, n;
  while (i < s.size() && IsSpace(DecodeRune(s, i, &n))) i += n;
  return s.substr(i);
}

std::string_view TrimRightSpace(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t n;
    char32_t r = DecodeRune(s, start, &n);
    // In "a \x80" the step back from the stray byte lands on the space, whose size of 1 does not
    // reach end. Without this test the bad byte would be trimmed along with the space.
    if (start + n != end) {  // invalid tail byte: not space
      break;
    }
    if (!IsSpace(r)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view TrimSpace(std::string_view s) { return TrimRightSpace(TrimLeftSpace(s)); }
bool IsBlank(std::string_view s) { return TrimSpace(s).empty(); }

// The result can differ in length from s: the Kelvin sign U+212A takes three bytes and its lower
// case k one.
std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0, n; i < s.size(); i += n) {
    char32_t r = DecodeRune(s, i, &n);
    // An invalid byte is kept as it is, not replaced, so broken input passes through unharmed.
    if (r == kReplacement && n == 1) out.push_back(s[i]);
    else AppendRune(out, ToLowerRune(r));
  }
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0, n; i < s.size(); i += n) {
    char32_t r = DecodeRune(s, i, &n);
    if (r == kReplacement && n == 1) out.push_back(s[i]);
    else AppendRune(out, ToUpperRune(r));
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0, n, m;
  while (i < a.size() && j < b.size()) {
    char32_t x = DecodeRune(a, i, &n), y = DecodeRune(b, j, &m);
    // Both directions are tried because ς and σ differ in lower case but share the capital Σ.
    // Invalid bytes all decode to U+FFFD and so compare equal to one another.
    if (x != y && ToLowerRune(x) != ToLowerRune(y) && ToUpperRune(x) != ToUpperRune(y)) return false;
    i += n;
    j += m;
  }
  // Both must be used up, or "ab" would equal "abc".
  return i == a.size() && j == b.size();
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  // The offset of the open field, or npos between fields; a space closes a field only when one is
  // open.
  size_t i = 0, n, start = std::string_view::npos;
  while (i < s.size()) {
    char32_t r = DecodeRune(s, i, &n);
    if (IsSpace(r)) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// Keeps empty pieces: "a,,b," at "," gives "a", "", "b" and "", and an empty s gives one empty
// piece.
std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  // An empty separator would be found at pos each time and the loop would never end.
  if (sep.empty()) {
    out.push_back(s);
    return out;
  }
  size_t pos = 0;
  for (;;) {
    size_t k = s.find(sep, pos);
    if (k == std::string_view::npos) {
      out.push_back(s.substr(pos));
      return out;
    }
    out.push_back(s.substr(pos, k - pos));
    pos = k + sep.size();
  }
}

template <class V>
static std::string JoinImpl(const V& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Tests the index and not out, so an empty first part still gets its separator: "" and "a"
    // give ",a". Join thus undoes Split.
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}
std::string Join(const std::vector<std::string_view>& parts, std::string_view sep) { return JoinImpl(parts, sep); }
std::string Join(const std::vector<std::string>& parts, std::string_view sep) { return JoinImpl(parts, sep); }

// The search goes on after the match in s, not in the text written, so `to` may contain `from`.
// Matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t k = s.find(from, pos);
    if (k == std::string_view::npos) break;
    out.append(s.substr(pos, k - pos)).append(to);
    pos = k + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

bool HasPrefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool HasSuffix(std::string_view s, std::string_view p) {
  // The size test comes first, as the subtraction would wrap for a shorter s.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
// Compares lower case only, so ς and σ differ here though EqualFold matches them. An empty needle
// is found in any haystack.
bool ContainsFold(std::string_view haystack, std::string_view needle) {
  return ToLower(haystack).find(ToLower(needle)) != std::string::npos;
}

std::string Quote(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0, n; i < s.size(); i += n) {
    char32_t r = DecodeRune(s, i, &n);
    if (r == kReplacement && n == 1) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
      continue;
    }
    // Must come before the IsPrint test, which accepts both characters and would copy them
    // unescaped.
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
      continue;
    }
    if (IsPrint(r)) {
      out.append(s.substr(i, n));
      continue;
    }
    // Each continue belongs to the for loop, so i += n still runs.
    switch (r) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    // r is below 0x80 here, so two digits hold it: ESC gives \x1b. Controls from 0x80 up take the
    // four-digit form.
    if (r < ' ' || r == 0x7F) {
      out += "\\x";
      out.push_back(hex[r >> 4]);
      out.push_back(hex[r & 15]);
    } else if (r < 0x10000) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(r >> shift) & 15]);
    } else {
      out += "\\U";
      for (int shift = 28; shift >= 0; shift -= 4) out.push_back(hex[(r >> shift) & 15]);
    }
  }
  out.push_back('"');
  return out;
}

// Going byte by byte is enough, since the bytes of a longer UTF-8 sequence are all 0x80 or above.
// Text that is already escaped is escaped again: &lt; becomes &amp;lt;.
std::string EscapeHTML(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace nuvra::text
