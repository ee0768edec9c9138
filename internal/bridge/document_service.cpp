/*
 * Turns the page's document calls into native dialogs, file reads and writes, and result records.
 * A typical dialog save checks that there are converters, asks Runtime for a path, stops with an
 * empty record on a blank one, then writes and reports the written path to ShareMobileFile.
 * Exports of document JSON decode before the dialog, because the suggested name comes from the
 * document's title. A failure at one step ends the call through its Result. Methods that can do
 * without converters go through docs(), which puts an empty service in place of a null pointer.
 * RegisterDocumentService binds the methods to the names callers use.
 */
#include "internal/bridge/document_service.h"

#include <chrono>

#include "internal/bridge/dispatcher.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/picture.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::bridge {
namespace {

using workdoc::ExportResult;
using workdoc::ImportResult;
using workdoc::Kind;
using workdoc::KindNamed;
using workdoc::NativeDocumentResult;
using workdoc::Purpose;

// One kind gives one filter with a single pattern; ChooseAnyToOpen builds its combined filter by
// hand because that one holds several.
FileFilter FilterOf(const Kind& kind) { return FileFilter{std::string(kind.filter), {kind.Pattern()}}; }

// The default file name of a save or export: the title made into a name by
// the kind's rule, with the kind's extension.
std::string DefaultName(const Kind& kind, std::string_view title) {
  std::string name;
  // Only this branch falls back to the kind's untitled name: a title of three spaces trims to
  // nothing and becomes kind.untitled plus the extension. In the other branch an empty title is
  // left to SuggestedFilename.
  if (kind.naming == workdoc::Naming::kTrimmed) {
    name = std::string(text::TrimSpace(title));
    if (name.empty()) name = std::string(kind.untitled);
  } else {
    name = workdoc::SuggestedFilename(title);
  }
  return name + std::string(kind.extension);
}

// Decodes document JSON and lets go of its text.
Result<workdoc::NativeDocument> ParseAndRelease(const workdoc::Service& docs, std::string& documentJSON) {
  // The text is moved out, so a caller must not read documentJSON afterwards. The Result is handed
  // back unchecked, with any decode error still inside it.
  return docs.TakeNativeDocumentJSON(std::move(documentJSON));
}

// A spreadsheet's cells are read into the writer's compact form, never a JSON tree.
Result<xlsx::Spreadsheet> ParseSpreadsheetAndRelease(const workdoc::Service& docs, std::string& documentJSON) {
  auto parsed = docs.ParseSpreadsheetJSON(documentJSON);
  // Swapping with a temporary frees the buffer, where clear() may keep its capacity. Nothing in
  // `parsed` may point into the text after this line.
  std::string().swap(documentJSON);
  return parsed;
}

// A failed parse also gets the default title, so the dialog still opens; the error stays in the
// Result that the caller then moves into the save.
std::string SheetTitle(const Result<xlsx::Spreadsheet>& parsed) {
  if (!parsed || text::IsBlank(parsed->document.metadata.title)) return "Documento sin titulo";
  return parsed->document.metadata.title;
}

// The same cancelled error that a Runtime without an App gives, so the two cases cannot be told
// apart by the error.
Error NeedsConverters() { return Error::Canceled(); }

// The record a bound open answers with.
NativeDocumentResult Answer(workdoc::Opened opened) {
  // The fields go by position: path, title, text, document. SaveMarkdownAt and SaveCalendar fill
  // just the first three and leave the document at its default.
  return NativeDocumentResult{std::move(opened.path), std::move(opened.title), std::move(opened.text),
                              std::move(opened.document)};
}

// Returned by docs() when no converters were given, so that notes, calendars and file details
// still have a service to call. It is const and shared by concurrent calls.
const workdoc::Service kNoConverters{};

}  // namespace

