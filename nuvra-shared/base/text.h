// Text helpers over UTF-8: code points, Unicode classes, trimming, case,
// cuts that never split a sequence, and Go-style %q quoting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; invalid bytes give U+FFFD with size 1.
char32_t DecodeRune(std::string_view s, size_t i, size_t* size);
void AppendRune(std::string& out, char32_t r);
bool ValidUTF8(std::string_view s);
// Each invalid byte becomes U+FFFD.
std::string ToValidUTF8(std::string_view s);

// Code points, not bytes.
size_t RuneCount(std::string_view s);
// The first n code points.
std::string_view FirstRunes(std::string_view s, size_t n);
// The longest prefix of at most n bytes that ends on a sequence boundary.
std::string_view CutBytes(std::string_view s, size_t n);
// Where a piece of s that starts at `at` and holds at most n bytes ends
// without splitting a UTF-8 sequence (a piece holds at least one byte).
// Steps back over continuation bytes only, so it costs nothing per byte.
size_t PieceEnd(std::string_view s, size_t at, size_t n);

bool IsSpace(char32_t r);   // Unicode White_Space
bool IsLetter(char32_t r);  // categories L*
bool IsDigit(char32_t r);   // category Nd
bool IsNumber(char32_t r);  // categories N*
bool IsPunct(char32_t r);   // categories P*
bool IsPrint(char32_t r);   // L, M, N, P, S and the ASCII space
char32_t ToLowerRune(char32_t r);
char32_t ToUpperRune(char32_t r);

std::string_view TrimSpace(std::string_view s);
std::string_view TrimLeftSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);
bool IsBlank(std::string_view s);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
// Letter-case-insensitive equality (simple per-code-point folding).
bool EqualFold(std::string_view a, std::string_view b);
// Splits at runs of white space; no empty pieces.
std::vector<std::string_view> Fields(std::string_view s);
std::vector<std::string_view> Split(std::string_view s, std::string_view sep);
std::string Join(const std::vector<std::string_view>& parts, std::string_view sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
bool HasPrefix(std::string_view s, std::string_view p);
bool HasSuffix(std::string_view s, std::string_view p);
bool ContainsFold(std::string_view haystack, std::string_view needle);

// & ' < > " as character references (&amp; &#39; &lt; &gt; &#34;), for
// text and attribute values of HTML.
std::string EscapeHTML(std::string_view s);

// Go's strconv.Quote: the %q form used in messages.
std::string Quote(std::string_view s);

}  // namespace nuvra::text
