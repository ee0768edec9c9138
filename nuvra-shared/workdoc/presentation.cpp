/*
 * Reads, writes and edits the slide state stored in a document's extensions. Reading goes from
 * StoredValue through JsonDecode, which splits the object into typed fields and unknown keys;
 * writing goes back through StoredObject, which merges them again. Slide numbers are integers in
 * memory and text in JSON, converted by ToSlideMap and FromSlideMap. WithPresentationState decodes
 * the old value before it replaces it, so the write path depends on the read path.
 */
#include "nuvra-shared/workdoc/presentation.h"

#include <algorithm>
#include <charconv>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::workdoc {

namespace {

// The known keys with slide numbers as the decimal text they are stored as.
struct StoredFields {
  std::string autoSplit;
  std::map<std::string, PresentationBlockOverride> blockOverrides;
  std::vector<PresentationExtraBlock> extraBlocks;
  std::map<std::string, std::string> slideTransitions;
  std::map<std::string, SlideBackground> slideBackgrounds;
  std::optional<PresentationTheme> theme;
  // The names here must match kKnownKeys and the keys written by StoredObject. A key missing from
  // kKnownKeys would also be collected as unknown, and one listed there but not read here would be
  // lost on the next write.
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("autoSplit", s.autoSplit);
    v("blockOverrides", s.blockOverrides);
    v("extraBlocks", s.extraBlocks);
    v("slideTransitions", s.slideTransitions);
    v("slideBackgrounds", s.slideBackgrounds);
    v("theme", s.theme);
  }
};

constexpr std::string_view kKnownKeys[] = {"autoSplit",        "blockOverrides",   "extraBlocks",
                                           "slideTransitions", "slideBackgrounds", "theme"};

// A decimal integer with an optional sign, as slide numbers are keyed.
std::optional<int64_t> ParseSlideNumber(std::string_view s) {
  // std::from_chars does not accept a leading plus, so "+2" is parsed as "2".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be used up, so "2x" fails, as does a number too large for int64_t.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Moves the values out of `in`. Different texts can name the same slide; the one later in text
// order wins, so of "02" and "2" the value under "2" stays.
template <class T>
Status ToSlideMap(const char* field, std::map<std::string, T>& in, std::map<int64_t, T>& out) {
  out.clear();
  for (auto& [key, value] : in) {
    auto n = ParseSlideNumber(key);
    if (!n) return Failf("{}: invalid slide number {}", field, text::Quote(key));
    out.insert_or_assign(*n, std::move(value));
  }
  return Ok();
}

template <class T>
std::map<std::string, T> FromSlideMap(const std::map<int64_t, T>& in) {
  std::map<std::string, T> out;
  for (const auto& [n, value] : in) out.emplace(std::to_string(n), value);
  return out;
}

// Adds `key` to the object unless the value cannot be encoded.
template <class T>
void PutPart(json::Value& object, const char* key, const T& value) {
  // Goes through JSON text to get a tree that can be put into the object.
  auto text = json::Marshal(value);
  if (!text) return;
  auto tree = json::Parse(*text);
  if (!tree) return;
  object[key] = std::move(*tree);
}

json::Value StoredObject(const PresentationState& s) {
  json::Value object = json::Value::object();
  // Unknown keys go in first, so a known part that is written replaces an entry of the same name.
  for (const auto& [key, value] : s.unknown) object[key] = value;
  if (!s.autoSplit.empty() && s.autoSplit != "none") object["autoSplit"] = s.autoSplit;
  if (!s.blockOverrides.empty()) PutPart(object, "blockOverrides", s.blockOverrides);
  if (!s.extraBlocks.empty()) PutPart(object, "extraBlocks", s.extraBlocks);
  if (!s.slideTransitions.empty()) PutPart(object, "slideTransitions", FromSlideMap(s.slideTransitions));
  if (!s.slideBackgrounds.empty()) PutPart(object, "slideBackgrounds", FromSlideMap(s.slideBackgrounds));
  if (s.theme) PutPart(object, "theme", *s.theme);
  return object;
}

// Treats a stored null like a missing entry. The pointer refers into the document and is valid
// only while that entry exists.
const json::Value* StoredValue(const NativeDocument& doc) {
  auto it = doc.extensions.find(kPresentationExtension);
  if (it == doc.extensions.end() || it->second.is_null()) return nullptr;
  return &it->second;
}

}  // namespace