// The null handle is answered before a waiting place is claimed. `waiting` is a local, so the
// place is held until the dialog has returned and is given back on every way out.
Result<std::string> Runtime::ChoosePath(Purpose purpose, const Kind& kind, std::string_view suggestedTitle) const {
  if (!app_) return Fail(Error::Canceled());
  // The call waits on the user: other calls take its place meanwhile.
  Dispatcher::Waiting waiting;
  // This has to be tested before the dialog is shown. With a bound of 16 waits, as in the
  // dispatcher's test, a 17th call arriving while 16 dialogs are open fails here at once as busy.
  if (waiting.Refused()) return Fail(Error(std::string(kTooManyDialogs), ErrorCode::kBusy));
  // Opening and importing fall through to the open dialog, which takes no default name, so
  // suggestedTitle has no effect there.
  if (purpose == Purpose::kSave || purpose == Purpose::kExport) {
    SaveDialogOptions options;
    options.title = std::string(kind.Title(purpose));
    options.defaultFilename = DefaultName(kind, suggestedTitle);
    options.filters = {FilterOf(kind)};
    return app_->SaveFileDialog(options);
  }
  OpenDialogOptions options;
  options.title = std::string(kind.Title(purpose));
  options.filters = {FilterOf(kind)};
  return app_->OpenFileDialog(options);
}

// Offers one filter that matches several kinds together, followed by a filter for each single
// kind. The place among the waits is claimed last, once the options are ready.
Result<std::string> Runtime::ChooseAnyToOpen() const {
  if (!app_) return Fail(Error::Canceled());
  OpenDialogOptions options;
  options.title = std::string(workdoc::kOpenAnyTitle);
  FileFilter together;
  for (auto id : workdoc::kOpenAnyTogether) together.patterns.push_back(KindNamed(id).Pattern());
  // This must come after the loop that fills the patterns and before the filter is moved away.
  // Patterns *.a and *.b would give the label followed by (*.a;*.b).
  together.displayName = fmt::format("{} ({})", workdoc::kOpenAnyLabel, text::Join(together.patterns, ";"));
  options.filters.push_back(std::move(together));
  for (auto id : workdoc::kOpenAnyEach) options.filters.push_back(FilterOf(KindNamed(id)));
  Dispatcher::Waiting waiting;
  if (waiting.Refused()) return Fail(Error(std::string(kTooManyDialogs), ErrorCode::kBusy));
  return app_->OpenFileDialog(options);
}

// `docs` is kept as a bare pointer and may be null; each method then either fails or falls back to
// docs(). The same App serves both the dialogs and the open-file queue.
DocumentService::DocumentService(App* app, const workdoc::Service* docs, pdf::Reader reader, const Clock& clock)
    : runtime_(app), docs_(docs), pdf_(std::move(reader)), fileOpens_(app, clock) {}

// Use this only where a null docs_ is acceptable. Methods that need real converters test docs_
// first and answer NeedsConverters.
const workdoc::Service& DocumentService::docs() const { return docs_ ? *docs_ : kNoConverters; }

// There is no title argument, so the text itself is offered as the suggested title and DefaultName
// makes the file name from it.
Result<ExportResult> DocumentService::SaveDocument(const std::string& textContent) {
  if (!docs_) return Fail(NeedsConverters());
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kSave, workdoc::kWord, textContent));
  if (text::IsBlank(path)) return ExportResult{};
  // The path is given the Word extension before the write, so what is shared is the path in the
  // result and not the one the dialog returned.
  auto r = docs_->SaveAsDocx(workdoc::WithExtension(path, workdoc::kWord), textContent);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

// Follows SaveDocument step by step, with the HTML serving both as the suggested title and as the
// content for the HTML writer.
Result<ExportResult> DocumentService::SaveDocumentHtml(const std::string& html) {
  if (!docs_) return Fail(NeedsConverters());
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kSave, workdoc::kWord, html));
  if (text::IsBlank(path)) return ExportResult{};
  auto r = docs_->SaveAsDocxHtml(workdoc::WithExtension(path, workdoc::kWord), html);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

