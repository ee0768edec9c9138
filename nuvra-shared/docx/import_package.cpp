/*
 * Gives the importer access to the package's parts and turns Word's attribute values into HTML
 * tags, CSS values and link addresses. readPackageParts follows the relationships from the package
 * root to the document part and on to its styles, numbering and notes, and the part readers then
 * open entries by name. BranchFilter sits between the XML parser and a handler and drops
 * moved-away content and unused alternatives. headingStyles is built once from the styles XML and
 * then answers questions by style id, while linkTracker holds the links and fields open at the
 * current point, so its Start, CharacterData and End calls must follow document order.
 */
#include "nuvra-shared/docx/import_package.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::docx::detail {

bool HasDocxExtension(std::string_view path) { return text::EqualFold(fs::Ext(path), ".docx"); }

Result<std::string> readZipFile(zip::Reader& zr, std::string_view name) {
  if (!zr.Has(name)) return Failf("{} not found in docx", name);
  return zr.Read(name);
}

// Parses the part while it is being read from the archive, without holding the whole XML in memory
// as one string.
Result<Status> walkDocumentPart(zip::Reader& zr, xml::Handler& handler, std::string_view name) {
  if (!zr.Has(name)) return Failf("{} not found in docx", name);
  NUVRA_TRY(zip::EntryStream part, zr.OpenStream(name));
  // A failed read is kept here so that the caller receives that error itself, not what the parser
  // makes of it.
  std::optional<Error> readFailure;
  Status walked = xml::ParseFrom(
      [&](char* buffer, size_t size) -> Result<size_t> {
        auto got = part.Read(buffer, size);
        if (!got) readFailure = got.error();
        return got;
      },
      handler, kPartLimits);
  if (readFailure) return Fail(std::move(*readFailure));
  return walked;
}

// Turns a relationship target into an entry name. With folder "word/", "media/a.png" becomes
// "word/media/a.png", "/word/a.xml" becomes "word/a.xml", and "word/a.xml" stays as it is because
// it already starts with the folder.
std::string resolveTarget(std::string_view target, std::string_view folder) {
  if (!folder.empty() && text::HasPrefix(target, folder)) return std::string(target);
  // An absolute target names a part from the package root.
  if (text::HasPrefix(target, "/")) return fs::Clean(target).substr(1);
  std::string joined = fs::Clean(std::string(folder) + std::string(target));
  // A path that cleans to "." names no entry, so it becomes the empty string.
  return joined == "." ? "" : joined;
}

namespace {

struct relationship {
  std::string id, target, type;
  bool external = false;
};

struct RelationshipsHandler : xml::Handler {
  std::vector<relationship> rels;
  void StartElement(std::string_view name, const xml::Attributes& attrs) override {
    if (name != "Relationship") return;
    std::string_view id = attrs.Get("Id"), target = attrs.Get("Target");
    // Without an id nothing can refer to the relationship, and without a target it leads nowhere.
    if (id.empty() || target.empty()) return;
    rels.push_back({std::string(id), std::string(target), std::string(attrs.Get("Type")),
                    text::EqualFold(attrs.Get("TargetMode"), "External")});
  }
  void EndElement(std::string_view) override {}
  void CharacterData(std::string_view) override {}
};

// The relationships part of `part`; none gives an empty list.
Result<std::vector<relationship>> readRelationshipsOf(zip::Reader& zr, std::string_view part) {
  // "word/document.xml" has its relationships in "word/_rels/document.xml.rels", a part at the
  // root such as "document.xml" in "_rels/document.xml.rels", and the package itself in
  // "_rels/.rels".
  std::string name = part.empty() ? "_rels/.rels" : fs::Dir(part) == "." ? "_rels/" + fs::Base(part) + ".rels"
                                                                        : fs::Dir(part) + "/_rels/" + fs::Base(part) + ".rels";
  if (!zr.Has(name)) return std::vector<relationship>{};
  NUVRA_TRY(std::string bytes, zr.Read(name));
  RelationshipsHandler h;
  auto st = xml::Parse(bytes, h, kPartLimits);
  // Exceeding the parser's limits is reported with the message meant for the user; other parse
  // errors keep their cause and gain a prefix.
  if (!st && st.error().Is(xml::kLimitExceeded)) return Fail(tooComplexError());
  if (!st) return Fail(Error::Wrap("parse relationships", st.error()));
  return std::move(h.rels);
}

// Compares just the last segment of the type URI, since the transitional and strict forms of the
// format differ in what precedes it. The slash check stops a longer word that merely ends in
// `last` from matching.
bool typeIs(std::string_view type, std::string_view last) {
  return text::HasSuffix(type, last) && type.size() > last.size() && type[type.size() - last.size() - 1] == '/';
}

}  // namespace

