/*
 * Turns values into JSON text and reads JSON text back, in both cases without building a tree
 * unless a generic value is asked for. Writer calls append to one buffer; a stack of open
 * containers and an after-key flag decide where commas and line breaks go, and a full buffer is
 * handed to the sink if one is set. A Reader moves one cursor forward: Peek names the next value
 * by its first byte, the matching call consumes it, and containers are walked with NextKey or
 * NextElement until they return false. Reader errors return at once, while a Writer keeps its
 * first error and goes on, so Failed is asked at the end.
 */
#include "nuvra-shared/base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nuvra-shared/base/text.h"

namespace nuvra::json {

namespace {

// Bytes that can be copied as they are inside a JSON string.
struct SafeTable {
  bool safe[256];
  // Filled at compile time. Bytes from 0x80 up stay false, so AppendEscaped decodes them and can
  // catch invalid UTF-8 and the two separators U+2028 and U+2029.
  constexpr SafeTable() : safe() {
    for (int c = 0x20; c < 0x80; ++c) safe[c] = true;
    safe[int('"')] = safe[int('\\')] = safe[int('<')] = safe[int('>')] = safe[int('&')] = false;
  }
};
constexpr SafeTable kSafe;
constexpr const char* kHex = "0123456789abcdef";

constexpr int kMaxDepth = 1000;  // deep enough for any document, shallow enough for small thread stacks

// The two scans below find the first byte a string's text cannot carry as
// it is, sixteen bytes at a time where the machine has SSE2 (every x86-64).
// They halve the time of an open and save of a document of photographs.
#if defined(__SSE2__)
inline int Mask16(__m128i hit) { return _mm_movemask_epi8(hit); }
// An unaligned load, as a scan may start at any byte of a string.
inline __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
#endif

// Skips bytes a JSON string carries unescaped on output, sixteen at a time;
// stops at the first one that needs a look (or at the last few bytes).
inline size_t SkipSafeOutput([[maybe_unused]] const char* p, size_t i, [[maybe_unused]] size_t n) {
#if defined(__SSE2__)
  // Only whole blocks of sixteen are loaded, so nothing past n is read; the caller judges the last
  // bytes one by one with kSafe.
  while (i + 16 <= n) {
    __m128i v = Load16(p + i);
    // Signed: bytes at or above 0x80 are negative, so below 0x20 too.
    __m128i hit = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    hit = _mm_or_si128(_mm_or_si128(hit, Is(v, '"')), _mm_or_si128(Is(v, '\\'), Is(v, '<')));
    hit = _mm_or_si128(hit, _mm_or_si128(Is(v, '>'), Is(v, '&')));
    // Bit k of the mask stands for byte k, so the count of trailing zeros is the offset of the
    // first hit: hits at bytes 3 and 7 give 0x88, and the scan stops at i + 3.
    if (int m = Mask16(hit)) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    i += 16;
  }
#endif
  return i;
}

// Escapes `s` onto `out` (without quotes): the house escapes, invalid
// UTF-8 as U+FFFD.
void AppendEscaped(std::string& out, std::string_view s) {
  // A long text takes its room once, rather than by doubling (which would
  // hold it twice while copying).
  if (s.size() >= (size_t{1} << 16) && out.capacity() - out.size() < s.size())
    out.reserve(out.size() + s.size() + s.size() / 16 + 64);
  // The first byte not yet copied. Bytes that need no escape are only passed over, then copied in
  // one append when an escape or the end is reached.
  size_t start = 0;
  for (size_t i = 0; i < s.size();) {
    i = SkipSafeOutput(s.data(), i, s.size());
    if (i >= s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (kSafe.safe[c]) {
      ++i;
      continue;
    }
    size_t len = 1;
    char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    std::string_view escape(u, 6);
    if (c < 0x80) {
      switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
      }
    } else {
      char32_t r = text::DecodeRune(s, i, &len);
      // A length of 1 tells a broken byte from a real U+FFFD in the text, which takes three bytes
      // and is copied as it is.
      if (r == text::kReplacement && len == 1) escape = "\\ufffd";
      else if (r == 0x2028) escape = "\\u2028";
      else if (r == 0x2029) escape = "\\u2029";
      else {
        i += len;
        continue;
      }
    }
    // The run before the escape goes out first; it is empty when two escapes follow each other.
    out.append(s, start, i - start);
    out.append(escape);
    i += len;
    start = i;
  }
  out.append(s, start);
}

// Steps of a long string written to a sink, each ending between characters.
constexpr size_t kStepBytes = size_t{64} << 10;

}  // namespace

// Builds the quoted text and measures it, so it costs as much time and memory as AppendQuoted. For
// a<b the result is 10: two quotes, two letters and six bytes of escape.
size_t QuotedSize(std::string_view s) {
  std::string quoted;
  AppendQuoted(quoted, s);
  return quoted.size();
}

void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  AppendEscaped(out, s);
  out.push_back('"');
}

