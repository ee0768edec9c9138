/*
 * Gathers pointers to model objects from decoded JSON by depth-first descent, and reads text or
 * whole numbers under alternative keys. ModelEntries, ValueEntries and ArrayEntries call one
 * another, so wrappers inside wrappers are followed down to the first model keys met. The pointers
 * lead into the caller's value, which must outlive them unchanged. Both field readers go through
 * Member, which makes a missing key, a null and a non-object look the same.
 */
#include "internal/ai/provider/jsonmap/jsonmap.h"

#include <charconv>
#include <cmath>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider::jsonmap {
namespace {

bool HasModelKey(const json::Value& object) {
  for (auto k : kModelKeys)
    if (object.contains(k)) return true;
  return false;
}

const json::Value* Member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

void ArrayEntries(const json::Value& array, std::vector<const json::Value*>& out);

std::vector<const json::Value*> ValueEntries(const json::Value& object, std::string_view key) {
  std::vector<const json::Value*> out;
  const json::Value* v = Member(object, key);
  if (!v) return out;
  if (v->is_object()) {
    // Model keys win over container keys here, the reverse of ModelEntries:
    // {"data":{"id":"a","models":[...]}} yields the object under data, not its models.
    if (HasModelKey(*v)) {
      out.push_back(v);
      return out;
    }
    for (auto ck : kContainerKeys) {
      out = ValueEntries(*v, ck);
      if (!out.empty()) return out;
    }
    return out;
  }
  if (v->is_array()) ArrayEntries(*v, out);
  return out;
}

void ArrayEntries(const json::Value& array, std::vector<const json::Value*>& out) {
  for (const auto& e : array) {
    if (!e.is_object()) continue;
    if (HasModelKey(e)) {
      out.push_back(&e);
      continue;
    }
    auto inner = ModelEntries(e);
    out.insert(out.end(), inner.begin(), inner.end());
  }
}

std::string NumberText(const json::Value& v) {
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  double d = v.get<double>();
  // The longest finite doubles need about 330 characters in fixed form (309 digits before the
  // point, or some 324 after it), so 400 bytes are enough.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> ParseWhole(std::string_view s) {
  // from_chars accepts a minus but no plus. Text left over after the digits, as in "12b" or "1.5",
  // and overflow both give no value.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::vector<const json::Value*> ModelEntries(const json::Value& value) {
  std::vector<const json::Value*> out;
  if (value.is_object()) {
    // Containers come before the object's own keys, so {"id":"x","data":[{"id":"a"}]} yields a,
    // not the wrapper. The first container with entries ends the search; later ones are not added.
    for (auto ck : kContainerKeys) {
      out = ValueEntries(value, ck);
      if (!out.empty()) return out;
    }
    if (HasModelKey(value)) out.push_back(&value);
    return out;
  }
  if (value.is_array()) ArrayEntries(value, out);
  return out;
}

std::string FirstString(const json::Value& object, std::initializer_list<std::string_view> keys) {
  for (auto k : keys) {
    const json::Value* v = Member(object, k);
    if (!v) continue;
    if (v->is_string()) {
      auto t = text::TrimSpace(v->get_ref<const std::string&>());
      if (!t.empty()) return std::string(t);
    } else if (v->is_number()) {
      return NumberText(*v);
    }
  }
  return {};
}

std::optional<int64_t> FirstInt64(const json::Value& object, std::initializer_list<std::string_view> keys) {
  for (auto k : keys) {
    const json::Value* v = Member(object, k);
    if (!v) continue;
    if (v->is_number_unsigned()) return static_cast<int64_t>(v->get<uint64_t>());
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
      double d = std::trunc(v->get<double>());
      // Casting a double outside the int64 range is undefined, so the bound stays just under 2^63
      // (about 9.223e18). A value beyond it passes the turn to the next key.
      if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
      continue;
    }
    if (v->is_string()) {
      if (auto n = ParseWhole(text::TrimSpace(v->get_ref<const std::string&>()))) return n;
    }
  }
  return std::nullopt;
}

}  // namespace nuvra::ai::provider::jsonmap