Result<PackageParts> readPackageParts(zip::Reader& zr) {
  PackageParts parts;
  // A damaged package list is no reason to refuse: the usual name is tried.
  if (auto top = readRelationshipsOf(zr, ""); top) {
    for (const auto& r : *top) {
      std::string target = resolveTarget(r.target, "");
      // The target must exist in the archive; otherwise the next relationship is tried and,
      // failing all, the preset document name stays.
      if (typeIs(r.type, "officeDocument") && !r.external && zr.Has(target)) {
        parts.document = target;
        break;
      }
    }
  }
  std::string folder = fs::Dir(parts.document) == "." ? "" : fs::Dir(parts.document) + "/";
  parts.mediaPrefix = folder + "media/";
  // Unlike the package list above, a damaged list for the document part ends the import with an
  // error. A missing one is just empty.
  NUVRA_TRY(std::vector<relationship> rels, readRelationshipsOf(zr, parts.document));
  for (const auto& r : rels) {
    if (r.external) {
      // External targets are addresses and not entry names, so they are stored as written, without
      // resolveTarget.
      parts.external[r.id] = r.target;
      continue;
    }
    std::string target = resolveTarget(r.target, folder);
    parts.rels[r.id] = target;
    // The first relationship of each type decides the part; later ones are still reachable by id
    // through parts.rels.
    if (typeIs(r.type, "styles") && parts.styles.empty()) parts.styles = target;
    else if (typeIs(r.type, "numbering") && parts.numbering.empty()) parts.numbering = target;
    else if (typeIs(r.type, "footnotes") && parts.footnotes.empty()) parts.footnotes = target;
    else if (typeIs(r.type, "endnotes") && parts.endnotes.empty()) parts.endnotes = target;
  }
  // The fallback names are not checked against the archive, so a part named here may be absent.
  auto orDefault = [&](std::string& part, std::string_view name) {
    if (part.empty()) part = folder + std::string(name);
  };
  orDefault(parts.styles, "styles.xml");
  orDefault(parts.numbering, "numbering.xml");
  orDefault(parts.footnotes, "footnotes.xml");
  orDefault(parts.endnotes, "endnotes.xml");
  return parts;
}

std::string linkAddress(std::string_view target, std::string_view anchor) {
  std::string_view t = text::TrimSpace(target);
  auto startsFold = [&](std::string_view p) { return t.size() > p.size() && text::EqualFold(t.substr(0, p.size()), p); };
  if (startsFold("http://") || startsFold("https://") || startsFold("mailto:")) {
    std::string out(t);
    if (std::string_view a = text::TrimSpace(anchor); !a.empty()) out += "#" + std::string(a);
    return out;
  }
  if (t.size() > 1 && t.front() == '#') return std::string(t);
  if (t.empty() && !text::TrimSpace(anchor).empty()) return "#" + std::string(text::TrimSpace(anchor));
  return "";
}

