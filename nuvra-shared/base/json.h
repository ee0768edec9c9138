// The one JSON codec. Records declare their fields once:
//
//   struct Point {
//     int64_t x = 0; std::optional<std::string> label;
//     template <class S, class V> static void JsonFields(S& s, V& v) {
//       v("x", s.x); v("label", s.label, json::kOmitEmpty);
//     }
//   };
//
// Writing: fields in declared order, kOmitEmpty leaves out empty values
// (records held by value are always written), map keys sorted by bytes,
// `< > & U+2028 U+2029` escaped, invalid UTF-8 as U+FFFD, decimals in their
// shortest form (exponent only below 1e-6 or from 1e21).
// Reading: keys matched exactly, else without regard to letter case; unknown
// keys ignored; a repeated key's last value wins; null leaves a field empty;
// integer fields refuse fractions and values out of range.
// Types may add `JsonEncode(json::Writer&, const T&)` and
// `Status JsonDecode(json::Value&, T&)` found by ADL, `Status
// JsonRead(json::Reader&, T&)` to read straight from text rather than
// through a tree, and `bool JsonIsEmpty(const T&)` to tell kOmitEmpty when
// they count as empty.
#pragma once

#include <array>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "nuvra-shared/base/box.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/pages.h"

namespace nuvra::json {

// Any JSON value. Integers keep their exact 64-bit value.
using Value = nlohmann::json;

enum FieldFlags : unsigned {
  kNone = 0,
  kOmitEmpty = 1,   // leave the key out when the value is empty
  kEmptyArray = 2,  // an empty list is written as [] rather than null
};

// ---------------------------------------------------------------------------
// Writing

class Writer {
 public:
  explicit Writer(bool indent = false) : indent_(indent) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view s);
  void Int(int64_t v);
  void Uint(uint64_t v);
  void Double(double v);  // NaN and infinities make the result fail
  void Bool(bool v);
  void Null();
  void Write(const Value& v);  // any generic value, object keys sorted

  bool Failed() const { return !error_.empty(); }
  const std::string& ErrorText() const { return error_; }
  std::string& Out() { return out_; }

  // Hands the text written so far to `sink` whenever it reaches `pieceBytes`
  // (and at Flush), so a long text never has to sit whole in one growing
  // buffer. Out() then holds only what has not been handed over yet.
  void StreamTo(std::function<void(std::string&&)> sink, size_t pieceBytes = size_t{4} << 20);
  void Flush();

  // Writes as one string value the JSON text that `encode` writes into the
  // writer it is given (indented or not). `encode` runs once; the text is
  // never held whole: its pieces are escaped into this writer as they come.
  void EncodedString(bool indent, const std::function<void(Writer&)>& encode);

  // For a reader that takes a long string apart from the text around it
  // (the window's page): a string written with EncodedString as a member of
  // the outermost object is written as "" here, and `sink` gets the
  // member's key and then the string's own text, unescaped, in pieces that
  // end between its values, each as it is written. Its encoding runs once.
  // Elsewhere EncodedString writes as it always does.
  void KeepEncodedStrings(std::function<void(std::string_view key, std::string&& piece)> sink);
  // A string value that such a reader may take apart the same way (a long
  // text member of the outermost object: its text, invalid UTF-8 as
  // U+FFFD); anywhere else, or for any other writer, String.
  void LongString(std::string_view s);

 private:
  void MaybeFlush() {
    if (sink_ && out_.size() >= pieceBytes_) Flush();
  }
  void BeforeValue();
  // `s` escaped a step at a time, each step handed to the sink when the
  // buffer is full.
  void EscapedSteps(std::string_view s);
  void Close(char bracket);
  void Newline();
  std::string out_;
  bool indent_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool afterKey_ = false;
  std::string error_;
  std::function<void(std::string&&)> sink_;
  size_t pieceBytes_ = 0;
  // Only whether the text can be written is found out (CheckEncodes).
  bool checking_ = false;
  std::function<void(std::string_view, std::string&&)> kept_;
  std::string memberKey_;  // the last key of the outermost object, with kept_
  friend Status CheckEncodes(const std::function<void(Writer&)>& encode);
};

// Whether what `encode` writes can be written (no NaN or infinite decimal),
// found without writing it: for a text that will be written as it is
// encoded, where a failure found halfway could no longer be answered.
Status CheckEncodes(const std::function<void(Writer&)>& encode);