// On false nothing has been appended, so the caller chooses what to write instead.
bool AppendDouble(std::string& out, double v) {
  if (std::isnan(v) || std::isinf(v)) return false;
  // Negative zero reads back as the integer 0; writing it as 0 keeps
  // read-then-write stable.
  if (v == 0) v = 0;
  char buf[64];
  double a = std::fabs(v);
  // Both limits keep the text short enough for buf: fixed form has at most 21 digits before the
  // point. So 0.000001 is written out, and 1e21 becomes 1e+21.
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  auto res = std::to_chars(buf, buf + sizeof buf, v, exp ? std::chars_format::scientific : std::chars_format::fixed);
  size_t len = static_cast<size_t>(res.ptr - buf);
  // to_chars writes at least two exponent digits. For 1e-07 the 7 moves over the 0 and the length
  // drops from 5 to 4, giving 1e-7; 1e-10 does not match and stays. Positive exponents start at 21
  // here, so they have no leading zero.
  if (exp && len >= 4 && buf[len - 4] == 'e' && buf[len - 3] == '-' && buf[len - 2] == '0') {
    buf[len - 2] = buf[len - 1];
    --len;
  }
  out.append(buf, len);
  return true;
}

void Writer::StreamTo(std::function<void(std::string&&)> sink, size_t pieceBytes) {
  sink_ = std::move(sink);
  pieceBytes_ = pieceBytes;
}

Result<std::string> MarshalWith(const std::function<void(Writer&)>& encode, bool indent) {
  Writer w(indent);
  std::vector<std::string> pieces;
  // Text shorter than one piece never reaches this sink; it stays in the writer and JoinPieces
  // moves it out without a copy.
  w.StreamTo([&pieces](std::string&& piece) { pieces.push_back(std::move(piece)); });
  encode(w);
  // Asked only after encode has run through, since a refused decimal does not stop the writer.
  if (w.Failed()) return Fail(Error(w.ErrorText()));
  return detail::JoinPieces(pieces, w.Out());
}

// Runs encode in full against a writer that leaves out the text of keys and strings, which cannot
// fail, and throws away the rest.
Status CheckEncodes(const std::function<void(Writer&)>& encode) {
  Writer w;
  w.checking_ = true;
  w.StreamTo([](std::string&&) {}, kStepBytes);
  encode(w);
  if (w.Failed()) return Fail(Error(w.ErrorText()));
  return Ok();
}

void Writer::Flush() {
  // An empty buffer is not handed over, so a sink gets no empty pieces from here.
  if (!sink_ || out_.empty()) return;
  std::string piece = std::move(out_);
  sink_(std::move(piece));
  // A sink that only read the piece leaves its buffer to be filled again.
  piece.clear();
  // Replaces whatever is in out_, so a sink must not write into the writer that is calling it.
  out_ = std::move(piece);
}

namespace detail {
// The rest is what the writer still held after its last piece, so it comes last. Both arguments
// are left without their text.
std::string JoinPieces(std::vector<std::string>& pieces, std::string& rest) {
  if (pieces.empty()) return std::move(rest);
  size_t total = rest.size();
  for (const auto& p : pieces) total += p.size();
  std::string out;
  out.reserve(total + 64);
  for (auto& p : pieces) {
    out += p;
    // Swapping with a new string frees the piece's memory now, where clear would keep it allocated
    // until all pieces were joined.
    std::string().swap(p);
  }
  out += rest;
  std::string().swap(rest);
  pieces.clear();
  return out;
}
}  // namespace detail

void Writer::KeepEncodedStrings(std::function<void(std::string_view, std::string&&)> sink) {
  kept_ = std::move(sink);
}

void Writer::LongString(std::string_view s) {
  // One open container and a key just written mean a direct member of the outermost object. This
  // must be tested before String, which resets afterKey_.
  if (!kept_ || first_.size() != 1 || !afterKey_) return String(s);
  String("");
  // The sink gets raw text that never passes through AppendEscaped, so invalid UTF-8 has to be
  // repaired here.
  kept_(memberKey_, text::ValidUTF8(s) ? std::string(s) : text::ToValidUTF8(s));
}