// Reads a field instruction such as HYPERLINK "address" \l "top": the quoted text becomes the
// target, \l supplies the anchor, and linkAddress joins and checks them. Other field types give an
// empty string.
std::string hyperlinkFieldAddress(std::string_view instruction) {
  auto words = text::Fields(instruction);
  if (words.empty() || !text::EqualFold(words[0], "HYPERLINK")) return "";
  // The address is the first argument, quoted or not; \l names an anchor.
  std::string target, anchor;
  std::string_view rest = text::TrimSpace(instruction).substr(words[0].size());
  // Takes one argument off the front of `in` and leaves the remainder there. A quoted argument may
  // contain blanks; if the closing quote is missing it runs to the end of the instruction.
  auto argument = [&](std::string_view& in) {
    in = text::TrimSpace(in);
    std::string out;
    if (!in.empty() && in.front() == '"') {
      size_t end = in.find('"', 1);
      out = std::string(in.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
      in = end == std::string_view::npos ? std::string_view() : in.substr(end + 1);
    } else {
      size_t end = in.find_first_of(" \t");
      out = std::string(in.substr(0, end));
      in = end == std::string_view::npos ? std::string_view() : in.substr(end);
    }
    return out;
  };
  // Each pass removes at least one character, as a switch loses its two and an argument starts at
  // a non-blank, so the loop ends on malformed input too.
  while (!(rest = text::TrimSpace(rest)).empty()) {
    if (rest.front() == '\\' && rest.size() >= 2) {
      char sw = rest[1];
      rest.remove_prefix(2);
      if (sw == 'l') anchor = argument(rest);
      else if (sw == 'o' || sw == 't' || sw == 'm') argument(rest);  // tooltip, frame: not addresses
      continue;
    }
    std::string a = argument(rest);
    if (target.empty()) target = a;
  }
  return linkAddress(target, anchor);
}

// Expects the extension in lower case with its dot, as lowerExt returns it. An empty result marks
// a type that readMediaEntries passes over.
std::string mimeFromExt(std::string_view ext) {
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".webp") return "image/webp";
  return "";
}

std::string lowerExt(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : text::ToLower(name.substr(dot));
}

// Hands each supported picture under `prefix` to `store` in archive order. On an error the
// pictures before it have already been stored.
Status readMediaEntries(zip::Reader& zr, const std::function<void(const std::string&, const std::string&,
                                                                     std::string)>& store,
                        size_t maxBytes, size_t maxPictures, std::string_view prefix) {
  size_t encoded = 0, pictures = 0;
  for (size_t i = 0; i < zr.Entries().size(); ++i) {
    const std::string& name = zr.Entries()[i].name;
    // The size test skips an entry that is the folder itself.
    if (name.size() <= prefix.size() || !text::HasPrefix(name, prefix)) continue;
    std::string mime = mimeFromExt(lowerExt(name));
    if (mime.empty()) continue;
    // Counted before reading, so pictures that turn out unreadable use up the allowance as well.
    if (++pictures > maxPictures) return Fail(importTooLargeError());
    auto bytes = zr.ReadIndex(i);
    if (!bytes) {
      // Exceeding an archive limit stops the import, while a picture that is merely damaged is
      // left out.
      if (bytes.error().Is(zip::kLimitExceeded)) return Fail(bytes.error());
      continue;
    }
    // The budget is measured in base64 length, four characters for every three bytes started: 10
    // bytes count as 16.
    encoded += (bytes->size() + 2) / 3 * 4;
    if (encoded > maxBytes) return Fail(importTooLargeError());
    store(name, mime, std::move(*bytes));
  }
  return Ok();
}

// A missing or damaged part reads as an empty string, so the import goes on without it; exceeding
// an archive limit is still an error.
Result<std::string> readOptionalPart(zip::Reader& zr, std::string_view name) {
  auto bytes = readZipFile(zr, name);
  if (bytes) return bytes;
  if (bytes.error().Is(zip::kLimitExceeded)) return Fail(bytes.error());
  return std::string();
}

Error importTooLargeError() {
  return Error("el documento es demasiado grande para abrirlo", ErrorCode::kTooLarge);
}

Error tooComplexError() { return Error("el documento es demasiado grande o complejo para abrirlo", ErrorCode::kTooLarge); }

Error tooDeeplyNestedError() {
  return Error(fmt::format("el documento anida tablas a más de {} niveles y no se puede abrir", kMaxTableNesting),
               ErrorCode::kUserMessage);
}

// Guesses the level from the style id alone. The digit must directly follow the stem: "Titulo2"
// gives "h2", whereas "heading 2" with a blank gives "p". Level uses this as its last resort.
std::string headingTag(std::string_view styleId) {
  std::string id = text::ToLower(styleId);
  auto has = [&](std::string_view n) { return id.find(n) != std::string::npos; };
  for (char level = '1'; level <= '6'; ++level) {
    for (std::string_view stem : {"heading", "titulo", "title"})
      if (has(std::string(stem) + level)) return std::string("h") + level;
  }
  return "p";
}

