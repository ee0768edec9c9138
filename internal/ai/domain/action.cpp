/*
 * Reads loosely typed JSON into integers and text lists, and checks a document action before use.
 * The decoders accept several spellings of one value and assign the target only once the whole
 * input has been read, so a failed decode leaves it as it was. Validate goes from mode and content
 * to the plan's version and lists, and checks sources before claims because claims refer to them.
 */
#include "internal/ai/domain/action.h"

#include <charconv>
#include <optional>
#include <unordered_set>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::domain {

namespace {

// A decimal integer with an optional sign, nothing else.
std::optional<int64_t> ParseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // std::from_chars takes a minus sign but no plus, so the sign is handled here. A second sign is
  // refused, or "+-5" would be read as -5.
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  // The minus goes back on before parsing because the lowest int64_t has no positive counterpart.
  std::string buf = negative ? "-" : "";
  buf.append(s);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  // Overflow sets ec; leftover characters, as in "12a" or "1.5", leave end short of the buffer's
  // end.
  if (ec != std::errc() || end != buf.data() + buf.size()) return std::nullopt;
  return v;
}

}  // namespace

void JsonEncode(json::Writer& w, const FlexibleInt& v) { w.Int(v.value); }

Status JsonDecode(json::Value& node, FlexibleInt& v) {
  // Working on the JSON text lets 12 and "12" take the same path once the quotes are stripped.
  // Other kinds of value, such as true, fail in ParseDecimal.
  std::string raw = node.dump();
  std::string_view t = text::TrimSpace(raw);
  if (t == "null" || t == "\"\"") return Ok();
  while (!t.empty() && t.front() == '"') t.remove_prefix(1);
  while (!t.empty() && t.back() == '"') t.remove_suffix(1);
  std::optional<int64_t> parsed = ParseDecimal(t);
  if (!parsed) return FailForUser("valor entero inválido {}", text::Quote(t));
  v.value = *parsed;
  return Ok();
}

void JsonEncode(json::Writer& w, const FlexibleStringList& v) {
  w.BeginArray();
  for (const auto& s : v.items) w.String(s);
  w.EndArray();
}

Status JsonDecode(json::Value& node, FlexibleStringList& v) {
  if (node.is_null()) return Ok();
  if (node.is_array()) {
    // Decoded into a temporary so that a bad element does not leave a half-filled list behind.
    std::vector<std::string> items;
    NUVRA_CHECK(json::Decode(node, items));
    v.items = std::move(items);
    return Ok();
  }
  std::string s;
  NUVRA_CHECK(json::Decode(node, s));
  std::string_view t = text::TrimSpace(s);
  // A blank string, like null, keeps the items already there, whereas an empty array clears them.
  if (t.empty()) return Ok();
  if (t.find('\n') == std::string_view::npos) {
    v.items = {std::string(t)};
    return Ok();
  }
  std::vector<std::string> items;
  // Pieces are trimmed and blank ones dropped: "a\n\n b" gives "a" and "b". t is not blank, so at
  // least one item remains.
  for (std::string_view piece : text::Split(t, "\n")) {
    piece = text::TrimSpace(piece);
    if (!piece.empty()) items.emplace_back(piece);
  }
  v.items = std::move(items);
  return Ok();
}

namespace {

// An exact, case-sensitive match; an empty mode is unknown.
bool IsKnownMode(std::string_view mode) {
  return mode == kModeAnswer || mode == kModeInsertAfterSelection || mode == kModeReplaceSelection ||
         mode == kModeReplaceDocument || mode == kModeDeleteSelection;
}

}  // namespace

Status DocumentAction::Validate() const {
  if (!IsKnownMode(mode)) return Failf("unknown mode {}", text::Quote(mode));
  if (mode == kModeDeleteSelection && !content.empty()) return Failf("deleteSelection must have empty content");
  if (!plan) return Ok();
  const DocumentPlan& p = *plan;
  // An absent version stays at its default of 0 and is refused here.
  if (p.schemaVersion.value != 1 && p.schemaVersion.value != 2) {
    return Failf("unsupported document plan schemaVersion {}", p.schemaVersion.value);
  }
  // Hash sets sized up front: a plan of many sections is checked in time
  // proportional to its size.
  std::unordered_set<std::string_view> seen(p.sections.size());
  for (size_t i = 0; i < p.sections.size(); ++i) {
    const auto& s = p.sections[i];
    if (s.id.empty() || s.role.empty()) return Failf("plan sections[{}] requires id and role", i);
    // insert reports false in second when the id is already in the set. The set holds views into
    // the plan's own strings, which stay unchanged during the check.
    if (!seen.insert(s.id).second) return Failf("plan sections[{}] has duplicate id {}", i, text::Quote(s.id));
  }
  // Cleared between lists, so an image may share an id with a section.
  seen.clear();
  seen.reserve(p.images.size());
  for (size_t i = 0; i < p.images.size(); ++i) {
    const auto& img = p.images[i];
    if (img.id.empty() || img.alt.empty()) return Failf("plan images[{}] requires id and alt", i);
    if (!seen.insert(img.id).second) return Failf("plan images[{}] has duplicate id {}", i, text::Quote(img.id));
    if (img.query.empty() && img.sourceUrl.empty()) return Failf("plan images[{}] requires query or sourceUrl", i);
  }
  // Sources get a set of their own because the claims below look their references up in it.
  std::unordered_set<std::string_view> sourceIDs(p.sources.size());
  for (size_t i = 0; i < p.sources.size(); ++i) {
    const auto& src = p.sources[i];
    if (text::IsBlank(src.id) || text::IsBlank(src.url)) return Failf("plan sources[{}] requires id and url", i);
    if (!sourceIDs.insert(src.id).second) return Failf("plan sources[{}] has duplicate id {}", i, text::Quote(src.id));
  }
  std::unordered_set<std::string_view> claimIDs(p.claims.size());
  for (size_t i = 0; i < p.claims.size(); ++i) {
    const auto& c = p.claims[i];
    if (text::IsBlank(c.id) || text::IsBlank(c.statement)) return Failf("plan claims[{}] requires id and statement", i);
    if (!claimIDs.insert(c.id).second) return Failf("plan claims[{}] has duplicate id {}", i, text::Quote(c.id));
    // References must match a source id exactly; a claim that lists none passes.
    for (const auto& ref : c.sourceIds) {
      if (!sourceIDs.contains(ref)) return Failf("plan claims[{}] references unknown source {}", i, text::Quote(ref));
    }
  }
  return Ok();
}

}  // namespace nuvra::ai::domain