// Uses the path as given: unlike the dialog twin, it applies no extension and shares nothing.
Result<ExportResult> DocumentService::SaveDocumentHtmlAt(const std::string& path, const std::string& html) {
  if (!docs_) return Fail(NeedsConverters());
  if (text::IsBlank(path)) return ExportResult{};
  return docs_->SaveAsDocxHtml(path, html);
}

Result<ExportResult> DocumentService::ExportNativeDocumentDocx(std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  // Decoded once, for the suggested name and for the work itself.
  auto parsed = ParseAndRelease(*docs_, documentJSON);
  // `parsed` is not checked here. The title lookup and the writer both take the Result as it is,
  // so a decode error is left to them.
  NUVRA_TRY(std::string path,
            runtime_.ChoosePath(Purpose::kExport, workdoc::kWord, docs_->NativeDocumentTitle(parsed)));
  if (text::IsBlank(path)) return ExportResult{};
  // The title had to be read first, because this move gives the decoded document away.
  auto r = docs_->SaveAsDocxNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::ExportNativeDocumentDocxAt(const std::string& path,
                                                                 std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  // The blank path is tested before decoding, so such a call costs no parse. The dialog twin
  // cannot do this, since it needs the title to suggest a name.
  if (text::IsBlank(path)) return ExportResult{};
  return docs_->SaveAsDocxNative(path, ParseAndRelease(*docs_, documentJSON));
}

// The same order as the DOCX export, with the kind looked up by its id and the PPTX writer at the
// end.
Result<ExportResult> DocumentService::ExportNativeDocumentPptx(std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  auto parsed = ParseAndRelease(*docs_, documentJSON);
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kExport, KindNamed("powerpoint"),
                                                  docs_->NativeDocumentTitle(parsed)));
  if (text::IsBlank(path)) return ExportResult{};
  auto r = docs_->SaveAsPptxNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

// The JSON arrives by value, so ParseAndRelease empties this call's own string and leaves the
// caller's alone.
Result<ExportResult> DocumentService::ExportNativeDocumentPptxAt(const std::string& path,
                                                                 std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  if (text::IsBlank(path)) return ExportResult{};
  return docs_->SaveAsPptxNative(path, ParseAndRelease(*docs_, documentJSON));
}

// Spreadsheets have their own parsed type, so the suggested name comes from SheetTitle and not
// from NativeDocumentTitle.
Result<ExportResult> DocumentService::ExportNativeDocumentXlsx(std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  auto parsed = ParseSpreadsheetAndRelease(*docs_, documentJSON);
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kExport, KindNamed("excel"), SheetTitle(parsed)));
  if (text::IsBlank(path)) return ExportResult{};
  auto r = docs_->SaveAsXlsxNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

// Shares the spreadsheet parse with the XLSX export; only the kind and the writer differ.
Result<ExportResult> DocumentService::ExportNativeDocumentCSV(std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  auto parsed = ParseSpreadsheetAndRelease(*docs_, documentJSON);
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kExport, KindNamed("csv"), SheetTitle(parsed)));
  if (text::IsBlank(path)) return ExportResult{};
  auto r = docs_->SaveAsCSVNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

// Shows no dialog and takes no path: the result goes back to the caller as a string. Both inputs
// are references, so the caller's texts stay in memory during the work.
Result<std::string> DocumentService::BuildPresentationFromDocument(const std::string& documentJSON,
                                                                   const std::string& themeJSON) {
  if (!docs_) return Fail(NeedsConverters());
  return docs_->BuildPresentationFromDocumentJSON(documentJSON, themeJSON);
}