// Accepts any whole number from 0 up; levelOfOutline later maps 9 and above to body text.
std::optional<int64_t> outlineLevelValue(std::string_view value) {
  value = text::TrimSpace(value);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || v < 0) return std::nullopt;
  return v;
}

namespace {

// A character style's name, basedOn and font.
using CharacterStyle = std::tuple<std::string, std::string, std::string>;

// Collects paragraph and character styles in one pass, into separate maps. An empty styleId means
// the current style is of another type or has no id, and its content is ignored.
struct HeadingStylesHandler : xml::Handler {
  std::map<std::string, std::tuple<std::string, std::string, std::optional<int64_t>>> styles;
  std::map<std::string, CharacterStyle> characterStyles;
  std::string styleId, name, basedOn, font;
  bool character = false;
  std::optional<int64_t> outline;
  int pPrDepth = 0, rPrDepth = 0;

  void StartElement(std::string_view element, const xml::Attributes& attrs) override {
    if (element == "style") {
      std::string_view type = attrs.Get("type");
      character = text::EqualFold(type, "character");
      styleId = (character || type.empty() || text::EqualFold(type, "paragraph")) ? std::string(attrs.Get("styleId")) : "";
      name.clear(), basedOn.clear(), font.clear(), outline.reset();
    } else if (styleId.empty()) {
      return;
    } else if (element == "name") {
      name = std::string(attrs.Get("val"));
    } else if (element == "basedOn") {
      basedOn = std::string(attrs.Get("val"));
    } else if (element == "pPr") {
      ++pPrDepth;
    } else if (element == "rPr") {
      ++rPrDepth;
    } else if (element == "outlineLvl" && pPrDepth > 0) {
      outline = outlineLevelValue(attrs.Get("val"));
    } else if (element == "rFonts" && rPrDepth > 0 && character) {
      // The first of the three that is not blank becomes the style's font.
      font = firstNonEmpty({attrs.Get("ascii"), attrs.Get("hAnsi"), attrs.Get("cs")});
    }
  }
  void EndElement(std::string_view element) override {
    if (element == "pPr" && pPrDepth > 0) {
      --pPrDepth;
    } else if (element == "rPr" && rPrDepth > 0) {
      --rPrDepth;
    } else if (element == "style") {
      if (styleId.empty()) return;
      if (character) characterStyles[styleId] = {name, basedOn, font};
      else styles[styleId] = {name, basedOn, outline};
      styleId.clear();
    }
  }
  void CharacterData(std::string_view) override {}
};

// 1..6 for an outline level 0..8; 0 for body text (9) and beyond.
int64_t levelOfOutline(int64_t outline) { return outline < 9 ? std::min<int64_t>(outline + 1, 6) : 0; }

// The level of Word's built-in names "heading 1" .. "heading 9" (any letter case).
int64_t levelOfName(std::string_view name) {
  std::string n = text::ToLower(text::TrimSpace(name));
  // The name must be exactly "heading " plus one digit, nine characters in all, so "heading 10"
  // gives -1.
  if (!text::HasPrefix(n, "heading ") || n.size() != 9 || n[8] < '1' || n[8] > '9') return -1;
  // HTML stops at h6, so headings 7 to 9 become level 6.
  return std::min<int64_t>(n[8] - '0', 6);
}

}  // namespace