// Appends `s` as a quoted JSON string with the house escapes.
void AppendQuoted(std::string& out, std::string_view s);
// The length AppendQuoted adds for `s`, quotes included.
size_t QuotedSize(std::string_view s);
// Appends a decimal in the house float form; false for NaN/Inf.
bool AppendDouble(std::string& out, double v);

// ---------------------------------------------------------------------------
// Traits

namespace detail {
struct FieldProbe {
  template <class M>
  void operator()(const char*, M&, unsigned = 0) {}
};
}  // namespace detail

template <class T>
concept HasJsonFields = requires(T& t, detail::FieldProbe& p) { T::JsonFields(t, p); };

template <class T>
concept HasCustomEncode = requires(Writer& w, const T& t) { JsonEncode(w, t); };
template <class T>
concept HasCustomDecode = requires(Value& v, T& t) {
  { JsonDecode(v, t) } -> std::same_as<Status>;
};

template <class T>
concept HasCustomIsEmpty = requires(const T& t) {
  { JsonIsEmpty(t) } -> std::same_as<bool>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptional<Box<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

// Whether kOmitEmpty leaves the value out.
template <class T>
bool IsEmptyValue(const T& v) {
  if constexpr (HasCustomIsEmpty<T>) return JsonIsEmpty(v);
  else if constexpr (std::is_same_v<T, bool>) return !v;
  else if constexpr (std::is_arithmetic_v<T>) return v == 0;
  else if constexpr (std::is_same_v<T, std::string>) return v.empty();
  else if constexpr (IsOptional<T>::value) return !v.has_value();
  else if constexpr (IsVector<T>::value || IsStringMap<T>::value) return v.empty();
  else if constexpr (std::is_same_v<T, Value>) return v.is_null() || ((v.is_object() || v.is_array()) && v.empty());
  else return false;  // records by value are always written
}

// ---------------------------------------------------------------------------
// Encoding

template <class T>
void Encode(Writer& w, const T& v, unsigned flags = kNone);

namespace detail {
struct FieldEncoder {
  Writer& w;
  template <class M>
  void operator()(const char* key, const M& m, unsigned flags = kNone) {
    if ((flags & kOmitEmpty) && IsEmptyValue(m)) return;
    w.Key(key);
    Encode(w, m, flags);
  }
};
}  // namespace detail

template <class T>
void Encode(Writer& w, const T& v, unsigned flags) {
  if constexpr (HasCustomEncode<T>) {
    JsonEncode(w, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.Int(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.Uint(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.Double(static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.String(v);
  } else if constexpr (std::is_same_v<T, Value>) {
    w.Write(v);
  } else if constexpr (IsOptional<T>::value) {
    if (v) Encode(w, *v, flags & ~kOmitEmpty);
    else w.Null();
  } else if constexpr (IsVector<T>::value) {
    if (v.empty() && !(flags & kEmptyArray)) {
      w.Null();
      return;
    }
    w.BeginArray();
    for (const auto& e : v) Encode(w, e);
    w.EndArray();
  } else if constexpr (IsStringMap<T>::value) {
    w.BeginObject();
    for (const auto& [k, e] : v) {
      w.Key(k);
      Encode(w, e);
    }
    w.EndObject();
  } else if constexpr (HasJsonFields<T>) {
    w.BeginObject();
    detail::FieldEncoder enc{w};
    T::JsonFields(v, enc);
    w.EndObject();
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form");
  }
}

namespace detail {
// Joins the pieces into one string of exactly their size, letting go of each
// piece once copied.
std::string JoinPieces(std::vector<std::string>& pieces, std::string& rest);
}  // namespace detail

// The JSON text that `encode` writes, or the writer's failure.
Result<std::string> MarshalWith(const std::function<void(Writer&)>& encode, bool indent = false);

// JSON text of a value; fails only for NaN or infinite decimals. A long text
// is built in pieces and joined once, so it is never copied while growing.
template <class T>
Result<std::string> Marshal(const T& v, bool indent = false) {
  return MarshalWith([&v](Writer& w) { Encode(w, v); }, indent);
}

// ---------------------------------------------------------------------------
// Reading text without building a tree (records decode straight from it)

class Reader {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject, kEnd, kInvalid };

  // `text` must stay alive while reading; invalid UTF-8 is repaired first.
  explicit Reader(std::string_view text);

  Kind Peek();
  Status ReadNull();
  Status ReadBool(bool& out);
  Status ReadString(std::string& out);
  // Reads a string by decoding it over its own raw text, which escapes only
  // shrink: the text being read is changed, so the Reader must be over text
  // its caller may change. `out` is where the decoded string now lies: in
  // that text, unless the Reader had to repair invalid UTF-8 into a copy.
  Status ReadStringOver(std::string_view& out);
  // Integers refuse fractions, exponents and values out of range.
  Status ReadInt(int64_t& out, std::string_view want = "integer");
  Status ReadUint(uint64_t& out, std::string_view want = "integer");
  Status ReadDouble(double& out);
  Status BeginObject();
  // The next key of the open object, or false at its end.
  Result<bool> NextKey(std::string& key);
  Status BeginArray();
  // Whether the open array has another element.
  Result<bool> NextElement();
  Status ReadValue(Value& out);
  Status Skip();
  // Only white space may follow the value.
  Status Finish();
  // From here on at most `count` values are read by ReadValue (each nested
  // element and member counts) and ReadStringOver; past it they fail.
  void LimitValues(size_t count) { valueLimit_ = valuesLeft_ = count; }
  // From here on the pages of text already read go back to the system as
  // reading goes on, so a long text and what is decoded from it are never
  // both held whole. The text then reads as zeros behind the cursor: only
  // for text in writable memory that its caller drops once reading is done,
  // and never with ReadStringOver (whose strings lie in the text).
  void DropBehind();
  // "cannot unmarshal <kind> into a value of type <want>" for the next value.
  Error TypeMismatch(std::string_view want);

 private:
  // The escape at the cursor (a backslash), decoded at `w`; returns the end.
  Result<char*> DecodeEscape(char* w);
  // From the escape at the cursor to the string's closing quote, decoded at `w`.
  Result<char*> DecodeRest(char* w);
  std::string fixed_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  size_t valueLimit_ = SIZE_MAX;
  size_t valuesLeft_ = SIZE_MAX;
  // Counts one value against LimitValues.
  Status TakeValue();
  // Hands back the whole pages between kept_ and the cursor, once they are many.
  void MaybeDrop() {
    if (kept_ && p_ - kept_ >= kDropBytes) Drop();
  }
  void Drop();
  static constexpr ptrdiff_t kDropBytes = ptrdiff_t{2} << 20;
  const char* kept_ = nullptr;  // with DropBehind: where the text is still held
  std::vector<bool> needComma_;
  friend struct ReaderAccess;
};

// Parses JSON text into a tree. Invalid UTF-8 inside strings reads as U+FFFD.
Result<Value> Parse(std::string_view text);

// Letter-case-insensitive equality of field names.
bool FoldEqual(std::string_view a, std::string_view b);

template <class T>
Status Decode(Value& node, T& out);
template <class T>
Status Read(Reader& r, T& out);

namespace detail {

Error TypeError(const Value& node, std::string_view want);
Error FieldError(std::string_view field, Error inner);

// Where each field of a record lives, and how to read it.
template <class T>
struct FieldTable {
  struct Entry {
    std::string_view key;
    size_t offset;
    Status (*read)(Reader&, void*);
    Status (*decode)(Value&, void*);
  };
  std::vector<Entry> entries;

  const Entry* Find(std::string_view key) const {
    for (const auto& e : entries)
      if (e.key.size() == key.size() && std::memcmp(e.key.data(), key.data(), key.size()) == 0) return &e;
    for (const auto& e : entries)
      if (FoldEqual(e.key, key)) return &e;
    return nullptr;
  }
};

template <class M>
Status ReadInto(Reader& r, void* p) {
  return Read(r, *static_cast<M*>(p));
}
template <class M>
Status DecodeInto(Value& v, void* p) {
  return Decode(v, *static_cast<M*>(p));
}

template <class T>
struct TableBuilder {
  const T* base;
  FieldTable<T> table;
  template <class M>
  void operator()(const char* key, M& m, unsigned = 0) {
    size_t off = static_cast<size_t>(reinterpret_cast<const char*>(&m) - reinterpret_cast<const char*>(base));
    table.entries.push_back({key, off, &ReadInto<M>, &DecodeInto<M>});
  }
};

template <class T>
const FieldTable<T>& Fields() {
  static const FieldTable<T> table = [] {
    T probe{};
    TableBuilder<T> b{&probe, {}};
    T::JsonFields(probe, b);
    return std::move(b.table);
  }();
  return table;
}

template <class T>
Status CheckedInteger(int64_t v, T& out, const char* text, std::string_view want) {
  if constexpr (std::is_signed_v<T>) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      return Fail(Error(fmt::format("cannot unmarshal number {} into a value of type {}", text, want),
                        Error::Kind::kPlain, "json.field"));
  } else {
    if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<T>::max())
      return Fail(Error(fmt::format("cannot unmarshal number {} into a value of type {}", text, want),
                        Error::Kind::kPlain, "json.field"));
  }
  out = static_cast<T>(v);
  return Ok();
}

}  // namespace detail

// Decoding from a tree (strings are moved out of it).
template <class T>
Status Decode(Value& node, T& out) {
  if constexpr (HasCustomDecode<T>) {
    return JsonDecode(node, out);
  } else if constexpr (std::is_same_v<T, Value>) {
    out = std::move(node);
    return Ok();
  } else if constexpr (IsOptional<T>::value) {
    if (node.is_null()) {
      out.reset();
      return Ok();
    }
    typename T::value_type inner{};
    NUVRA_CHECK(Decode(node, inner));
    out = std::move(inner);
    return Ok();
  } else {
    if (node.is_null()) {
      out = T{};
      return Ok();
    }
    if constexpr (std::is_same_v<T, bool>) {
      if (!node.is_boolean()) return Fail(detail::TypeError(node, "boolean"));
      out = node.get<bool>();
      return Ok();
    } else if constexpr (std::is_integral_v<T>) {
      if (node.is_number_unsigned()) {
        if (node.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<T>::max()))
          return Fail(detail::TypeError(node, "integer"));
        out = static_cast<T>(node.get<uint64_t>());
        return Ok();
      }
      if (!node.is_number_integer()) return Fail(detail::TypeError(node, "integer"));
      std::string t = node.dump();
      return detail::CheckedInteger(node.get<int64_t>(), out, t.c_str(), "integer");
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!node.is_number()) return Fail(detail::TypeError(node, "number"));
      out = node.get<T>();
      return Ok();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!node.is_string()) return Fail(detail::TypeError(node, "string"));
      out = std::move(node.get_ref<std::string&>());
      return Ok();
    } else if constexpr (IsVector<T>::value) {
      if (!node.is_array()) return Fail(detail::TypeError(node, "array"));
      out.clear();
      out.resize(node.size());
      for (size_t i = 0; i < node.size(); ++i) NUVRA_CHECK(Decode(node[i], out[i]));
      return Ok();
    } else if constexpr (IsStringMap<T>::value) {
      if (!node.is_object()) return Fail(detail::TypeError(node, "object"));
      out.clear();
      for (auto& [k, v] : node.items()) {
        typename T::mapped_type m{};
        if (auto r = Decode(v, m); !r) return Fail(detail::FieldError(k, std::move(r).error()));
        out.insert_or_assign(k, std::move(m));
      }
      return Ok();
    } else if constexpr (HasJsonFields<T>) {
      if (!node.is_object()) return Fail(detail::TypeError(node, "object"));
      const auto& table = detail::Fields<T>();
      // Exact spellings first, so they win over other letter cases.
      std::vector<const void*> exact;
      for (int pass = 0; pass < 2; ++pass) {
        for (auto it = node.begin(); it != node.end(); ++it) {
          const auto* e = pass == 0 ? nullptr : table.Find(it.key());
          if (pass == 0) {
            for (const auto& cand : table.entries)
              if (cand.key == it.key()) e = &cand;
            if (!e) continue;
            exact.push_back(e);
          } else {
            if (!e || e->key == it.key()) continue;
            if (std::find(exact.begin(), exact.end(), e) != exact.end()) continue;
          }
          if (auto r = e->decode(it.value(), reinterpret_cast<char*>(&out) + e->offset); !r)
            return Fail(detail::FieldError(e->key, std::move(r).error()));
        }
      }
      return Ok();
    } else {
      static_assert(sizeof(T) == 0, "type has no JSON form");
    }
  }
}