void Writer::EncodedString(bool indent, const std::function<void(Writer&)>& encode) {
  // The text is encoded once, in pieces that end between values; each is
  // handed on as it comes: apart to the reader that takes it so, or escaped
  // into this writer as any long string.
  constexpr size_t kPieceBytes = size_t{1} << 20;
  Writer inner(indent);
  // Passed on so that a check also reaches decimals inside the nested text.
  inner.checking_ = checking_;
  if (checking_) {
    BeforeValue();
    inner.StreamTo([](std::string&&) {}, kStepBytes);
    encode(inner);
  } else if (kept_ && first_.size() == 1 && afterKey_) {
    String("");
    inner.StreamTo([this](std::string&& piece) { kept_(memberKey_, std::move(piece)); }, kPieceBytes);
    encode(inner);
    // Hands over the tail, which is usually shorter than a full piece and would otherwise be lost
    // with the inner writer.
    inner.Flush();
  } else {
    BeforeValue();
    out_.push_back('"');
    // The inner text is already JSON and is escaped once more here: an inner "a" comes out as
    // \"a\". The inner writer hands over pieces only between whole characters, so none is split
    // across two calls.
    inner.StreamTo([this](std::string&& piece) { EscapedSteps(piece); }, kPieceBytes);
    encode(inner);
    inner.Flush();
    out_.push_back('"');
  }
  // The inner writer is about to go, so its failure is copied out; an earlier error of this writer
  // is kept.
  if (inner.Failed() && error_.empty()) error_ = inner.ErrorText();
}

void Writer::Newline() {
  // Indentation stops growing past a depth no real document reaches, so
  // hostile nesting cannot make the text grow with the square of its depth.
  constexpr size_t kMaxIndentLevels = 64;
  out_.push_back('\n');
  // Two spaces for each open container, so at most 128.
  out_.append(std::min(first_.size(), kMaxIndentLevels) * 2, ' ');
}

// Has to run before each key and each value. After a key it adds nothing, as Key already placed
// the comma. In [1,2] the 1 finds true on the stack, writes no comma and sets false; the 2 then
// writes one. A top-level value has no container and gets no separator.
void Writer::BeforeValue() {
  MaybeFlush();
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_.push_back(',');
  first_.back() = false;
  if (indent_) Newline();
}

void Writer::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  first_.push_back(true);
}

void Writer::EndObject() { Close('}'); }

// Must match an earlier Begin call, as the stack may not be empty here. The level is popped before
// the line break, so the bracket lines up with the line that opened it; an empty container stays
// on one line as {} or [].
void Writer::Close(char bracket) {
  bool empty = first_.back();
  first_.pop_back();
  if (indent_ && !empty) Newline();
  out_.push_back(bracket);
}

void Writer::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  first_.push_back(true);
}

void Writer::EndArray() { Close(']'); }

// Exactly one value must follow, since afterKey_ makes the next BeforeValue skip its comma.
void Writer::Key(std::string_view key) {
  BeforeValue();
  // Remembered for LongString and EncodedString, which pass it to the kept_ sink after the key
  // itself has been written.
  if (kept_ && first_.size() == 1) memberKey_ = key;
  if (!checking_) AppendQuoted(out_, key);
  out_.push_back(':');
  if (indent_) out_.push_back(' ');
  afterKey_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  if (checking_) return;
  // A long text (a picture's data) written to a sink goes out a step at a
  // time, so the buffer never grows to hold it whole.
  if (sink_ && s.size() > kStepBytes) {
    out_.push_back('"');
    EscapedSteps(s);
    out_.push_back('"');
    return;
  }
  AppendQuoted(out_, s);
}

// Each step is escaped on its own, so a cut within a UTF-8 character would turn its parts into
// U+FFFD; PieceEnd picks the cut. The caller writes the quotes.
void Writer::EscapedSteps(std::string_view s) {
  for (size_t at = 0; at < s.size();) {
    size_t end = text::PieceEnd(s, at, kStepBytes);
    AppendEscaped(out_, s.substr(at, end - at));
    MaybeFlush();
    at = end;
  }
}