headingStyles headingStyles::Read(std::string_view stylesXML) {
  headingStyles out;
  HeadingStylesHandler h;
  BranchFilter filter(h);
  (void)xml::Parse(stylesXML, filter, kPartLimits);  // a damaged part keeps what was read
  for (auto& [id, e] : h.styles)
    out.styles_[id] = entry{std::move(std::get<0>(e)), std::move(std::get<1>(e)), std::get<2>(e)};
  // The code styles are found once here, each chain walked once (runs ask
  // for theirs by the thousand): an id's answer is its own font, else that
  // of the style it is based on, when the chain reaches Word's built-in
  // name for inline code.
  std::unordered_map<std::string_view, const CharacterStyle*> characters;
  characters.reserve(h.characterStyles.size());
  for (const auto& [id, e] : h.characterStyles) characters.emplace(id, &e);
  // The keys are views into h.characterStyles, which must stay unchanged while these maps are in
  // use. An empty optional means the chain does not reach the code style; a present but empty
  // string means that it does and no font was named.
  std::unordered_map<std::string_view, std::optional<std::string_view>> known;
  // Every id walked; one not known yet is on the walk under way (a loop).
  std::unordered_set<std::string_view> walked;
  std::vector<std::string_view> path;
  for (const auto& [start, e] : h.characterStyles) {
    path.clear();
    std::optional<std::string_view> answer;  // of the style past the path's end
    for (std::string_view id = start;;) {
      if (auto k = known.find(id); k != known.end()) {
        answer = k->second;
        break;
      }
      auto it = characters.find(id);
      // An unknown basedOn or a loop ends the walk without an answer, so the styles on the path
      // are recorded as not being code.
      if (it == characters.end() || !walked.insert(it->first).second) break;
      const auto& [name, basedOn, own] = *it->second;
      if (text::EqualFold(text::TrimSpace(name), "HTML Code")) {
        // The code style itself ends the chain, whatever it is based on.
        answer = own;
        known[it->first] = answer;
        break;
      }
      path.push_back(it->first);
      id = basedOn;
    }
    // Goes back from the far end of the path so that each style inherits from its base. If C is
    // based on B, B on the code style with Courier New, and B names Consolas, then B gets Consolas
    // and C, naming none, gets it too.
    for (auto p = path.rbegin(); p != path.rend(); ++p) {
      const std::string& own = std::get<2>(*characters.at(*p));
      if (answer && !own.empty()) answer = own;
      known[*p] = answer;
    }
  }
  // The strings are copied because the views die with the handler.
  for (const auto& [id, font] : known)
    if (font) out.codeStyles_.emplace(std::string(id), std::string(*font));
  return out;
}

// nullptr means the style is not inline code; a pointer to an empty string means it is, with no
// font given. The pointer refers into this object's own map.
const std::string* headingStyles::CodeFont(std::string_view styleId) const {
  if (codeStyles_.empty()) return nullptr;
  auto it = codeStyles_.find(std::string(styleId));
  return it == codeStyles_.end() ? nullptr : &it->second;
}

// Returns the nearest style in the basedOn chain that satisfies `found`, starting with the style
// itself, or nullptr when the chain ends or loops first.
const headingStyles::entry* headingStyles::Along(std::string_view styleId,
                                                 const std::function<bool(const entry&)>& found) const {
  std::set<std::string> seen;  // a loop in basedOn ends the walk
  for (std::string id(styleId); !id.empty() && seen.insert(id).second;) {
    auto it = styles_.find(id);
    if (it == styles_.end()) break;
    if (found(it->second)) return &it->second;
    id = it->second.basedOn;
  }
  return nullptr;
}

// The paragraph's own outline level comes first: 9 makes it body text even on a heading style.
// Next comes the nearest style with a built-in heading name or an outline level, the name winning
// if it has both, and last the digit in the style id.
int64_t headingStyles::Level(std::string_view styleId, std::optional<int64_t> outline) const {
  if (outline) return levelOfOutline(*outline);
  if (const entry* e = Along(styleId, [](const entry& e) { return levelOfName(e.name) >= 0 || e.outline; }))
    return levelOfName(e->name) >= 0 ? levelOfName(e->name) : levelOfOutline(*e->outline);
  std::string tag = headingTag(styleId);
  return tag == "p" ? 0 : tag[1] - '0';
}

bool headingStyles::IsCaption(std::string_view styleId) const {
  return text::EqualFold(styleId, "Caption") ||
         Along(styleId, [](const entry& e) { return text::EqualFold(e.name, "caption"); }) != nullptr;
}

