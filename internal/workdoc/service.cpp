/*
 * Carries out document requests: native JSON is decoded, a written file's path gets an extension
 * for its kind, a converter, the native store or the file system does the work, and a record
 * reports the outcome. Incoming native JSON is decoded, migrated and validated in that order.
 * Exports and native saves take the outcome of that as a Result, so a decoding failure surfaces
 * from the operation it is passed to, after the check that its converter or store is configured.
 * Opened and saved native documents travel as shared const objects and become JSON text when the
 * reply is encoded.
 */
#include "internal/workdoc/service.h"

#include <cerrno>
#include <cstdio>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/builder.h"

namespace nuvra::workdoc {

namespace {

// The kind's extension in place of any other.
std::string ensureExtension(std::string_view path, const Kind& kind) { return ForceExtension(path, kind); }

// The same for an extension taken from another path.
std::string ensureExtension(std::string_view path, std::string_view want) {
  // The comparison ignores case and keeps the path's own spelling: with ".docx" wanted,
  // "carta.DOCX" stays as it is and "carta.md" becomes "carta.docx".
  std::string ext = fs::Ext(path);
  if (text::EqualFold(ext, want)) return std::string(path);
  return std::string(path.substr(0, path.size() - ext.size())) + std::string(want);
}

// One flag drops everything from '<' up to the next '>', so "<p>Hola <b>Ana</b></p>" leaves "Hola
// Ana" to be normalized. The result serves the counts in the answer; the exporters receive the
// HTML untouched.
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
  // Adds to the running totals and calls itself for the blocks inside table cells, so nested
  // tables are counted too. A table adds no paragraph of its own: one of two rows by two cells,
  // each holding a single paragraph, adds four. An empty paragraph still counts as one, with no
  // characters, and other block types are passed over.
  void Count(const std::vector<Block>& blocks) {
    for (const auto& b : blocks) {
      if (b.type == "paragraph" || b.type == "heading" || b.type == "listItem") {
        ++paragraphs;
        // Runes rather than bytes: "año" adds 3, though it takes 4 bytes in UTF-8.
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

// A document the page sent that does not decode, migrate or validate.
Result<NativeDocument> migratedAndValid(Result<NativeDocument> decoded) {
  if (!decoded) return Fail(Error::Wrap("decode native document", std::move(decoded).error(), ErrorCode::kInvalidDocument));
  // Migration comes first so that Validate judges the document in its migrated form. Failures of
  // these two steps keep their own message, without the prefix a decoding failure gets.
  auto doc = OrCode(MigrateNativeDocument(std::move(*decoded)), ErrorCode::kInvalidDocument);
  if (!doc) return doc;
  if (auto st = doc->Validate(); !st) return Fail(std::move(st).error().OrCode(ErrorCode::kInvalidDocument));
  return doc;
}

Result<NativeDocument> parseNativeDocumentJSON(std::string_view documentJSON) {
  return migratedAndValid(DecodeNativeDocument(documentJSON));
}

// Takes the same three steps as migratedAndValid, but the document sits inside the record that was
// read, so only that member is replaced and the workbook beside it is kept. The kind is not tested
// here: a document that is no spreadsheet is refused later, by the export.
Result<xlsx::Spreadsheet> parseSpreadsheetJSON(std::string_view documentJSON) {
  auto read = xlsx::ReadSpreadsheet(documentJSON);
  if (!read) return Fail(Error::Wrap("decode native document", std::move(read).error(), ErrorCode::kInvalidDocument));
  NUVRA_TRY(read->document, OrCode(MigrateNativeDocument(std::move(read->document)), ErrorCode::kInvalidDocument));
  if (auto st = read->document.Validate(); !st) return Fail(std::move(st).error().OrCode(ErrorCode::kInvalidDocument));
  return std::move(*read);
}

Result<std::string> encodeNativeDocumentJSON(const NativeDocument& doc) {
  // Measured first through one reused buffer, then written once into room of
  // exactly its size: a large document's text is never copied or joined.
  size_t size = 0;
  {
    json::Writer measure(true);
    // Only the length of each piece is kept; the text is dropped as soon as it is counted.
    measure.StreamTo([&size](std::string&& piece) { size += piece.size(); }, size_t{1} << 20);
    json::Encode(measure, doc);
    if (measure.Failed()) return Fail(Error::Wrap("encode native document", Error(measure.ErrorText())));
    // The tail still in the buffer was never handed to the callback. Without it the total would
    // fall short and the second pass could outgrow its reserved room.
    size += measure.Out().size();
  }
  // Needs the same constructor flag as the measuring writer, or the measured size would not fit
  // this output.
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
  // Copied rather than moved, because the document goes into the answer next and must keep its
  // title.
  std::string title = doc.metadata.title;
  return NativeDocumentResult{std::move(path), std::move(title), "",
                              std::make_shared<const NativeDocument>(std::move(doc))};
}

// Written once, in the file's own form; what was written stays for the
// answers that carry the document.
Result<Saved> saveNative(const Service& s, const std::string& path, Result<NativeDocument> parsed,
                         bool titleFromName) {
  if (!s.nativeStore) return Failf("native document store is not configured");
  NUVRA_TRY(NativeDocument doc, std::move(parsed));
  std::string fixed = ensureExtension(path, kNative);
  if (titleFromName) {
    // Taken from the corrected path and set before the write, so the file itself holds the new
    // title: "/d/carta.docx" is saved as "/d/carta.nuvradoc" and titled "carta".
    doc.metadata.title = fs::Stem(fixed);
    if (text::IsBlank(doc.metadata.title)) doc.metadata.title = "Documento";
  }
  // Decoding migrated and validated it already.
  NUVRA_CHECK(s.nativeStore->SaveMigrated(fixed, doc));
  std::string title = doc.metadata.title;
  return Saved{std::move(fixed), std::move(title), std::make_shared<const NativeDocument>(std::move(doc))};
}

// A note holds at most `max` bytes of its own, whichever way it goes.
Error NoteTooLarge(size_t max) {
  // The shift turns bytes into whole units of 1,048,576, rounding down, so the default limit of 16
  // << 20 reads as 16 in the message.
  return Error(fmt::format("El apunte es demasiado grande: un apunte Markdown admite hasta {} MB.", max >> 20),
               ErrorCode::kUserMessage);
}

ExportResult TextExportResult(std::string path, std::string_view content) {
  return ExportResult{std::move(path), static_cast<int64_t>(text::RuneCount(content)),
                      static_cast<int64_t>(Paragraphs(content).size())};
}

ExportResult NativeExportResult(std::string path, const NativeDocument& doc) {
  Stats s = nativeDocumentStats(doc);
  return ExportResult{std::move(path), s.characters, s.paragraphs};
}

Error AlreadyExists(const std::string& target) { return Errorf("cannot rename: {} already exists", fs::Base(target)); }

}  // namespace

Result<ExportResult> Service::SaveAsDocx(const std::string& path, std::string_view content) const {
  if (!exporter) return Failf("exporter is not configured");
  std::string fixed = ensureExtension(path, kWord);
  // TextExportResult splits the content with the same Paragraphs call, so the reported count
  // matches the list handed to the exporter.
  NUVRA_CHECK(exporter->Export(fixed, Paragraphs(content)));
  return TextExportResult(std::move(fixed), content);
}

Result<ExportResult> Service::SaveAsDocxHtml(const std::string& path, const std::string& html) const {
  if (!htmlExporter) return Failf("html exporter is not configured");
  std::string fixed = ensureExtension(path, kWord);
  std::string plain = htmlToText(html);
  NUVRA_CHECK(htmlExporter->ExportHTML(fixed, html));
  return TextExportResult(std::move(fixed), plain);
}

Result<ExportResult> Service::SaveAsPdfHtml(const std::string& path, const std::string& html) const {
  if (!pdfExporter) return Failf("pdf exporter is not configured");
  std::string fixed = ensureExtension(path, kPdf);
  std::string plain = htmlToText(html);
  NUVRA_CHECK(pdfExporter->ExportPDF(fixed, html));
  return TextExportResult(std::move(fixed), plain);
}


Result<ExportResult> Service::SaveAsDocxNative(const std::string& path, Result<NativeDocument> parsed) const {
  if (!nativeExporter) return Failf("native docx exporter is not configured");
  NUVRA_TRY(NativeDocument doc, std::move(parsed));
  std::string fixed = ensureExtension(path, kWord);
  // Counted before the export because the next call gives the document away; afterwards its blocks
  // could no longer be relied on. The path is copied here for the same reason: the exporter still
  // needs it.
  ExportResult result = NativeExportResult(fixed, doc);
  NUVRA_CHECK(nativeExporter->ExportNativeMoved(fixed, std::move(doc)));
  return result;
}


Result<ExportResult> Service::SaveAsPptxNative(const std::string& path, Result<NativeDocument> parsed) const {
  if (!pptxExporter) return Failf("native pptx exporter is not configured");
  NUVRA_TRY(NativeDocument doc, std::move(parsed));
  std::string fixed = ensureExtension(path, KindNamed("powerpoint"));
  NUVRA_CHECK(pptxExporter->ExportPresentation(fixed, doc));
  // The exporter only borrowed the document, so it can be counted after the write, unlike in
  // SaveAsDocxNative.
  return NativeExportResult(std::move(fixed), doc);
}


Result<ExportResult> Service::SaveAsXlsxNative(const std::string& path, Result<xlsx::Spreadsheet> parsed) const {
  if (!spreadsheetExporter) return Failf("spreadsheet exporter is not configured");
  NUVRA_TRY(xlsx::Spreadsheet sheet, std::move(parsed));
  std::string fixed = ensureExtension(path, KindNamed("excel"));
  NUVRA_CHECK(spreadsheetExporter->ExportWorkbook(fixed, sheet));
  // The counts cover the blocks of the document, not the cells of the workbook.
  return NativeExportResult(std::move(fixed), sheet.document);
}


// Shares its converter slot and its parsed input with the workbook export; the extension and the
// exporter method are what differ.
Result<ExportResult> Service::SaveAsCSVNative(const std::string& path, Result<xlsx::Spreadsheet> parsed) const {
  if (!spreadsheetExporter) return Failf("spreadsheet exporter is not configured");
  NUVRA_TRY(xlsx::Spreadsheet sheet, std::move(parsed));
  std::string fixed = ensureExtension(path, KindNamed("csv"));
  NUVRA_CHECK(spreadsheetExporter->ExportWorkbookCSV(fixed, sheet));
  return NativeExportResult(std::move(fixed), sheet.document);
}

Result<ImportResult> Service::OpenDocx(const std::string& path) const {
  if (!importer) return Failf("importer is not configured");
  NUVRA_TRY(std::string html, importer->ImportHTML(path));
  // The importer returns bare HTML, so the file name supplies the title: "/d/carta.docx" gives
  // "carta".
  std::string title = fs::Stem(path);
  if (title.empty()) title = "Documento";
  return ImportResult{path, std::move(title), std::move(html)};
}

Result<NativeDocumentResult> Service::ImportDocxNative(const std::string& path) const {
  if (!nativeImporter) return Failf("native importer is not configured");
  NUVRA_TRY(NativeDocument doc, nativeImporter->ImportNative(path));
  // The answer keeps the Word file's path, while the title comes from the imported metadata and
  // not from the file name as in OpenDocx.
  return NativeDocumentAnswer(path, std::move(doc), true);
}


Result<NativeDocumentResult> Service::SaveNativeDocument(const std::string& path, Result<NativeDocument> parsed,
                                                        bool titleFromName) const {
  NUVRA_TRY(Saved saved, saveNative(*this, path, std::move(parsed), titleFromName));
  return NativeDocumentResult{std::move(saved.path), std::move(saved.title), "", std::move(saved.document)};
}

Result<NativeDocumentResult> Service::OpenNativeDocumentJSON(const std::string& path) const {
  if (!nativeStore) return Failf("native document store is not configured");
  NUVRA_TRY(NativeDocument doc, nativeStore->Open(path));
  return NativeDocumentAnswer(path, std::move(doc));
}

Result<Opened> Service::Open(const std::string& path, const Kind* kind, size_t maxNoteBytes) const {
  // A kind given by the caller wins over the extension; the lookup runs only when there is none.
  if (!kind) kind = KindOfPath(path);
  if (!kind) return Opened{};
  // Both document routes leave the JSON text empty and fill the shared source, so that pointer is
  // all that has to be carried over besides path and title.
  auto answer = [&](Result<NativeDocumentResult> r) -> Result<Opened> {
    if (!r) return Fail(std::move(r).error());
    return Opened{kind, std::move(r->path), std::move(r->title), "", std::move(r->source)};
  };
  switch (kind->opens) {
    case Opens::kNothing: return Opened{};
    // The page opens PDFs in its own reader; nothing is read here.
    case Opens::kReader: return Opened{kind, path, fs::Stem(path), "", nullptr};
    case Opens::kNote: {
      auto data = files->ReadFileAtMost(path, maxNoteBytes);
      // The size limit is recognised by its message, compared with the one PathError builds for
      // EFBIG on this path. If ReadFileAtMost worded that error differently, the user would get
      // the plain file error below instead of the note's own message.
      if (!data && data.error().Message() == fs::PathError("read", path, EFBIG).Message())
        return Fail(NoteTooLarge(maxNoteBytes));
      if (!data) return Fail(std::move(data).error());
      return Opened{kind, path, fs::Stem(path), std::move(*data), nullptr};
    }
    case Opens::kDocument: break;
  }
  // Kinds are told apart by address, so callers must pass the table's own entry. A copy of kWord
  // with equal fields would miss this branch and be sent to the native store.
  if (kind == &kWord) return answer(ImportDocxNative(path));
  return answer(OpenNativeDocumentJSON(path));
}

Result<Saved> Service::Save(const std::string& path, const Kind& kind, std::string content, std::string_view title,
                            bool titleFromName, size_t maxNoteBytes) const {
  // Leaves before the general path because a native document is decoded first and its extension is
  // forced. The title argument plays no part here.
  if (&kind == &kNative) return saveNative(*this, path, TakeNativeDocumentJSON(std::move(content)), titleFromName);
  // Tested before anything is written, so a refused note leaves an existing file as it was.
  // Content of exactly the limit is accepted.
  if (&kind == &kNote && content.size() > maxNoteBytes) return Fail(NoteTooLarge(maxNoteBytes));
  // Appends an extension only when the path has none, so a note saved as "texto.txt" keeps that
  // name.
  std::string target = WithExtension(path, kind);
  NUVRA_CHECK(fs::WriteFileAtomic(*files, target, content, 0666));
  std::string shown = text::IsBlank(title) ? fs::Stem(target) : std::string(title);
  return Saved{std::move(target), std::move(shown), nullptr};
}

void JsonEncode(json::Writer& w, const NativeDocumentResult& r) {
  w.BeginObject();
  w.Key("path");
  w.String(r.path);
  w.Key("title");
  w.String(r.title);
  w.Key("document");
  // The value is a JSON string that contains the document's JSON, not a nested object, in both
  // branches; a reader has to parse it a second time.
  if (r.source) w.EncodedString(true, [&r](json::Writer& inner) { json::Encode(inner, *r.source); });
  else w.LongString(r.document);
  w.EndObject();
}

Result<std::string> Service::BuildPresentationFromDocumentJSON(std::string_view documentJSON,
                                                               std::string_view themeJSON) const {
  NUVRA_TRY(NativeDocument doc, parseNativeDocumentJSON(documentJSON));
  std::optional<PresentationTheme> theme;
  // A blank theme leaves the optional empty and BuildPresentation decides without one. A theme
  // that is present but does not decode ends the call rather than being ignored.
  if (!text::IsBlank(themeJSON)) {
    auto decoded = json::Unmarshal<PresentationTheme>(themeJSON);
    if (!decoded) return Fail(Error::Wrap("decode presentation theme", std::move(decoded).error()));
    theme = std::move(*decoded);
  }
  NUVRA_TRY(NativeDocument built, BuildPresentation(theme, doc));
  // Checks the generated document as well, so no JSON is returned for a presentation that Validate
  // refuses.
  if (auto r = built.Validate(); !r) return Fail(Error::Wrap("built presentation is invalid", std::move(r).error()));
  return encodeNativeDocumentJSON(built);
}



Result<NativeDocument> Service::TakeNativeDocumentJSON(std::string&& documentJSON) const {
  NativeDocument doc;
  // A decoding failure goes through migratedAndValid too, which gives it the same prefix and error
  // code as the other parsing route.
  if (auto r = json::UnmarshalTaking(std::move(documentJSON), doc); !r)
    return migratedAndValid(Fail(std::move(r).error()));
  return migratedAndValid(std::move(doc));
}

Result<xlsx::Spreadsheet> Service::ParseSpreadsheetJSON(std::string_view documentJSON) const {
  return parseSpreadsheetJSON(documentJSON);
}

std::string Service::NativeDocumentTitle(const Result<NativeDocument>& parsed) const {
  // The failure test has to come first, since a failed Result has no metadata to read.
  if (!parsed || text::IsBlank(parsed->metadata.title)) return "Documento sin titulo";
  return parsed->metadata.title;
}

std::string Service::NativeDocumentSuggestedFilename(const Result<NativeDocument>& parsed) const {
  return ::nuvra::workdoc::SuggestedFilename(NativeDocumentTitle(parsed));
}

std::string Service::NativeDocumentSuggestedFilename(const Result<xlsx::Spreadsheet>& parsed) const {
  // Views the stored title without copying it, which holds because the argument outlives the call.
  // A failed parse gives an empty view and so takes the same fallback as a blank title.
  std::string_view title = parsed ? std::string_view(parsed->document.metadata.title) : std::string_view();
  return ::nuvra::workdoc::SuggestedFilename(text::IsBlank(title) ? "Documento sin titulo" : title);
}

std::string Service::SuggestedFilename(std::string_view title) const {
  return ::nuvra::workdoc::SuggestedFilename(title);
}

Result<RenameResult> Service::RenameDocument(const std::string& rawPath, std::string_view title) const {
  std::string path(text::TrimSpace(rawPath));
  if (path.empty()) return Failf("path is required");
  // Looks first so that a missing file is reported as such, before a target name is worked out.
  NUVRA_TRY(std::optional<fs::FileStat> present, files->Stat(path));
  if (!present) return Fail(fs::PathError("stat", path, ENOENT));

  std::string stem = ::nuvra::workdoc::SuggestedFilename(title);
  if (stem.empty()) stem = "Documento";
  std::string ext = fs::Ext(path);
  if (ext.empty()) ext = kNative.extension;
  // Joins the old folder, the new stem and the old extension: "/d/carta.docx" with the stem
  // "Informe" becomes "/d/Informe.docx".
  std::string target = fs::Join(fs::Dir(path), ensureExtension(stem, ext));

  // An unchanged name succeeds without touching the disk; the no-replace rename would otherwise
  // find the file itself in the way. The cleaned form is compared too, so a path written as
  // "/d//carta.docx" is recognised as the same file.
  if (target == path || target == fs::Clean(path)) return RenameResult{path, fs::Stem(path)};
  // Never over another file, even one that appears meanwhile.
  if (auto moved = files->RenameNoReplace(path, target); !moved) {
    // Only a taken name gets the short message, which shows the file's name without its folder;
    // other failures are passed on unchanged.
    if (moved.error().Is(fs::kExistsTag)) return Fail(AlreadyExists(target));
    return Fail(std::move(moved).error());
  }
  return RenameResult{target, fs::Stem(target)};
}


}  // namespace nuvra::workdoc