void Writer::Int(int64_t v) {
  BeforeValue();
  // The longest value, -9223372036854775808, takes 20 characters, and to_chars adds no terminator.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::Uint(uint64_t v) {
  BeforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::Double(double v) {
  BeforeValue();
  if (!AppendDouble(out_, v)) {
    if (error_.empty()) error_ = std::isnan(v) ? "json: unsupported value: NaN" : "json: unsupported value: Inf";
    // Stands in for the value so that commas and brackets stay in step while encoding goes on; the
    // stored error makes the result fail.
    out_ += "null";
  }
}

void Writer::Bool(bool v) {
  BeforeValue();
  out_ += v ? "true" : "false";
}

void Writer::Null() {
  BeforeValue();
  out_ += "null";
}

// Calls itself once per level of nesting, so stack use grows with the depth of the tree.
void Writer::Write(const Value& v) {
  switch (v.type()) {
    case Value::value_t::object:
      BeginObject();
      for (const auto& [k, e] : v.items()) {
        Key(k);
        Write(e);
      }
      EndObject();
      break;
    case Value::value_t::array:
      BeginArray();
      for (const auto& e : v) Write(e);
      EndArray();
      break;
    case Value::value_t::string: String(v.get_ref<const std::string&>()); break;
    case Value::value_t::boolean: Bool(v.get<bool>()); break;
    case Value::value_t::number_integer: Int(v.get<int64_t>()); break;
    case Value::value_t::number_unsigned: Uint(v.get<uint64_t>()); break;
    case Value::value_t::number_float: Double(v.get<double>()); break;
    // Null itself, and the kinds that JSON has no form for.
    default: Null(); break;
  }
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// A friend of Reader, so these steps can move its cursor and its container state directly.
struct ReaderAccess {
  static void SkipSpace(Reader& r) {
    while (r.p_ < r.end_ && (*r.p_ == ' ' || *r.p_ == '\n' || *r.p_ == '\r' || *r.p_ == '\t')) ++r.p_;
  }

  // Names the byte at the cursor, so callers leave the cursor on the offending byte first. At the
  // end of the text it reports that instead, which spares them a check of their own.
  static std::unexpected<Error> Invalid(Reader& r, std::string_view context) {
    if (r.p_ >= r.end_) return Fail(Error("unexpected end of JSON input"));
    std::string q = text::Quote(std::string(1, *r.p_));
    q.front() = q.back() = '\'';
    return Fail(Error(fmt::format("invalid character {} {}", q, context)));
  }

  // The extent of the number at the cursor; false when malformed.
  static bool ScanNumber(Reader& r, std::string_view& token, bool& isFloat) {
    const char* p = r.p_;
    const char* end = r.end_;
    const char* start = p;
    isFloat = false;
    auto digit = [&](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
    if (p < end && *p == '-') ++p;
    // A leading zero stands alone: 012 gives the token 0 with the cursor on the 1, which the next
    // structural step then refuses.
    if (p < end && *p == '0') {
      ++p;
    } else if (digit(p)) {
      while (digit(p)) ++p;
    } else {
      // Left on the byte that broke the number, so that Invalid can name it.
      r.p_ = p;
      return false;
    }
    if (p < end && *p == '.') {
      isFloat = true;
      ++p;
      if (!digit(p)) {
        r.p_ = p;
        return false;
      }
      while (digit(p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      // An exponent counts as a fraction even when the value is whole, so 1e3 is refused by
      // integer fields.
      isFloat = true;
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!digit(p)) {
        r.p_ = p;
        return false;
      }
      while (digit(p)) ++p;
    }
    token = std::string_view(start, static_cast<size_t>(p - start));
    r.p_ = p;
    return true;
  }

  // The cursor moves past the digits only when all four are valid.
  static bool ReadHex4(Reader& r, char32_t& out) {
    if (r.end_ - r.p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = HexDigit(r.p_[i]);
      if (h < 0) return false;
      out = out * 16 + static_cast<char32_t>(h);
    }
    r.p_ += 4;
    return true;
  }

  // Looks no further than the word: in nullx the x is left for the next structural step to refuse.
  static Status Literal(Reader& r, std::string_view word) {
    for (char c : word) {
      if (r.p_ >= r.end_) return Fail(Error("unexpected end of JSON input"));
      if (*r.p_ != c) return Invalid(r, "in literal");
      ++r.p_;
    }
    return Ok();
  }

  static Status Open(Reader& r, char bracket, std::string_view want) {
    if (r.Peek() != (bracket == '{' ? Reader::Kind::kObject : Reader::Kind::kArray)) return Fail(r.TypeMismatch(want));
    // Counts containers open at once, as Next takes one off at each closing bracket: 1000 may be
    // open, and the next one fails. This also bounds the recursion of ReadValue.
    if (++r.depth_ > kMaxDepth) return Fail(Error("exceeded max depth"));
    ++r.p_;
    r.needComma_.push_back(false);
    return Ok();
  }

  // Steps past "," or the closing bracket; false at the end of the container.
  static Result<bool> Next(Reader& r, char close, std::string_view context) {
    SkipSpace(r);
    if (r.p_ >= r.end_) return Fail(Error("unexpected end of JSON input"));
    // Looked for only before a comma. In [1,] the comma is passed and true returned, so the
    // bracket is then met where a value must start and is refused.
    if (*r.p_ == close) {
      ++r.p_;
      --r.depth_;
      r.needComma_.pop_back();
      return false;
    }
    if (r.needComma_.back()) {
      if (*r.p_ != ',') return Invalid(r, context);
      ++r.p_;
      SkipSpace(r);
    }
    // Set before the element is read: from now on anything but the closing bracket needs a comma
    // first.
    r.needComma_.back() = true;
    // The cursor is between elements and nothing behind it is needed again, so its pages may go.
    r.MaybeDrop();
    return true;
  }
};

// The cursor may point into fixed_, so a Reader must stay where it was built: a copy's cursor
// would still point into the original's text.
Reader::Reader(std::string_view text) {
  if (!text::ValidUTF8(text)) {
    fixed_ = text::ToValidUTF8(text);
    text = fixed_;
  }
  p_ = text.data();
  end_ = text.data() + text.size();
}

// A set kept_ is also what switches dropping on in MaybeDrop. Text before the current cursor is
// not handed back.
void Reader::DropBehind() { kept_ = p_; }

void Reader::Drop() { kept_ = pages::Release(kept_, static_cast<size_t>(p_ - kept_)); }

// Skips white space but leaves the value unread. Only the first byte is judged, so a misspelled
// literal or a malformed number shows up when it is read.
Reader::Kind Reader::Peek() {
  ReaderAccess::SkipSpace(*this);
  if (p_ >= end_) return Kind::kEnd;
  switch (*p_) {
    case '{': return Kind::kObject;
    case '[': return Kind::kArray;
    case '"': return Kind::kString;
    case 't': case 'f': return Kind::kBool;
    case 'n': return Kind::kNull;
    default: return (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) ? Kind::kNumber : Kind::kInvalid;
  }
}

Error Reader::TypeMismatch(std::string_view want) {
  std::string what;
  switch (Peek()) {
    case Kind::kEnd: return Error("unexpected end of JSON input");
    case Kind::kInvalid: return ReaderAccess::Invalid(*this, "looking for beginning of value").error();
    case Kind::kObject: what = "object"; break;
    case Kind::kArray: what = "array"; break;
    case Kind::kString: what = "string"; break;
    case Kind::kBool: what = "bool"; break;
    case Kind::kNull: what = "null"; break;
    case Kind::kNumber: {
      // The number is scanned only to quote it, as in "cannot unmarshal number 1.5 into a value of
      // type integer"; the cursor then goes back, so the value is still unread.
      const char* save = p_;
      std::string_view tok;
      bool f;
      what = ReaderAccess::ScanNumber(*this, tok, f) ? "number " + std::string(tok) : "number";
      p_ = save;
      break;
    }
  }
  return Error(fmt::format("cannot unmarshal {} into a value of type {}", what, want), Error::Kind::kPlain,
               "json.field");
}

Status Reader::ReadNull() {
  if (Peek() != Kind::kNull) return Fail(TypeMismatch("null"));
  return ReaderAccess::Literal(*this, "null");
}

Status Reader::ReadBool(bool& out) {
  if (Peek() != Kind::kBool) return Fail(TypeMismatch("boolean"));
  // Decided by the first letter and set before the word is checked, so out has changed even when
  // the rest turns out wrong.
  out = *p_ == 't';
  return ReaderAccess::Literal(*this, out ? "true" : "false");
}

namespace {
// Skips the bytes a string carries as they are, up to its closing quote, a
// backslash or a control byte.
const char* SkipPlain(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = Load16(p);
    // Unlike the scan for output, this one lets bytes from 0x80 up pass: the constructor has
    // already made the text valid UTF-8.
    __m128i hit = _mm_or_si128(Is(v, '"'), Is(v, '\\'));
    // Unsigned: a byte is at most 0x1f when the minimum leaves it as it is.
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v));
    if (int m = Mask16(hit)) return p + __builtin_ctz(static_cast<unsigned>(m));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

// The raw length from `p` to the string's closing quote (or the end): at
// least the length of its decoded text, as escapes only shrink.
size_t RawStringExtent(const char* p, const char* end) {
  // A backslash takes the byte after it along, so an escaped quote does not end the string: for
  // a\"b" the result is 4, while the decoded text has 3 bytes.
  const char* start = p;
  while (p < end && *p != '"') p += *p == '\\' && end - p >= 2 ? 2 : 1;
  return static_cast<size_t>(p - start);
}

// `r` as UTF-8 at `w` (at most 4 bytes); returns the end.
char* PutRune(char* w, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = text::kReplacement;
  // At most 3 bytes come from a six-byte escape and 4 from a surrogate pair of twelve, which is
  // why decoded text fits in the room of the raw text.
  if (r < 0x80) {
    *w++ = static_cast<char>(r);
  } else if (r < 0x800) {
    *w++ = static_cast<char>(0xC0 | (r >> 6));
    *w++ = static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (r >> 12));
    *w++ = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (r & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (r >> 18));
    *w++ = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (r & 0x3F));
  }
  return w;
}
}  // namespace

// Appends to out rather than replacing it, so callers clear it when they want the string alone.
Status Reader::ReadString(std::string& out) {
  if (Peek() != Kind::kString) return Fail(TypeMismatch("string"));
  ++p_;
  // The run up to the first escape (most strings have none).
  const char* run = p_;
  p_ = SkipPlain(p_, end_);
  out.append(run, static_cast<size_t>(p_ - run));
  if (p_ >= end_) return Fail(Error("unexpected end of JSON input"));
  if (*p_ == '"') {
    ++p_;
    MaybeDrop();
    return Ok();
  }
  if (*p_ != '\\') return ReaderAccess::Invalid(*this, "in string literal");
  // The rest is decoded into room for the rest of the raw string, taken
  // once: escapes only shrink.
  const size_t base = out.size();
  out.resize(base + RawStringExtent(p_, end_));
  auto end = DecodeRest(out.data() + base);
  // Cuts the room down to what was decoded. On failure only the earlier content and the plain run
  // before the first escape remain.
  out.resize(end ? static_cast<size_t>(*end - out.data()) : base);
  MaybeDrop();
  if (!end) return Fail(std::move(end).error());
  return Ok();
}

Status Reader::ReadStringOver(std::string_view& out) {
  if (Peek() != Kind::kString) return Fail(TypeMismatch("string"));
  NUVRA_CHECK(TakeValue());
  // Writing through this pointer is what changes the input. No pages are dropped in this method,
  // as the result lies in them.
  char* start = const_cast<char*>(++p_);
  p_ = SkipPlain(p_, end_);
  if (p_ >= end_) return Fail(Error("unexpected end of JSON input"));
  if (*p_ == '"') {
    out = {start, static_cast<size_t>(p_ - start)};
    ++p_;
    return Ok();
  }
  if (*p_ != '\\') return ReaderAccess::Invalid(*this, "in string literal");
  // Decoding starts on the backslash itself, so the plain run before it stays in place and the
  // result is one stretch: raw a\nb becomes three bytes from start.
  NUVRA_TRY(char* end, DecodeRest(const_cast<char*>(p_)));
  out = {start, static_cast<size_t>(end - start)};
  return Ok();
}

// Alternates between one escape and the plain run after it until the closing quote, and returns
// the end of the decoded text.
Result<char*> Reader::DecodeRest(char* w) {
  for (;;) {
    NUVRA_TRY(w, DecodeEscape(w));
    // The plain run up to the next escape; moved, as `w` may lie in the
    // input itself, behind the text still to be read.
    const char* run = p_;
    p_ = SkipPlain(p_, end_);
    // Source and target can overlap: after \n decoded in place, the run lies just one byte ahead
    // of w.
    std::memmove(w, run, static_cast<size_t>(p_ - run));
    w += p_ - run;
    if (p_ >= end_) return Fail(Error("unexpected end of JSON input"));
    if (*p_ == '"') {
      ++p_;
      return w;
    }
    if (*p_ != '\\') return ReaderAccess::Invalid(*this, "in string literal");
  }
}

Result<char*> Reader::DecodeEscape(char* w) {
  // Here p_ is at a backslash.
  ++p_;
  if (p_ >= end_) return Fail(Error("unexpected end of JSON input"));
  char e = *p_++;
  switch (e) {
    case '"': *w++ = '"'; break;
    case '\\': *w++ = '\\'; break;
    case '/': *w++ = '/'; break;
    case 'b': *w++ = '\b'; break;
    case 'f': *w++ = '\f'; break;
    case 'n': *w++ = '\n'; break;
    case 'r': *w++ = '\r'; break;
    case 't': *w++ = '\t'; break;
    case 'u': {
      char32_t r;
      if (!ReaderAccess::ReadHex4(*this, r)) return ReaderAccess::Invalid(*this, "in \\u hexadecimal character escape");
      if (r >= 0xD800 && r < 0xDC00) {
        // A high surrogate needs its low half; alone it reads as U+FFFD.
        const char* save = p_;
        char32_t lo = 0;
        // The cursor moves onto the second escape's digits inside this condition, so the other
        // branch has to put it back.
        if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' && (p_ += 2, ReaderAccess::ReadHex4(*this, lo)) &&
            lo >= 0xDC00 && lo < 0xE000) {
          r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
        } else {
          p_ = save;
          r = text::kReplacement;
        }
      } else if (r >= 0xDC00 && r < 0xE000) {
        r = text::kReplacement;
      }
      w = PutRune(w, r);
      break;
    }
    default:
      // Back onto the unknown letter, so that the error names it and not the byte after it.
      --p_;
      return ReaderAccess::Invalid(*this, "in string escape code");
  }
  return w;
}

