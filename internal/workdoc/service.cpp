#include "internal/workdoc/service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/builder.h"

namespace nuvra::workdoc {

namespace {

// The extension of the path's last element, from its last ".".
std::string extensionOf(std::string_view path) { return fs::Ext(path); }

std::string ensureExtension(std::string_view path, std::string_view want) {
  if (want.empty()) return std::string(path);
  std::string ext = extensionOf(path);
  if (text::EqualFold(ext, want)) return std::string(path);
  std::string out(path.substr(0, path.size() - ext.size()));
  out += want;
  return out;
}

std::string htmlToText(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) out.push_back(c);
  }
  return NormalizeContent(out);
}

struct Stats {
  int64_t characters = 0, paragraphs = 0;
  void Count(const std::vector<Block>& blocks) {
    for (const auto& b : blocks) {
      if (b.type == "paragraph" || b.type == "heading" || b.type == "listItem") {
        ++paragraphs;
        for (const auto& run : b.content) characters += static_cast<int64_t>(text::RuneCount(run.text));
      } else if (b.type == "table") {
        for (const auto& row : b.rows)
          for (const auto& cell : row.cells) Count(cell.blocks);
      }
    }
  }
};

Stats nativeDocumentStats(const NativeDocument& doc) {
  Stats s;
  s.Count(doc.blocks);
  return s;
}

Result<NativeDocument> migratedAndValid(Result<NativeDocument> decoded) {
  if (!decoded) return Fail(Error::Wrap("decode native document", std::move(decoded).error()));
  NUVRA_TRY(NativeDocument doc, MigrateNativeDocument(std::move(*decoded)));
  NUVRA_CHECK(doc.Validate());
  return doc;
}

Result<NativeDocument> parseNativeDocumentJSON(std::string_view documentJSON) {
  return migratedAndValid(DecodeNativeDocument(documentJSON));
}

Result<xlsx::Spreadsheet> parseSpreadsheetJSON(std::string_view documentJSON) {
  auto read = xlsx::ReadSpreadsheet(documentJSON);
  if (!read) return Fail(Error::Wrap("decode native document", std::move(read).error()));
  NUVRA_TRY(read->document, MigrateNativeDocument(std::move(read->document)));
  NUVRA_CHECK(read->document.Validate());
  return std::move(*read);
}

Result<std::string> encodeNativeDocumentJSON(const NativeDocument& doc) {
  // Measured first through one reused buffer, then written once into room of
  // exactly its size: a large document's text is never copied or joined.
  size_t size = 0;
  {
    json::Writer measure(true);
    measure.StreamTo([&size](std::string&& piece) { size += piece.size(); }, size_t{1} << 20);
    json::Encode(measure, doc);
    if (measure.Failed()) return Fail(Error::Wrap("encode native document", Error(measure.ErrorText())));
    size += measure.Out().size();
  }
  json::Writer w(true);
  w.Out().reserve(size);
  json::Encode(w, doc);
  if (w.Failed()) return Fail(Error::Wrap("encode native document", Error(w.ErrorText())));
  return std::move(w.Out());
}

// A large document's text would be a second copy of it in memory: the
// answer holds the document and writes its text once, as the reply is
// encoded. Encoding fails only on a number JSON cannot carry, which a
// document read from JSON or just written cannot hold; an imported one is
// checked here, without writing it, so it is refused with its reason
// before anything is answered.
Result<NativeDocumentResult> NativeDocumentAnswer(std::string path, NativeDocument doc, bool check = false) {
  if (check)
    if (auto encodes = json::CheckEncodes([&doc](json::Writer& w) { json::Encode(w, doc); }); !encodes)
      return Fail(Error::Wrap("encode native document", std::move(encodes).error()));
  std::string title = doc.metadata.title;
  return NativeDocumentResult{std::move(path), std::move(title), "",
                              std::make_shared<const NativeDocument>(std::move(doc))};
}

ExportResult TextExportResult(std::string path, std::string_view content) {
  return ExportResult{std::move(path), static_cast<int64_t>(text::RuneCount(content)),
                      static_cast<int64_t>(Paragraphs(content).size())};
}

ExportResult NativeExportResult(std::string path, const NativeDocument& doc) {
  Stats s = nativeDocumentStats(doc);
  return ExportResult{std::move(path), s.characters, s.paragraphs};
}

Error RenameError(const std::string& from, const std::string& to, int err) {
  std::string reason = fs::PathError("", "", err).Message().substr(3);
  return Errorf("rename {} {}: {}", from, to, reason);
}

