#include "nuvra-shared/base/json.h"

#include <charconv>
#include <cmath>

#include "nuvra-shared/base/text.h"

namespace nuvra::json {

namespace {

// Bytes that can be copied as they are inside a JSON string.
struct SafeTable {
  bool safe[256];
  constexpr SafeTable() : safe() {
    for (int c = 0x20; c < 0x80; ++c) safe[c] = true;
    safe[int('"')] = safe[int('\\')] = safe[int('<')] = safe[int('>')] = safe[int('&')] = false;
  }
};
constexpr SafeTable kSafe;
constexpr const char* kHex = "0123456789abcdef";

constexpr int kMaxDepth = 10000;

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0, start = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (kSafe.safe[c]) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.append(s.data() + start, i - start);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
      }
      start = ++i;
      continue;
    }
    size_t size;
    char32_t r = text::DecodeRune(s, i, &size);
    if (r == text::kReplacement && size == 1) {
      out.append(s.data() + start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (r == 0x2028 || r == 0x2029) {
      out.append(s.data() + start, i - start);
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
      i += size;
      start = i;
      continue;
    }
    i += size;
  }
  out.append(s.data() + start, n - start);
  out.push_back('"');
}

bool AppendDouble(std::string& out, double v) {
  if (std::isnan(v) || std::isinf(v)) return false;
  char buf[64];
  double a = std::fabs(v);
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  auto res = std::to_chars(buf, buf + sizeof buf, v, exp ? std::chars_format::scientific : std::chars_format::fixed);
  size_t len = static_cast<size_t>(res.ptr - buf);
  if (exp && len >= 4 && buf[len - 4] == 'e' && buf[len - 3] == '-' && buf[len - 2] == '0') {
    buf[len - 2] = buf[len - 1];
    --len;
  }
  out.append(buf, len);
  return true;
}

void Writer::Newline() {
  out_.push_back('\n');
  out_.append(first_.size() * 2, ' ');
}

void Writer::BeforeValue() {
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

void Writer::Key(std::string_view key) {
  BeforeValue();
  AppendQuoted(out_, key);
  out_.push_back(':');
  if (indent_) out_.push_back(' ');
  afterKey_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(out_, s);
}

void Writer::Int(int64_t v) {
  BeforeValue();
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
    default: Null(); break;
  }
}

namespace {

// The library's DOM builder with a nesting limit and a kept error text.
class TreeBuilder : public nlohmann::detail::json_sax_dom_parser<Value> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Value>;
  explicit TreeBuilder(Value& root) : Base(root, false) {}

  bool start_object(std::size_t n) { return Deeper() && Base::start_object(n); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t n) { return Deeper() && Base::start_array(n); }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    error = ex.what();
    return false;
  }

  std::string error;

 private:
  bool Deeper() {
    if (++depth_ > kMaxDepth) {
      error = "exceeded max depth";
      return false;
    }
    return true;
  }
  int depth_ = 0;
};

std::string CleanParseMessage(std::string m) {
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> "parse error at ..."
  if (auto k = m.find("] "); k != std::string::npos && m.starts_with("[json.exception")) m = m.substr(k + 2);
  return m;
}

}  // namespace

Result<Value> Parse(std::string_view text) {
  std::string fixed;
  if (!text::ValidUTF8(text)) {
    fixed = text::ToValidUTF8(text);
    text = fixed;
  }
  Value root;
  TreeBuilder sax(root);
  bool ok = Value::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  if (!ok || sax.is_errored()) {
    return Fail(Error("invalid JSON: " + CleanParseMessage(sax.error.empty() ? "syntax error" : sax.error)));
  }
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
      if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
    }
    if (ascii) return true;
  }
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
  msg += inner.Tag() == "json.path" ? "." : ": ";
  msg += inner.Message();
  return Error(std::move(msg), Error::Kind::kPlain, "json.path");
}

std::vector<Value*> MatchFields(Value& object, const std::vector<const char*>& keys) {
  std::vector<Value*> matched(keys.size(), nullptr);
  std::vector<bool> exact(keys.size(), false);
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& k = it.key();
    size_t hit = keys.size();
    for (size_t i = 0; i < keys.size(); ++i) {
      if (k == keys[i]) {
        hit = i;
        break;
      }
    }
    if (hit < keys.size()) {
      matched[hit] = &it.value();
      exact[hit] = true;
      continue;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!exact[i] && FoldEqual(k, keys[i])) {
        matched[i] = &it.value();
        break;
      }
    }
  }
  return matched;
}

}  // namespace detail
}  // namespace nuvra::json