Status Reader::ReadInt(int64_t& out, std::string_view want) {
  if (Peek() != Kind::kNumber) return Fail(TypeMismatch(want));
  // Made before the scan, because the message quotes the number at the cursor and the scan moves
  // past it.
  Error mismatch = TypeMismatch(want);
  std::string_view tok;
  bool isFloat;
  if (!ReaderAccess::ScanNumber(*this, tok, isFloat)) return ReaderAccess::Invalid(*this, "in numeric literal");
  if (isFloat) return Fail(mismatch);
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
  // Also catches whole numbers beyond 64 bits, such as 9223372036854775808; out then keeps its old
  // value.
  if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return Fail(mismatch);
  return Ok();
}

Status Reader::ReadUint(uint64_t& out, std::string_view want) {
  if (Peek() != Kind::kNumber) return Fail(TypeMismatch(want));
  Error mismatch = TypeMismatch(want);
  std::string_view tok;
  bool isFloat;
  if (!ReaderAccess::ScanNumber(*this, tok, isFloat)) return ReaderAccess::Invalid(*this, "in numeric literal");
  // Any minus sign is refused, even in -0.
  if (isFloat || tok[0] == '-') return Fail(mismatch);
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
  if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return Fail(mismatch);
  return Ok();
}

Status Reader::ReadDouble(double& out) {
  if (Peek() != Kind::kNumber) return Fail(TypeMismatch("number"));
  std::string_view tok;
  bool isFloat;
  if (!ReaderAccess::ScanNumber(*this, tok, isFloat)) return ReaderAccess::Invalid(*this, "in numeric literal");
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
  // A number too large for a double, such as 1e400, is well formed, so it gets a type error rather
  // than a syntax error.
  if (r.ec == std::errc::result_out_of_range)
    return Fail(Error(fmt::format("cannot unmarshal number {} into a value of type number", tok),
                      Error::Kind::kPlain, "json.field"));
  if (r.ec != std::errc()) return ReaderAccess::Invalid(*this, "in numeric literal");
  return Ok();
}

