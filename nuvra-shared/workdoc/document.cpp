/*
 * Creates new documents with their defaults, converts them to and from JSON, and prepares plain
 * text and titles for use elsewhere. Text is first brought to "\n" line ends, so trimming and
 * paragraph splitting need to handle only one kind.
 */
#include "nuvra-shared/workdoc/document.h"

#include "nuvra-shared/base/text.h"

namespace nuvra::workdoc {

// Both timestamps come from a single clock reading, so a new document has equal creation and
// update times. It starts with one blank paragraph, "b1".
NativeDocument NewNativeDocument(std::string_view title, const Clock& clock) {
  NativeDocument doc;
  doc.schemaVersion = kSchemaVersion;
  doc.kind = "document";
  std::string_view t = text::TrimSpace(title);
  doc.metadata.title = t.empty() ? "Documento sin titulo" : std::string(t);
  std::string now = FormatRFC3339UTC(clock.Now());
  doc.metadata.createdAt = now;
  doc.metadata.updatedAt = now;
  doc.layout.pageSize = "letter";
  doc.layout.orientation = "portrait";
  doc.layout.marginPreset = "normal";
  doc.layout.columns = 1;
  doc.layout.pageNumberStart = 1;
  doc.layout.pageNumberFormat = "decimal";
  Block b;
  b.id = "b1";
  b.type = "paragraph";
  doc.blocks.push_back(std::move(b));
  return doc;
}

namespace {
// Both "\r\n" and a lone "\r" become one "\n", so "a\r\nb\rc" gives "a\nb\nc".
std::string UnifyLineEnds(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool UnsafeFilenameChar(char32_t r) {
  switch (r) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return r <= 0x1F;
  }
}

// Bad characters turn into spaces and runs of spaces then shrink to one: "a/b: c" becomes "a b c".
std::string SanitizeFilename(std::string_view s) {
  std::string replaced;
  replaced.reserve(s.size());
  for (size_t i = 0, n; i < s.size(); i += n) {
    char32_t r = text::DecodeRune(s, i, &n);
    if (UnsafeFilenameChar(r)) replaced.push_back(' ');
    else replaced.append(s.substr(i, n));
  }
  return text::Join(text::Fields(replaced), " ");
}
}  // namespace

std::string NormalizeContent(std::string_view t) { return std::string(text::TrimSpace(UnifyLineEnds(t))); }

std::vector<std::string> Paragraphs(std::string_view t) {
  std::vector<std::string> out;
  const std::string unified = UnifyLineEnds(t);
  for (auto p : text::Split(unified, "\n")) out.emplace_back(p);
  return out;
}

std::string SuggestedFilename(std::string_view title) {
  std::string_view t = text::TrimSpace(title);
  if (t.empty()) return "Documento";
  t = t.substr(0, t.find('\n'));
  std::string name = SanitizeFilename(t);
  if (name.empty()) return "Documento";
  name = std::string(text::FirstRunes(name, 48));
  // Removing dots can uncover spaces and the other way round, so it repeats until nothing changes:
  // "Informe. ." becomes "Informe. " and then "Informe". It runs after the cut to 48 characters,
  // which may itself leave a space or dot at the end.
  for (;;) {
    std::string_view trimmed = text::TrimRightSpace(name);
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
    if (trimmed.size() == name.size()) break;
    name = std::string(trimmed);
  }
  return name.empty() ? "Documento" : name;
}

Result<std::string> EncodeNativeDocument(const NativeDocument& doc, bool indent) { return json::Marshal(doc, indent); }

Result<NativeDocument> DecodeNativeDocument(std::string_view t) { return json::Unmarshal<NativeDocument>(t); }

}  // namespace nuvra::workdoc