// Converts Word's half-points to CSS pixels at 96 per inch: "24" is 12 points and gives "16px",
// "22" gives 14.67 and so "15px". Reading stops at the first non-digit; no leading digit, zero or
// overflow gives an empty string.
std::string halfPointsToPx(std::string_view value) {
  size_t end = 0;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  if (end == 0) return "";
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + end, n);
  if (ec != std::errc() || n <= 0) return "";
  // This equals two thirds of n, so the fraction is 0, 1/3 or 2/3 and rounding meets no halves;
  // both branches below therefore agree.
  double px = static_cast<double>(n) * 0.5 * 96.0 / 72.0;
  // Read for every run that sets a size: no formatting pass while the value
  // is far from where a double's fraction is lost (and so from a tie).
  if (n < (int64_t{1} << 40)) {
    // Below the bound the result has at most 12 digits, so the buffer suffices.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, std::llround(px)).ptr;
    return std::string(digits, end) + "px";
  }
  return fmt::format("{:.0f}px", px);
}

std::string firstNonEmpty(std::initializer_list<std::string_view> values) {
  for (auto v : values) {
    auto t = text::TrimSpace(v);
    if (!t.empty()) return std::string(t);
  }
  return "";
}

// An empty or unrecognised value falls back to "left".
std::string alignFromJc(std::string_view value) {
  std::string v = text::ToLower(value);
  if (v == "both" || v == "distribute") return "justify";
  if (v == "right") return "right";
  if (v == "center") return "center";
  return "left";
}

// Malformed input such as "12pt" gives 0, which the caller cannot tell from a real zero.
double xmlFloatValue(std::string_view value) {
  auto t = text::TrimSpace(value);
  // from_chars does not accept a leading plus sign.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double d = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  // from_chars also reads "inf" and "nan", hence the test for a finite value.
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(d)) return 0;
  return d;
}