Status Reader::BeginObject() { return ReaderAccess::Open(*this, '{', "object"); }
Status Reader::BeginArray() { return ReaderAccess::Open(*this, '[', "array"); }

Result<bool> Reader::NextKey(std::string& key) {
  NUVRA_TRY(bool more, ReaderAccess::Next(*this, '}', "after object key:value pair"));
  if (!more) return false;
  if (p_ >= end_) return Fail(Error("unexpected end of JSON input"));
  if (*p_ != '"') return ReaderAccess::Invalid(*this, "looking for beginning of object key string");
  // ReadString appends, and callers pass the same string for each key.
  key.clear();
  NUVRA_CHECK(ReadString(key));
  ReaderAccess::SkipSpace(*this);
  if (p_ >= end_) return Fail(Error("unexpected end of JSON input"));
  if (*p_ != ':') return ReaderAccess::Invalid(*this, "after object key");
  // The cursor is now before the member's value, which the caller must read or skip before asking
  // for the next key.
  ++p_;
  return true;
}

Result<bool> Reader::NextElement() { return ReaderAccess::Next(*this, ']', "after array element"); }

// SIZE_MAX stands for no limit and is not counted down. With a limit of 2, [1,2] fails at the 2,
// as the array itself counts as one.
Status Reader::TakeValue() {
  if (valuesLeft_ == 0) return Fail(Error(fmt::format("exceeded max values ({})", valueLimit_)));
  if (valuesLeft_ != SIZE_MAX) --valuesLeft_;
  return Ok();
}