// The suggested name comes from the caller's title, whereas SaveDocumentHtml has only the HTML to
// offer.
Result<ExportResult> DocumentService::SaveDocumentPdf(const std::string& html, const std::string& title) {
  if (!docs_) return Fail(NeedsConverters());
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kExport, workdoc::kPdf, title));
  if (text::IsBlank(path)) return ExportResult{};
  auto r = docs_->SaveAsPdfHtml(path, html);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::ExportDiagramFile(const std::string& format, const std::string& content,
                                                        const std::string& title) {
  // Trimming and lowercasing let " PNG " match the id png. The error below still quotes the format
  // as it was received.
  std::string key = text::ToLower(text::TrimSpace(format));
  const Kind* kind = nullptr;
  for (auto id : workdoc::kDiagramFormats)
    if (id == key) kind = &KindNamed(id);
  // An unknown format is refused before any dialog, so the user is never asked to name a file that
  // cannot be written.
  if (!kind) return Failf("formato de diagrama no compatible: {}", format);
  // No converter runs for a diagram, but the write below goes through docs_->files.
  if (!docs_) return Fail(NeedsConverters());
  NUVRA_TRY(std::string chosen, runtime_.ChoosePath(Purpose::kExport, *kind, title));
  if (text::IsBlank(chosen)) return ExportResult{};
  std::string path = workdoc::WithExtension(chosen, *kind);
  std::string bytes;
  if (kind->id == "png") {
    std::string_view data = content;
    // Drops a data URL's prefix: data:image/png;base64,AAAA has its comma at index 21, so 22
    // characters go and AAAA is left. Content without a comma is decoded whole. Standard base64
    // has no comma, so the first one can only end a prefix.
    if (size_t comma = data.find(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
    auto decoded = base64::Decode(data);
    if (!decoded) return Fail(Error::Wrap("PNG de diagrama inválido", decoded.error()));
    // Nothing is written for bytes that are not a picture.
    if (!picture::DecodesAsPNG(*decoded)) return Fail(Error::Wrap("PNG de diagrama inválido", Error("png: not a valid image")));
    bytes = std::move(*decoded);
  } else {
    // Other formats are text already and are written byte for byte.
    bytes = content;
  }
  if (auto st = fs::WriteFileAtomic(*docs_->files, path, bytes); !st) return Fail(st.error());
  runtime_.ShareMobileFile(path);
  // The size reported is the character count of the content as received, not the bytes written:
  // "año" counts 3, though it takes 4 bytes in UTF-8.
  return ExportResult{path, static_cast<int64_t>(text::RuneCount(content)), 0};
}

Status DocumentService::PrintDocument() {
  App* app = runtime_.Application();
  if (!app) return Fail(Error::Canceled());
  auto st = app->PrintCurrentWindow();
  // Only the missing-window error is reworded for the user; other failures and success pass
  // through unchanged.
  if (!st && st.error().Is(kNoWindowTag)) return FailForUser("no hay una ventana activa para imprimir");
  return st;
}

Result<NativeDocumentResult> DocumentService::SaveNativeDocument(std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  // Decoded once, for the suggested name and for the work itself.
  auto parsed = ParseAndRelease(*docs_, documentJSON);
  NUVRA_TRY(std::string path,
            runtime_.ChoosePath(Purpose::kSave, workdoc::kNative, docs_->NativeDocumentTitle(parsed)));
  if (text::IsBlank(path)) return NativeDocumentResult{};
  // Saved under a name of the user's choice, the document takes that name as
  // its title before its one write.
  auto r = docs_->SaveNativeDocument(path, std::move(parsed), true);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

// Leaves out the last argument, which the dialog twin passes as true to have the document renamed
// after its file.
Result<NativeDocumentResult> DocumentService::SaveNativeDocumentAt(const std::string& path,
                                                                   std::string documentJSON) {
  if (!docs_) return Fail(NeedsConverters());
  if (text::IsBlank(path)) return NativeDocumentResult{};
  return docs_->SaveNativeDocument(path, ParseAndRelease(*docs_, documentJSON));
}

// Has no converter check, since notes need none. The write goes through SaveMarkdownAt, so the
// size bound holds here too.
Result<NativeDocumentResult> DocumentService::SaveMarkdown(const std::string& markdown, const std::string& title) {
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kSave, workdoc::kNote, title));
  if (text::IsBlank(path)) return NativeDocumentResult{};
  auto r = SaveMarkdownAt(path, markdown, title);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<NativeDocumentResult> DocumentService::SaveMarkdownAt(const std::string& path, const std::string& markdown,
                                                             const std::string& title) {
  if (text::IsBlank(path)) return NativeDocumentResult{};
  // The bound is the one OpenMarkdownAt passes, so saving and opening agree on the largest note.
  // Changing it for one side alone could leave notes that save but do not open.
  NUVRA_TRY(workdoc::Saved saved, docs().Save(path, workdoc::kNote, markdown, title, false, maxMarkdownBytes_));
  // The note as written.
  return NativeDocumentResult{std::move(saved.path), std::move(saved.title), markdown};
}

Result<NativeDocumentResult> DocumentService::SaveCalendar(const std::string& calendar, const std::string& title) {
  const Kind& kind = KindNamed("calendar");
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kExport, kind, title));
  if (text::IsBlank(path)) return NativeDocumentResult{};
  // The dialog gets the raw title because DefaultName applies the kind's naming itself. The save
  // needs a title that is not empty, so "  " becomes kind.untitled here.
  std::string name(text::TrimSpace(title));
  if (name.empty()) name = std::string(kind.untitled);
  NUVRA_TRY(workdoc::Saved saved, docs().Save(path, kind, calendar, name));
  // Must come before the return, which moves saved.path away.
  runtime_.ShareMobileFile(saved.path);
  return NativeDocumentResult{std::move(saved.path), std::move(saved.title), calendar};
}

