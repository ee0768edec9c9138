/*
 * Converts Time to and from JSON text: unset is written as the year 1 text, and null, an empty
 * text or that same text are read as unset.
 */
#include "nuvra-shared/cloudapi/account.h"

namespace nuvra::cloudapi {

namespace {
constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";
}

void JsonEncode(json::Writer& w, const Time& t) {
  if (!t.value) return w.String(kZeroTime);
  w.String(FormatRFC3339NanoUTC(*t.value));
}

Status JsonDecode(json::Value& v, Time& t) {
  // Cleared first, so a failed decode leaves the time unset and not at its former value.
  t.value.reset();
  if (v.is_null()) return Ok();
  if (!v.is_string()) return Fail(Error("time must be an RFC 3339 text"));
  const auto& s = v.get_ref<const std::string&>();
  if (s.empty() || s == kZeroTime) return Ok();
  auto parsed = ParseRFC3339(s);
  if (!parsed) {
    // Year 1 and other times outside the clock's range count as unset.
    if (s.starts_with("0001-")) return Ok();
    return Fail(parsed.error());
  }
  t.value = *parsed;
  return Ok();
}

}  // namespace nuvra::cloudapi
