/*
 * Reduces assistant HTML to comparable text in two independent single-pass scans, each copying its
 * input byte by byte into a new string. One turns character references into UTF-8, the other turns
 * tags into blanks. Anything malformed is copied through as it stands, so neither scan can fail.
 * The order matters to callers that use both: decoding first turns an escaped tag such as
 * `&lt;p&gt;` into a real one, which the tag scan then removes.
 */
#include "internal/ai/chat/html_text.h"

#include <map>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::chat {

namespace {

const std::map<std::string_view, char32_t, std::less<>>& namedReferences() {
  // Allocated once and never freed, so the table stays usable while other statics are destroyed.
  // Lookup is case-sensitive: `Aacute` and `aacute` are different letters.
  static const auto* table = new std::map<std::string_view, char32_t, std::less<>>{
      {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
      {"nbsp", 0xA0},     {"aacute", 0xE1},   {"eacute", 0xE9},   {"iacute", 0xED},   {"oacute", 0xF3},
      {"uacute", 0xFA},   {"Aacute", 0xC1},   {"Eacute", 0xC9},   {"Iacute", 0xCD},   {"Oacute", 0xD3},
      {"Uacute", 0xDA},   {"ntilde", 0xF1},   {"Ntilde", 0xD1},   {"uuml", 0xFC},     {"Uuml", 0xDC},
      {"agrave", 0xE0},   {"egrave", 0xE8},   {"igrave", 0xEC},   {"ograve", 0xF2},   {"ugrave", 0xF9},
      {"acirc", 0xE2},    {"ecirc", 0xEA},    {"icirc", 0xEE},    {"ocirc", 0xF4},    {"ucirc", 0xFB},
      {"auml", 0xE4},     {"euml", 0xEB},     {"iuml", 0xEF},     {"ouml", 0xF6},     {"ccedil", 0xE7},
      {"Ccedil", 0xC7},   {"iexcl", 0xA1},    {"iquest", 0xBF},   {"laquo", 0xAB},    {"raquo", 0xBB},
      {"ndash", 0x2013},  {"mdash", 0x2014},  {"hellip", 0x2026}, {"lsquo", 0x2018},  {"rsquo", 0x2019},
      {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"copy", 0xA9},     {"reg", 0xAE},      {"deg", 0xB0},
      {"middot", 0xB7},   {"bull", 0x2022},   {"euro", 0x20AC},   {"ordf", 0xAA},     {"ordm", 0xBA},
      {"times", 0xD7},    {"divide", 0xF7},   {"trade", 0x2122},  {"sect", 0xA7},     {"para", 0xB6},
  };
  return *table;
}

}  // namespace

std::string unescapeHTML(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    size_t semi = s.find(';', i + 1);
    // Bounds the reference to 11 characters between `&` and `;`, so a stray ampersand in prose
    // does not pair with a distant semicolon.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i++];
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    char32_t r = 0;
    if (name.size() >= 2 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t v = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Testing the range before multiplying keeps `v` within 32 bits: at most 0x10FFFF * 16 +
        // 15.
        if (d < 0 || v > 0x10FFFF) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      }
      // Zero, surrogates and values just past the Unicode range become the replacement character,
      // so `r == 0` can still mean "not decoded" below.
      if (ok) r = (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? text::kReplacement : v;
    } else if (auto it = namedReferences().find(name); it != namedReferences().end()) {
      r = it->second;
    }
    // Only the ampersand is copied; scanning resumes right after it, so a valid reference inside
    // the failed span is still found.
    if (r == 0) {
      out += s[i++];
      continue;
    }
    text::AppendRune(out, r);
    i = semi + 1;
  }
  return out;
}

std::string replaceTagsWithBlank(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '<') {
      size_t close = s.find('>', i + 1);
      // An empty `<>` and a `<` with no later `>` stay as text.
      if (close != std::string_view::npos && close > i + 1) {
        out += ' ';
        i = close + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace nuvra::ai::chat