// Needs no test for a cancelled dialog: the blank path goes on to OpenMarkdownAt, which answers it
// with the empty record.
Result<NativeDocumentResult> DocumentService::OpenMarkdown() {
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kOpen, workdoc::kNote));
  return OpenMarkdownAt(path);
}

Result<NativeDocumentResult> DocumentService::OpenMarkdownAt(const std::string& path) {
  if (text::IsBlank(path)) return NativeDocumentResult{};
  // The kind is fixed to a note here, whereas OpenAnyNativeDocumentAt works it out from the path.
  NUVRA_TRY(workdoc::Opened opened, docs().Open(path, &workdoc::kNote, maxMarkdownBytes_));
  return Answer(std::move(opened));
}

// Answers with an ImportResult from OpenDocx; ImportDocxNative reads the same kind of file but
// answers with a native document record.
Result<ImportResult> DocumentService::OpenDocument() {
  if (!docs_) return Fail(NeedsConverters());
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kOpen, workdoc::kWord));
  if (text::IsBlank(path)) return ImportResult{};
  return docs_->OpenDocx(path);
}

Result<ImportResult> DocumentService::OpenDocumentAt(const std::string& path) {
  if (!docs_) return Fail(NeedsConverters());
  if (text::IsBlank(path)) return ImportResult{};
  return docs_->OpenDocx(path);
}

Result<NativeDocumentResult> DocumentService::ImportDocxNative() {
  // Tested before the dialog, so the user does not pick a file that cannot be read. The twin tests
  // again because it is also bound as a call of its own.
  if (!docs_) return Fail(NeedsConverters());
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kImport, workdoc::kWord));
  return ImportDocxNativeAt(path);
}

Result<NativeDocumentResult> DocumentService::ImportDocxNativeAt(const std::string& path) {
  if (!docs_) return Fail(NeedsConverters());
  if (text::IsBlank(path)) return NativeDocumentResult{};
  NUVRA_TRY(workdoc::Opened opened, docs_->Open(path, &workdoc::kWord));
  return Answer(std::move(opened));
}

