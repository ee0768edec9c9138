#include "nuvra-shared/docx/import_package.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::docx::detail {

bool HasDocxExtension(std::string_view path) { return text::EqualFold(fs::Ext(path), ".docx"); }

Result<std::string> readZipFile(zip::Reader& zr, std::string_view name) {
  if (!zr.Has(name)) return Failf("{} not found in docx", name);
  return zr.Read(name);
}

Result<Status> walkDocumentPart(zip::Reader& zr, xml::Handler& handler) {
  if (!zr.Has(kDocumentPart)) return Failf("{} not found in docx", kDocumentPart);
  NUVRA_TRY(zip::EntryStream part, zr.OpenStream(kDocumentPart));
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

std::string resolveTarget(std::string_view target) {
  if (text::HasPrefix(target, "word/")) return std::string(target);
  // An absolute target names a part from the package root.
  if (text::HasPrefix(target, "/")) return fs::Clean(target).substr(1);
  return fs::Clean("word/" + std::string(target));
}

namespace {

struct RelationshipsHandler : xml::Handler {
  Relationships rels;
  void StartElement(std::string_view name, const xml::Attributes& attrs) override {
    if (name != "Relationship") return;
    std::string_view id = attrs.Get("Id"), target = attrs.Get("Target");
    if (id.empty() || target.empty()) return;
    rels[std::string(id)] = resolveTarget(target);
  }
  void EndElement(std::string_view) override {}
  void CharacterData(std::string_view) override {}
};

}  // namespace

Result<Relationships> readRelationships(zip::Reader& zr) {
  if (!zr.Has(kRelationshipsPart)) return Relationships{};
  NUVRA_TRY(std::string bytes, zr.Read(kRelationshipsPart));
  RelationshipsHandler h;
  auto st = xml::Parse(bytes, h, kPartLimits);
  if (!st && st.error().Is(xml::kLimitExceeded)) return Fail(tooComplexError());
  if (!st) return Fail(Error::Wrap("parse relationships", st.error()));
  return std::move(h.rels);
}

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

Status readMediaEntries(zip::Reader& zr, const std::function<void(const std::string&, const std::string&,
                                                                     std::string)>& store,
                        size_t maxBytes, size_t maxPictures) {
  size_t encoded = 0, pictures = 0;
  for (size_t i = 0; i < zr.Entries().size(); ++i) {
    const std::string& name = zr.Entries()[i].name;
    if (name.size() <= 10 || !text::HasPrefix(name, "word/media/")) continue;
    std::string mime = mimeFromExt(lowerExt(name));
    if (mime.empty()) continue;
    if (++pictures > maxPictures) return Fail(importTooLargeError());
    auto bytes = zr.ReadIndex(i);
    if (!bytes) {
      if (bytes.error().Is(zip::kLimitExceeded)) return Fail(bytes.error());
      continue;
    }
    encoded += (bytes->size() + 2) / 3 * 4;
    if (encoded > maxBytes) return Fail(importTooLargeError());
    store(name, mime, std::move(*bytes));
  }
  return Ok();
}

Result<std::string> readOptionalPart(zip::Reader& zr, std::string_view name) {
  auto bytes = readZipFile(zr, name);
  if (bytes) return bytes;
  if (bytes.error().Is(zip::kLimitExceeded)) return Fail(bytes.error());
  return std::string();
}

Error importTooLargeError() {
  return Error("el documento es demasiado grande para abrirlo");
}

Error tooComplexError() { return Error("el documento es demasiado grande o complejo para abrirlo"); }

Error tooDeeplyNestedError() {
  return Errorf("el documento anida tablas a más de {} niveles y no se puede abrir", kMaxTableNesting);
}

std::string headingTag(std::string_view styleId) {
  std::string id = text::ToLower(styleId);
  auto has = [&](std::string_view n) { return id.find(n) != std::string::npos; };
  if (has("heading1") || has("titulo1") || has("title1")) return "h1";
  if (has("heading2") || has("titulo2") || has("title2")) return "h2";
  if (has("heading3") || has("titulo3") || has("title3")) return "h3";
  return "p";
}

std::string halfPointsToPx(std::string_view value) {
  size_t end = 0;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  if (end == 0) return "";
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + end, n);
  if (ec != std::errc() || n <= 0) return "";
  return fmt::format("{:.0f}px", static_cast<double>(n) * 0.5 * 96.0 / 72.0);
}

std::string firstNonEmpty(std::initializer_list<std::string_view> values) {
  for (auto v : values) {
    auto t = text::TrimSpace(v);
    if (!t.empty()) return std::string(t);
  }
  return "";
}

std::string alignFromJc(std::string_view value) {
  std::string v = text::ToLower(value);
  if (v == "both" || v == "distribute") return "justify";
  if (v == "right") return "right";
  if (v == "center") return "center";
  return "left";
}

double xmlFloatValue(std::string_view value) {
  auto t = text::TrimSpace(value);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double d = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(d)) return 0;
  return d;
}

bool xmlBoolValue(std::string_view value) {
  std::string v = text::ToLower(text::TrimSpace(value));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

namespace {

// `value` is `word` (lower-case ASCII) in any letter case. Called for every
// run property of a document: no copy.
bool isWordAnyCase(std::string_view value, std::string_view word) {
  if (value.size() != word.size()) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

bool xmlOnOffEnabled(std::string_view value) {
  auto v = text::TrimSpace(value);
  return !(isWordAnyCase(v, "0") || isWordAnyCase(v, "no") || isWordAnyCase(v, "off") || isWordAnyCase(v, "false"));
}

bool toggleEnabled(std::string_view element, std::string_view value) {
  if (element == "u") return !isWordAnyCase(text::TrimSpace(value), "none") && xmlOnOffEnabled(value);
  return xmlOnOffEnabled(value);
}

std::string colorValue(std::string_view value) {
  if (value.empty() || text::EqualFold(value, "auto")) return "";
  if (value.front() == '#') value.remove_prefix(1);
  std::string out = "#";
  out.append(value);
  return out;
}

void BranchFilter::StartElement(std::string_view name, const xml::Attributes& attrs) {
  ++depth_;
  if (skipFrom_ != 0) return;
  if ((name == "Choice" || name == "Fallback") && !alternates_.empty() && alternates_.back().depth == depth_ - 1) {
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
  int depth = depth_--;
  if (skipFrom_ != 0) {
    if (depth == skipFrom_) skipFrom_ = 0;
    return;
  }
  if (!alternates_.empty() && alternates_.back().depth == depth) alternates_.pop_back();
  next_.EndElement(name);
}

void BranchFilter::CharacterData(std::string_view t) {
  if (skipFrom_ == 0) next_.CharacterData(t);
}

}  // namespace nuvra::docx::detail