template <class T>
concept HasCustomRead = requires(Reader& r, T& t) {
  { JsonRead(r, t) } -> std::same_as<Status>;
};

// Decoding straight from text.
template <class T>
Status Read(Reader& r, T& out) {
  using K = Reader::Kind;
  if constexpr (HasCustomRead<T>) {
    return JsonRead(r, out);
  } else if constexpr (HasCustomDecode<T> || std::is_same_v<T, Value>) {
    Value v;
    NUVRA_CHECK(r.ReadValue(v));
    return Decode(v, out);
  } else if constexpr (IsOptional<T>::value) {
    if (r.Peek() == K::kNull) {
      out.reset();
      return r.ReadNull();
    }
    typename T::value_type inner{};
    NUVRA_CHECK(Read(r, inner));
    out = std::move(inner);
    return Ok();
  } else {
    if (r.Peek() == K::kNull) {
      out = T{};
      return r.ReadNull();
    }
    if constexpr (std::is_same_v<T, bool>) {
      return r.ReadBool(out);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      int64_t v;
      NUVRA_CHECK(r.ReadInt(v));
      if constexpr (std::is_same_v<T, int64_t>) {
        out = v;
        return Ok();
      } else {
        return detail::CheckedInteger(v, out, std::to_string(v).c_str(), "integer");
      }
    } else if constexpr (std::is_integral_v<T>) {
      uint64_t v;
      NUVRA_CHECK(r.ReadUint(v));
      if (v > std::numeric_limits<T>::max()) return Fail(r.TypeMismatch("integer"));
      out = static_cast<T>(v);
      return Ok();
    } else if constexpr (std::is_floating_point_v<T>) {
      double d;
      NUVRA_CHECK(r.ReadDouble(d));
      out = static_cast<T>(d);
      return Ok();
    } else if constexpr (std::is_same_v<T, std::string>) {
      out.clear();
      return r.ReadString(out);
    } else if constexpr (IsVector<T>::value) {
      NUVRA_CHECK(r.BeginArray());
      out.clear();
      for (;;) {
        NUVRA_TRY(bool more, r.NextElement());
        if (!more) return Ok();
        NUVRA_CHECK(Read(r, pages::GrowBack(out)));
      }
    } else if constexpr (IsStringMap<T>::value) {
      NUVRA_CHECK(r.BeginObject());
      out.clear();
      std::string key;
      for (;;) {
        NUVRA_TRY(bool more, r.NextKey(key));
        if (!more) return Ok();
        typename T::mapped_type m{};
        if (auto st = Read(r, m); !st) return Fail(detail::FieldError(key, std::move(st).error()));
        out.insert_or_assign(key, std::move(m));
      }
    } else if constexpr (HasJsonFields<T>) {
      const auto& table = detail::Fields<T>();
      NUVRA_CHECK(r.BeginObject());
      std::string key;
      for (;;) {
        NUVRA_TRY(bool more, r.NextKey(key));
        if (!more) return Ok();
        const auto* e = table.Find(key);
        if (!e) {
          NUVRA_CHECK(r.Skip());
          continue;
        }
        if (auto st = e->read(r, reinterpret_cast<char*>(&out) + e->offset); !st)
          return Fail(detail::FieldError(e->key, std::move(st).error()));
      }
    } else {
      static_assert(sizeof(T) == 0, "type has no JSON form");
    }
  }
}

// Parses text into a value of T (starting from T{}).
template <class T>
Status UnmarshalInto(std::string_view text, T& out) {
  Reader r(text);
  NUVRA_CHECK(Read(r, out));
  return r.Finish();
}

// As UnmarshalInto, taking the text: its pages go back to the system as they
// are read (see Reader::DropBehind), and it is empty afterwards.
template <class T>
Status UnmarshalTaking(std::string&& text, T& out) {
  Status status = Ok();
  {
    Reader r(text);
    r.DropBehind();
    status = Read(r, out);
    if (status) status = r.Finish();
  }
  // Freed memory is kept for the next call: the rest of a long text, read
  // and done with, goes back now.
  pages::Release(text.data(), text.size());
  std::string().swap(text);
  return status;
}

template <class T>
Result<T> Unmarshal(std::string_view text) {
  T out{};
  NUVRA_CHECK(UnmarshalInto(text, out));
  return out;
}

// The value as its JSON form would read back; null when it cannot be written.
template <class T>
Value ToValue(const T& v) {
  auto text = Marshal(v);
  if (!text) return nullptr;
  auto parsed = Parse(*text);
  return parsed ? std::move(*parsed) : Value(nullptr);
}

}  // namespace nuvra::json