Status Reader::ReadValue(Value& out) {
  NUVRA_CHECK(TakeValue());
  switch (Peek()) {
    case Kind::kObject: {
      NUVRA_CHECK(BeginObject());
      out = Value::object();
      auto& obj = out.get_ref<Value::object_t&>();
      std::string key;
      for (;;) {
        NUVRA_TRY(bool more, NextKey(key));
        if (!more) return Ok();
        Value v;
        NUVRA_CHECK(ReadValue(v));
        // A repeated key replaces the earlier value: {"a":1,"a":2} keeps 2.
        obj.insert_or_assign(key, std::move(v));
      }
    }
    case Kind::kArray: {
      NUVRA_CHECK(BeginArray());
      out = Value::array();
      auto& arr = out.get_ref<Value::array_t&>();
      for (;;) {
        NUVRA_TRY(bool more, NextElement());
        if (!more) return Ok();
        // The element is added first and read in place, so after a failure out holds what was read
        // so far.
        arr.emplace_back();
        NUVRA_CHECK(ReadValue(arr.back()));
      }
    }
    case Kind::kString: {
      std::string s;
      NUVRA_CHECK(ReadString(s));
      out = std::move(s);
      return Ok();
    }
    case Kind::kBool: {
      bool b;
      NUVRA_CHECK(ReadBool(b));
      out = b;
      return Ok();
    }
    case Kind::kNull:
      out = nullptr;
      return ReadNull();
    case Kind::kNumber: {
      const char* save = p_;
      std::string_view tok;
      bool isFloat;
      if (!ReaderAccess::ScanNumber(*this, tok, isFloat)) return ReaderAccess::Invalid(*this, "in numeric literal");
      if (!isFloat) {
        if (tok[0] == '-') {
          int64_t v;
          auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
          if (r.ec == std::errc()) {
            out = v;
            return Ok();
          }
        } else {
          uint64_t v;
          auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
          if (r.ec == std::errc()) {
            // Non-negative numbers are stored as signed whenever they fit, so 5 and -5 have the
            // same type in the tree; only values from 9223372036854775808 up stay unsigned.
            if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) out = static_cast<int64_t>(v);
            else out = v;
            return Ok();
          }
        }
      }
      // Reached by fractions, exponents and whole numbers beyond 64 bits. They are read again from
      // the start as a double, so 18446744073709551616 is kept only to a double's precision.
      p_ = save;
      double d;
      NUVRA_CHECK(ReadDouble(d));
      out = d;
      return Ok();
    }
    case Kind::kEnd: return Fail(Error("unexpected end of JSON input"));
    default: return ReaderAccess::Invalid(*this, "looking for beginning of value");
  }
}