Result<NativeDocumentResult> DocumentService::OpenAnyNativeDocument() {
  NUVRA_TRY(std::string path, runtime_.ChooseAnyToOpen());
  if (text::IsBlank(path)) return NativeDocumentResult{};
  // A file the user chose and that does not open must not read as a cancelled dialog.
  const Kind* kind = workdoc::KindOfPath(path);
  // A path of no known kind and a kind that cannot be opened get the same error. Photo.XYZ is
  // reported by its lowercased extension; a file named README has none, so its whole path is
  // quoted.
  if (!kind || kind->opens == workdoc::Opens::kNothing) {
    std::string ext = text::ToLower(fs::Ext(path));
    return Fail(Error(fmt::format("unsupported file type {}", text::Quote(ext.empty() ? std::string_view(path) : std::string_view(ext))),
                      ErrorCode::kUnsupportedType));
  }
  return OpenAnyNativeDocumentAt(path);
}

Result<NativeDocumentResult> DocumentService::OpenAnyNativeDocumentAt(const std::string& path) {
  if (text::IsBlank(path)) return NativeDocumentResult{};
  const Kind* kind = workdoc::KindOfPath(path);
  // Only kinds that open as documents need converters; a note still opens through docs() without
  // them. An unknown kind stays null and is passed on for Open to judge.
  if (kind && kind->opens == workdoc::Opens::kDocument && !docs_) return Fail(NeedsConverters());
  NUVRA_TRY(workdoc::Opened opened, docs().Open(path, kind, maxMarkdownBytes_));
  return Answer(std::move(opened));
}

// PDFs go to the reader held in pdf_, so this works with no converters; a cancelled dialog ends in
// the twin's blank-path test.
Result<pdf::ReaderResult> DocumentService::OpenPdfDocument() {
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kOpen, workdoc::kPdf));
  return OpenPdfDocumentAt(path);
}

Result<pdf::ReaderResult> DocumentService::OpenPdfDocumentAt(const std::string& path) {
  if (text::IsBlank(path)) return pdf::ReaderResult{};
  return pdf_.ReadDocument(path);
}

// Goes to the same reader that opens PDFs, with both arguments passed on unchanged.
Result<std::string> DocumentService::SavePdfAnnotations(const std::string& pdfPath,
                                                        const std::string& annotationsJSON) {
  return pdf_.WriteAnnotations(pdfPath, annotationsJSON);
}

Result<NativeDocumentResult> DocumentService::OpenNativeDocument() {
  if (!docs_) return Fail(NeedsConverters());
  NUVRA_TRY(std::string path, runtime_.ChoosePath(Purpose::kOpen, workdoc::kNative));
  return OpenNativeDocumentAt(path);
}

Result<NativeDocumentResult> DocumentService::OpenNativeDocumentAt(const std::string& path) {
  if (!docs_) return Fail(NeedsConverters());
  if (text::IsBlank(path)) return NativeDocumentResult{};
  // Reads through docs_ directly, which the test above has shown to be set.
  NUVRA_TRY(workdoc::Opened opened, docs_->Open(path, &workdoc::kNative));
  return Answer(std::move(opened));
}

// The path and title are passed on unchecked, so the converters' service decides what a blank one
// means.
Result<workdoc::RenameResult> DocumentService::RenameDocument(const std::string& path, const std::string& title) {
  if (!docs_) return Fail(NeedsConverters());
  return docs_->RenameDocument(path, title);
}

// A missing file is not an error: a blank path or an empty stat gives a record with just the path
// filled in. The call fails only when the stat itself does.
Result<workdoc::FileInfo> DocumentService::GetFileInfo(const std::string& path) {
  workdoc::FileInfo info;
  info.path = path;
  if (text::IsBlank(path)) return info;
  NUVRA_TRY(std::optional<fs::FileStat> st, docs().files->Stat(path));
  if (!st) return info;
  info.exists = true;
  info.size = static_cast<int64_t>(st->size);
  // Cuts the time to whole seconds, so 10:00:05.9 becomes 10:00:05. floor rounds towards the
  // earlier second even before the epoch, where a plain duration_cast would round towards it.
  auto modified = std::chrono::floor<std::chrono::seconds>(st->modified);
  info.modifiedAt = FormatRFC3339Local(modified);
  return info;
}