// Only the listed words are true, so a missing value is false, the opposite of xmlOnOffEnabled.
bool xmlBoolValue(std::string_view value) {
  std::string v = text::ToLower(text::TrimSpace(value));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

namespace {

// `value` is `word` (lower-case ASCII) in any letter case. Called for every
// run property of a document: no copy.
bool isWordAnyCase(std::string_view value, std::string_view word) {
  // The equal length also keeps word[i] in range below.
  if (value.size() != word.size()) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

// An on/off element without a value means on, so everything except the four negative words counts
// as enabled.
bool xmlOnOffEnabled(std::string_view value) {
  auto v = text::TrimSpace(value);
  return !(isWordAnyCase(v, "0") || isWordAnyCase(v, "no") || isWordAnyCase(v, "off") || isWordAnyCase(v, "false"));
}

// Underline carries a style name instead of a switch: "single" is on and "none" is off. Other
// elements follow the plain on/off rule.
bool toggleEnabled(std::string_view element, std::string_view value) {
  if (element == "u") return !isWordAnyCase(text::TrimSpace(value), "none") && xmlOnOffEnabled(value);
  return xmlOnOffEnabled(value);
}

// Ensures one leading "#" and does not check the digits; "auto" and empty give no colour.
// hexColorValue is the variant that validates.
std::string colorValue(std::string_view value) {
  if (value.empty() || text::EqualFold(value, "auto")) return "";
  if (value.front() == '#') value.remove_prefix(1);
  std::string out = "#";
  out.append(value);
  return out;
}

std::string hexColorValue(std::string_view value) {
  auto digits = office::SixDigitColor(value);
  return digits ? "#" + *digits : "";
}

std::string highlightColor(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"yellow", "#FFFF00"},      {"green", "#00FF00"},     {"cyan", "#00FFFF"},        {"magenta", "#FF00FF"},
      {"blue", "#0000FF"},        {"red", "#FF0000"},       {"darkBlue", "#000080"},    {"darkCyan", "#008080"},
      {"darkGreen", "#008000"},   {"darkMagenta", "#800080"}, {"darkRed", "#800000"}, {"darkYellow", "#808000"},
      {"darkGray", "#808080"},    {"lightGray", "#C0C0C0"}, {"black", "#000000"},       {"white", "#FFFFFF"},
  };
  for (const auto& [n, hex] : kNamed)
    if (text::EqualFold(n, name)) return std::string(hex);
  return "";
}

// Returns true when the element was one of those tracked here, whether or not it yielded an
// address.
bool linkTracker::Start(std::string_view name, const xml::Attributes& attrs) {
  if (name == "hyperlink") {
    auto target = external_.find(std::string(attrs.Get("id")));
    // Pushed even when the address is empty, because End pops one entry per closing element. An
    // unknown id still yields an anchor link if there is an anchor.
    links_.push_back(linkAddress(target == external_.end() ? "" : target->second, attrs.Get("anchor")));
  } else if (name == "fldSimple") {
    links_.push_back(hyperlinkFieldAddress(attrs.Get("instr")));
  } else if (name == "fldChar") {
    std::string_view type = attrs.Get("fldCharType");
    if (type == "begin") {
      // Every field is pushed, not just hyperlinks, so that each "end" closes its own "begin" when
      // fields nest.
      fields_.emplace_back();
    } else if (type == "separate" && !fields_.empty()) {
      fields_.back().inResult = true;
      // The instruction may be spread over several instrText elements and is complete only at this
      // point.
      fields_.back().href = hyperlinkFieldAddress(fields_.back().instruction);
    } else if (type == "end" && !fields_.empty()) {
      fields_.pop_back();
    }
  } else if (name == "instrText") {
    inInstruction_ = true;
  } else {
    return false;
  }
  return true;
}

void linkTracker::End(std::string_view name) {
  if ((name == "hyperlink" || name == "fldSimple") && !links_.empty()) links_.pop_back();
  else if (name == "instrText") inInstruction_ = false;
}

void linkTracker::CharacterData(std::string_view data) {
  // Text belongs to the innermost open field, and just until its "separate" mark.
  if (inInstruction_ && !fields_.empty() && !fields_.back().inResult) fields_.back().instruction += data;
}

// The innermost field with an address wins, then the innermost hyperlink or fldSimple. Empty
// entries are passed over, so a page number field inside a link still reports the outer link. A
// field counts only once its result has begun.
std::string linkTracker::Current() const {
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (it->inResult && !it->href.empty()) return it->href;
  for (auto it = links_.rbegin(); it != links_.rend(); ++it)
    if (!it->empty()) return *it;
  return "";
}

// Counts depth for every element, dropped ones included, so that EndElement can recognise where a
// dropped branch closes. Any new name tested below also needs its first letter in the quick check,
// or it is forwarded untested.
void BranchFilter::StartElement(std::string_view name, const xml::Attributes& attrs) {
  ++depth_;
  if (skipFrom_ != 0 || movedFrom_ != 0) return;
  // Most elements are none of those below: told so by their first letter.
  if (name.empty() || (name[0] != 'm' && name[0] != 'C' && name[0] != 'F' && name[0] != 'A')) {
    next_.StartElement(name, attrs);
    return;
  }
  // Tracked moves hold the text twice, here at the old place and again at the new one, so this
  // copy is dropped.
  if (name == "moveFrom") {
    movedFrom_ = depth_;
    return;
  }
  // Only direct children of the innermost AlternateContent count as its branches; a Choice
  // elsewhere passes through as an ordinary element.
  if ((name == "Choice" || name == "Fallback") && !alternates_.empty() && alternates_.back().depth == depth_ - 1) {
    // The first branch is kept, whatever it requires, and its later siblings are dropped to avoid
    // duplicate content.
    if (alternates_.back().taken) {
      skipFrom_ = depth_;
      return;
    }
    alternates_.back().taken = true;
  }
  if (name == "AlternateContent") alternates_.push_back({depth_, false});
  next_.StartElement(name, attrs);
}

void BranchFilter::EndElement(std::string_view name) {
  // The depth before the decrement is the closing element's own, matching the value StartElement
  // recorded for it.
  int depth = depth_--;
  if (skipFrom_ != 0) {
    // The closing tag of the dropped element is swallowed as well, since its start was not
    // forwarded.
    if (depth == skipFrom_) skipFrom_ = 0;
    return;
  }
  if (movedFrom_ != 0) {
    if (depth == movedFrom_) movedFrom_ = 0;
    return;
  }
  // Nothing is pushed inside a dropped branch, so the stack matches the forwarded elements when
  // this is reached.
  if (!alternates_.empty() && alternates_.back().depth == depth) alternates_.pop_back();
  next_.EndElement(name);
}

void BranchFilter::CharacterData(std::string_view t) {
  if (skipFrom_ == 0 && movedFrom_ == 0) next_.CharacterData(t);
}

}  // namespace nuvra::docx::detail
