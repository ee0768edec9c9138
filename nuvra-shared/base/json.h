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
// `Status JsonDecode(json::Value&, T&)` found by ADL, and
// `bool JsonIsEmpty(const T&)` to tell kOmitEmpty when they count as empty.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "nuvra-shared/base/error.h"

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

 private:
  void BeforeValue();
  void Close(char bracket);
  void Newline();
  std::string out_;
  bool indent_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool afterKey_ = false;
  std::string error_;
};

// Appends `s` as a quoted JSON string with the house escapes.
void AppendQuoted(std::string& out, std::string_view s);
// Appends a decimal in the house float form; false for NaN/Inf.
bool AppendDouble(std::string& out, double v);

// ---------------------------------------------------------------------------
// Reading

// Parses JSON text. Invalid UTF-8 inside strings reads as U+FFFD.
Result<Value> Parse(std::string_view text);

// Letter-case-insensitive equality of field names.
bool FoldEqual(std::string_view a, std::string_view b);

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

// JSON text of a value; fails only for NaN or infinite decimals.
template <class T>
Result<std::string> Marshal(const T& v, bool indent = false) {
  Writer w(indent);
  Encode(w, v);
  if (w.Failed()) return Fail(Error(w.ErrorText()));
  return std::move(w.Out());
}

// ---------------------------------------------------------------------------
// Decoding (from a parsed tree; strings are moved out of it)

template <class T>
Status Decode(Value& node, T& out);

namespace detail {

Error TypeError(const Value& node, std::string_view want);
Error FieldError(std::string_view field, Error inner);
const char* KindName(const Value& node);

struct KeyCollector {
  std::vector<const char*> keys;
  template <class M>
  void operator()(const char* key, M&, unsigned = 0) {
    keys.push_back(key);
  }
};

// Matches the object's members to the field keys: exact first, then by case.
std::vector<Value*> MatchFields(Value& object, const std::vector<const char*>& keys);

template <class T>
const std::vector<const char*>& FieldKeys() {
  static const std::vector<const char*> keys = [] {
    KeyCollector kc;
    T probe{};
    T::JsonFields(probe, kc);
    return kc.keys;
  }();
  return keys;
}

struct FieldDecoder {
  std::vector<Value*> matched;
  size_t index = 0;
  Status status;
  template <class M>
  void operator()(const char* key, M& m, unsigned = 0) {
    Value* node = matched[index++];
    if (!node || !status) return;
    if (auto r = Decode(*node, m); !r) status = Fail(FieldError(key, std::move(r).error()));
  }
};

template <class T>
Status DecodeInteger(Value& node, T& out) {
  if (node.is_number_integer() && !node.is_number_unsigned()) {
    int64_t v = node.get<int64_t>();
    if constexpr (std::is_signed_v<T>) {
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return Fail(TypeError(node, "integer"));
    } else {
      if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<T>::max()) return Fail(TypeError(node, "integer"));
    }
    out = static_cast<T>(v);
    return Ok();
  }
  if (node.is_number_unsigned()) {
    uint64_t v = node.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return Fail(TypeError(node, "integer"));
    out = static_cast<T>(v);
    return Ok();
  }
  return Fail(TypeError(node, "integer"));
}

}  // namespace detail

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
      return detail::DecodeInteger(node, out);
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
      detail::FieldDecoder dec{detail::MatchFields(node, detail::FieldKeys<T>())};
      T::JsonFields(out, dec);
      return dec.status;
    } else {
      static_assert(sizeof(T) == 0, "type has no JSON form");
    }
  }
}

// Parses text into a value of T (starting from T{}).
template <class T>
Result<T> Unmarshal(std::string_view text) {
  NUVRA_TRY(Value tree, Parse(text));
  T out{};
  NUVRA_CHECK(Decode(tree, out));
  return out;
}

template <class T>
Status UnmarshalInto(std::string_view text, T& out) {
  NUVRA_TRY(Value tree, Parse(text));
  return Decode(tree, out);
}

}  // namespace nuvra::json