// Feeds the same queue as QueueAssociatedDocumentFrom, with an empty working directory.
void DocumentService::QueueAssociatedDocument(const std::string& path) { fileOpens_.Queue(path, ""); }

void DocumentService::QueueAssociatedDocumentFrom(const std::string& path, const std::string& workingDirectory) {
  fileOpens_.Queue(path, workingDirectory);
}

std::vector<std::string> DocumentService::StartFileOpenHandling() { return fileOpens_.Start(); }

// Callers find a method by these strings, so renaming a C++ method must leave its string alone.
// The registry is given the bare pointer, so `s` must outlive calls made through it.
// SetMaxMarkdownBytes is not bound, which keeps the note bound out of callers' reach.
void RegisterDocumentService(Registry& registry, DocumentService* s) {
  using D = DocumentService;
  registry.Service("DocumentService", s)
      .Method("SaveDocument", &D::SaveDocument)
      .Method("SaveDocumentHtml", &D::SaveDocumentHtml)
      .Method("SaveDocumentHtmlAt", &D::SaveDocumentHtmlAt)
      .Method("ExportNativeDocumentDocx", &D::ExportNativeDocumentDocx)
      .Method("ExportNativeDocumentDocxAt", &D::ExportNativeDocumentDocxAt)
      .Method("ExportNativeDocumentPptx", &D::ExportNativeDocumentPptx)
      .Method("ExportNativeDocumentPptxAt", &D::ExportNativeDocumentPptxAt)
      .Method("ExportNativeDocumentXlsx", &D::ExportNativeDocumentXlsx)
      .Method("ExportNativeDocumentCSV", &D::ExportNativeDocumentCSV)
      .Method("BuildPresentationFromDocument", &D::BuildPresentationFromDocument)
      .Method("SaveDocumentPdf", &D::SaveDocumentPdf)
      .Method("ExportDiagramFile", &D::ExportDiagramFile)
      .Method("PrintDocument", &D::PrintDocument)
      .Method("SaveNativeDocument", &D::SaveNativeDocument)
      .Method("SaveNativeDocumentAt", &D::SaveNativeDocumentAt)
      .Method("SaveMarkdown", &D::SaveMarkdown)
      .Method("SaveMarkdownAt", &D::SaveMarkdownAt)
      .Method("SaveCalendar", &D::SaveCalendar)
      .Method("OpenMarkdown", &D::OpenMarkdown)
      .Method("OpenMarkdownAt", &D::OpenMarkdownAt)
      .Method("OpenDocument", &D::OpenDocument)
      .Method("OpenDocumentAt", &D::OpenDocumentAt)
      .Method("ImportDocxNative", &D::ImportDocxNative)
      .Method("ImportDocxNativeAt", &D::ImportDocxNativeAt)
      .Method("OpenAnyNativeDocument", &D::OpenAnyNativeDocument)
      .Method("OpenAnyNativeDocumentAt", &D::OpenAnyNativeDocumentAt)
      .Method("OpenPdfDocument", &D::OpenPdfDocument)
      .Method("OpenPdfDocumentAt", &D::OpenPdfDocumentAt)
      .Method("SavePdfAnnotations", &D::SavePdfAnnotations)
      .Method("OpenNativeDocument", &D::OpenNativeDocument)
      .Method("OpenNativeDocumentAt", &D::OpenNativeDocumentAt)
      .Method("RenameDocument", &D::RenameDocument)
      .Method("GetFileInfo", &D::GetFileInfo)
      .Method("QueueAssociatedDocument", &D::QueueAssociatedDocument)
      .Method("QueueAssociatedDocumentFrom", &D::QueueAssociatedDocumentFrom)
      .Method("StartFileOpenHandling", &D::StartFileOpenHandling);
}

}  // namespace nuvra::bridge