Error AlreadyExists(const std::string& target) { return Errorf("cannot rename: {} already exists", fs::Base(target)); }

// Moves `from` to `to` only when nothing is at `to`, in one step, so a file
// that appears meanwhile is never replaced.
Status RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Ok();
  int err = errno;
  if (err == EEXIST) return Fail(AlreadyExists(to));
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return Fail(RenameError(from, to, err));
  // File systems without the flag: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) {
    err = errno;
    if (err == EEXIST) return Fail(AlreadyExists(to));
    return Fail(RenameError(from, to, err));
  }
  if (::unlink(from.c_str()) != 0) {
    err = errno;
    ::unlink(to.c_str());
    return Fail(RenameError(from, to, err));
  }
  return Ok();
}

}  // namespace

Result<ExportResult> Service::SaveAsDocx(const std::string& path, std::string_view content) const {
  if (!exporter) return Failf("exporter is not configured");
  std::string fixed = ensureExtension(path, ".docx");
  NUVRA_CHECK(exporter->Export(fixed, Paragraphs(content)));
  return TextExportResult(std::move(fixed), content);
}

Result<ExportResult> Service::SaveAsDocxHtml(const std::string& path, const std::string& html) const {
  if (!htmlExporter) return Failf("html exporter is not configured");
  std::string fixed = ensureExtension(path, ".docx");
  std::string plain = htmlToText(html);
  NUVRA_CHECK(htmlExporter->ExportHTML(fixed, html));
  return TextExportResult(std::move(fixed), plain);
}

Result<ExportResult> Service::SaveAsPdfHtml(const std::string& path, const std::string& html) const {
  if (!pdfExporter) return Failf("pdf exporter is not configured");
  std::string fixed = ensureExtension(path, ".pdf");
  std::string plain = htmlToText(html);
  NUVRA_CHECK(pdfExporter->ExportPDF(fixed, html));
  return TextExportResult(std::move(fixed), plain);
}


Result<ExportResult> Service::SaveAsDocxNative(const std::string& path, Result<NativeDocument> parsed) const {
  if (!nativeExporter) return Failf("native docx exporter is not configured");
  NUVRA_TRY(NativeDocument doc, std::move(parsed));
  std::string fixed = ensureExtension(path, ".docx");
  ExportResult result = NativeExportResult(fixed, doc);
  NUVRA_CHECK(nativeExporter->ExportNativeMoved(fixed, std::move(doc)));
  return result;
}


Result<ExportResult> Service::SaveAsPptxNative(const std::string& path, Result<NativeDocument> parsed) const {
  if (!pptxExporter) return Failf("native pptx exporter is not configured");
  NUVRA_TRY(NativeDocument doc, std::move(parsed));
  std::string fixed = ensureExtension(path, ".pptx");
  NUVRA_CHECK(pptxExporter->ExportPresentation(fixed, doc));
  return NativeExportResult(std::move(fixed), doc);
}


Result<ExportResult> Service::SaveAsXlsxNative(const std::string& path, Result<xlsx::Spreadsheet> parsed) const {
  if (!spreadsheetExporter) return Failf("spreadsheet exporter is not configured");
  NUVRA_TRY(xlsx::Spreadsheet sheet, std::move(parsed));
  std::string fixed = ensureExtension(path, ".xlsx");
  NUVRA_CHECK(spreadsheetExporter->ExportWorkbook(fixed, sheet));
  return NativeExportResult(std::move(fixed), sheet.document);
}


Result<ExportResult> Service::SaveAsCSVNative(const std::string& path, Result<xlsx::Spreadsheet> parsed) const {
  if (!spreadsheetExporter) return Failf("spreadsheet exporter is not configured");
  NUVRA_TRY(xlsx::Spreadsheet sheet, std::move(parsed));
  std::string fixed = ensureExtension(path, ".csv");
  NUVRA_CHECK(spreadsheetExporter->ExportWorkbookCSV(fixed, sheet));
  return NativeExportResult(std::move(fixed), sheet.document);
}

Result<ImportResult> Service::OpenDocx(const std::string& path) const {
  if (!importer) return Failf("importer is not configured");
  NUVRA_TRY(std::string html, importer->ImportHTML(path));
  std::string title = fs::Stem(path);
  if (title.empty()) title = "Documento";
  return ImportResult{path, std::move(title), std::move(html)};
}

Result<NativeDocumentResult> Service::ImportDocxNative(const std::string& path) const {
  if (!nativeImporter) return Failf("native importer is not configured");
  NUVRA_TRY(NativeDocument doc, nativeImporter->ImportNative(path));
  return NativeDocumentAnswer(path, std::move(doc), true);
}