Status Reader::Skip() {
  // The value is really read, so skipped text must be valid too, and it counts against
  // LimitValues.
  Value ignored;
  return ReadValue(ignored);
}

Status Reader::Finish() {
  ReaderAccess::SkipSpace(*this);
  if (p_ != end_) return ReaderAccess::Invalid(*this, "after top-level value");
  return Ok();
}

Result<Value> Parse(std::string_view input) {
  Reader r(input);
  Value root;
  NUVRA_CHECK(r.ReadValue(root));
  NUVRA_CHECK(r.Finish());
  return root;
}

bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool ascii = true;
    for (size_t i = 0; i < a.size(); ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if ((x | y) & 0x80) {
        ascii = false;
        break;
      }
      // Setting bit 0x20 lowers an ASCII letter. The range test is needed because other pairs,
      // such as @ and the backtick, also differ in just that bit.
      if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
    }
    if (ascii) return true;
  }
  // Also reached with unequal lengths, since letters that differ only in case can take different
  // numbers of bytes: k takes one, the Kelvin sign U+212A three.
  return text::EqualFold(a, b);
}

namespace detail {

const char* KindName(const Value& node) {
  switch (node.type()) {
    case Value::value_t::object: return "object";
    case Value::value_t::array: return "array";
    case Value::value_t::string: return "string";
    case Value::value_t::boolean: return "bool";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "number";
    default: return "null";
  }
}

// Words the error as Reader::TypeMismatch does, so decoding from a tree and from text report
// alike.
Error TypeError(const Value& node, std::string_view want) {
  std::string what = KindName(node);
  if (node.is_number()) {
    what += ' ';
    what += node.dump();
  }
  return Error(fmt::format("cannot unmarshal {} into a value of type {}", what, want), Error::Kind::kPlain,
               "json.field");
}

Error FieldError(std::string_view field, Error inner) {
  // Paths read outermost first: "blocks.attrs.indent: cannot unmarshal ...".
  std::string msg(field);
  // The tag tells whether the inner message already starts with a path. "indent" joins a plain
  // error with a colon, and "attrs" around that result adds a dot, giving "attrs.indent: cannot
  // unmarshal ...".
  msg += inner.Tag() == "json.path" ? "." : ": ";
  msg += inner.Message();
  return Error(std::move(msg), Error::Kind::kPlain, "json.path");
}

}  // namespace detail
}  // namespace nuvra::json