bool IsKnownPresentationKey(std::string_view key) {
  return std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) != std::end(kKnownKeys);
}

Status JsonDecode(json::Value& node, PresentationState& state) {
  if (!node.is_object()) return Fail(json::detail::TypeError(node, "object"));
  // Built up in a local value and moved to `state` at the very end, so a failed decode leaves the
  // caller's state untouched.
  PresentationState out;
  for (const auto& [key, value] : node.items()) {
    if (!IsKnownPresentationKey(key)) out.unknown.emplace(key, value);
  }
  StoredFields fields;
  NUVRA_CHECK(json::Decode(node, fields));
  NUVRA_CHECK(ToSlideMap("slideTransitions", fields.slideTransitions, out.slideTransitions));
  NUVRA_CHECK(ToSlideMap("slideBackgrounds", fields.slideBackgrounds, out.slideBackgrounds));
  out.autoSplit = std::move(fields.autoSplit);
  out.blockOverrides = std::move(fields.blockOverrides);
  out.extraBlocks = std::move(fields.extraBlocks);
  out.theme = std::move(fields.theme);
  state = std::move(out);
  return Ok();
}

void JsonEncode(json::Writer& w, const PresentationState& state) { w.Write(StoredObject(state)); }

Result<PresentationState> DecodePresentationState(const NativeDocument& doc) {
  PresentationState state;
  const json::Value* stored = StoredValue(doc);
  if (!stored) return state;
  // JsonDecode takes a mutable node, and the document is const.
  json::Value copy = *stored;
  if (auto r = JsonDecode(copy, state); !r) return Fail(Error::Wrap("decode presentation state", std::move(r).error()));
  return state;
}

PresentationState ReadPresentationState(const NativeDocument& doc) {
  auto state = DecodePresentationState(doc);
  return state ? std::move(*state) : PresentationState{};
}

// The stored object is replaced as a whole, not merged. Unknown keys survive only if they are in
// `state`, so start from the state read from this document; a freshly made one drops them.
NativeDocument WithPresentationState(const NativeDocument& doc, const PresentationState& state) {
  // A value we cannot read may hold the user's work; leave it as it is.
  if (!DecodePresentationState(doc)) return doc;
  NativeDocument out = doc;
  json::Value object = StoredObject(state);
  if (object.empty()) out.extensions.erase(kPresentationExtension);
  else out.extensions[kPresentationExtension] = std::move(object);
  return out;
}

PresentationTheme PresentationState::EffectiveTheme() const { return theme ? *theme : DefaultPresentationTheme(); }

SlideBackground PresentationState::BackgroundForSlide(int64_t n) const {
  auto it = slideBackgrounds.find(n);
  // SetSlideBackground never stores "inherit", but decoded or directly edited maps can contain it.
  if (it != slideBackgrounds.end() && it->second.kind != "inherit") return it->second;
  return EffectiveTheme().background;
}

// Setting a slide that already has a background replaces it.
void PresentationState::SetSlideBackground(int64_t n, const SlideBackground& background) {
  if (n < 1) return;
  if (background.kind.empty() || background.kind == "inherit") {
    slideBackgrounds.erase(n);
    return;
  }
  slideBackgrounds.insert_or_assign(n, background);
}

// Appends without looking for the id, so adding the same block twice gives two entries.
void PresentationState::AddExtraBlock(int64_t n, const Block& block, const BlockFrame& frame) {
  extraBlocks.push_back(PresentationExtraBlock{block.id, std::max<int64_t>(n, 1), block, normalizeFrame(frame)});
}

// A missing height or rotation stays missing, and zIndex is not touched.
BlockFrame normalizeFrame(const BlockFrame& in) {
  BlockFrame f = in;
  f.x = std::clamp(f.x, 0.0, 100.0);
  f.y = std::clamp(f.y, 0.0, 100.0);
  f.width = std::clamp(f.width, 1.0, 100.0);
  if (f.rotation) f.rotation = std::clamp(*f.rotation, -360.0, 360.0);
  // Must come after the clamps, as it needs x within 0..100. The cut may go below the minimum of
  // 1: x 99.5 with width 10 leaves 0.5.
  if (f.x + f.width > 100) f.width = 100 - f.x;
  if (f.height) {
    double h = std::clamp(*f.height, 1.0, 100.0);
    if (f.y + h > 100) h = 100 - f.y;
    f.height = h;
  }
  return f;
}

}  // namespace nuvra::workdoc