Result<NativeDocumentResult> Service::SaveNativeDocument(const std::string& path,
                                                        Result<NativeDocument> parsed) const {
  if (!nativeStore) return Failf("native document store is not configured");
  NUVRA_TRY(NativeDocument doc, std::move(parsed));
  std::string fixed = ensureExtension(path, ".nuvradoc");
  // Decoding migrated and validated it already.
  NUVRA_CHECK(nativeStore->SaveMigrated(fixed, doc));
  return NativeDocumentAnswer(std::move(fixed), std::move(doc));
}

Result<NativeDocumentResult> Service::OpenNativeDocumentJSON(const std::string& path) const {
  if (!nativeStore) return Failf("native document store is not configured");
  NUVRA_TRY(NativeDocument doc, nativeStore->Open(path));
  return NativeDocumentAnswer(path, std::move(doc));
}

void JsonEncode(json::Writer& w, const NativeDocumentResult& r) {
  w.BeginObject();
  w.Key("path");
  w.String(r.path);
  w.Key("title");
  w.String(r.title);
  w.Key("document");
  if (r.source) w.EncodedString(true, [&r](json::Writer& inner) { json::Encode(inner, *r.source); });
  else w.LongString(r.document);
  w.EndObject();
}

Result<std::string> Service::BuildPresentationFromDocumentJSON(std::string_view documentJSON,
                                                               std::string_view themeJSON) const {
  NUVRA_TRY(NativeDocument doc, parseNativeDocumentJSON(documentJSON));
  std::optional<PresentationTheme> theme;
  if (!text::IsBlank(themeJSON)) {
    auto decoded = json::Unmarshal<PresentationTheme>(themeJSON);
    if (!decoded) return Fail(Error::Wrap("decode presentation theme", std::move(decoded).error()));
    theme = std::move(*decoded);
  }
  NUVRA_TRY(NativeDocument built, BuildPresentation(theme, doc));
  if (auto r = built.Validate(); !r) return Fail(Error::Wrap("built presentation is invalid", std::move(r).error()));
  return encodeNativeDocumentJSON(built);
}



Result<NativeDocument> Service::TakeNativeDocumentJSON(std::string&& documentJSON) const {
  NativeDocument doc;
  if (auto r = json::UnmarshalTaking(std::move(documentJSON), doc); !r)
    return migratedAndValid(Fail(std::move(r).error()));
  return migratedAndValid(std::move(doc));
}

Result<xlsx::Spreadsheet> Service::ParseSpreadsheetJSON(std::string_view documentJSON) const {
  return parseSpreadsheetJSON(documentJSON);
}

std::string Service::NativeDocumentTitle(const Result<NativeDocument>& parsed) const {
  if (!parsed || text::IsBlank(parsed->metadata.title)) return "Documento sin titulo";
  return parsed->metadata.title;
}

std::string Service::NativeDocumentSuggestedFilename(const Result<NativeDocument>& parsed) const {
  return ::nuvra::workdoc::SuggestedFilename(NativeDocumentTitle(parsed));
}

std::string Service::NativeDocumentSuggestedFilename(const Result<xlsx::Spreadsheet>& parsed) const {
  std::string_view title = parsed ? std::string_view(parsed->document.metadata.title) : std::string_view();
  return ::nuvra::workdoc::SuggestedFilename(text::IsBlank(title) ? "Documento sin titulo" : title);
}

std::string Service::SuggestedFilename(std::string_view title) const {
  return ::nuvra::workdoc::SuggestedFilename(title);
}

Result<RenameResult> Service::RenameDocument(const std::string& rawPath, std::string_view title) const {
  std::string path(text::TrimSpace(rawPath));
  if (path.empty()) return Failf("path is required");
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Fail(fs::PathError("stat", path, errno));

  std::string stem = ::nuvra::workdoc::SuggestedFilename(title);
  if (stem.empty()) stem = "Documento";
  std::string ext = extensionOf(path);
  if (ext.empty()) ext = ".nuvradoc";
  std::string target = fs::Join(fs::Dir(path), ensureExtension(stem, ext));

  if (target == path || target == fs::Clean(path)) return RenameResult{path, fs::Stem(path)};
  if (::lstat(target.c_str(), &st) == 0) return Fail(AlreadyExists(target));
  if (errno != ENOENT) return Fail(fs::PathError("lstat", target, errno));
  NUVRA_CHECK(RenameNoReplace(path, target));
  return RenameResult{target, fs::Stem(target)};
}


}  // namespace nuvra::workdoc
