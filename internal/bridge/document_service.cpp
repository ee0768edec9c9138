#include "internal/bridge/document_service.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>

#include "internal/bridge/dispatcher.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/picture.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/nuvradoc/store.h"

namespace nuvra::bridge {
namespace {

using workdoc::ExportResult;
using workdoc::ImportResult;
using workdoc::NativeDocumentResult;

std::string Trimmed(std::string_view s) { return std::string(text::TrimSpace(s)); }

// The text after the last point of the last path element, with the point.
std::string Extension(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return std::string(path.substr(dot));
}

std::string WithExtension(const std::string& path, std::string_view ext) {
  return Extension(path).empty() ? path + std::string(ext) : path;
}

FileFilter Filter(std::string label, std::string pattern) {
  // A pattern list such as "*.nuvradoc;*.docx" becomes separate patterns.
  FileFilter f{std::move(label), {}};
  for (auto part : text::Split(pattern, ";")) f.patterns.emplace_back(part);
  return f;
}

// The whole content written beside the target first, then renamed over it,
// so a failed write never leaves a half-written file.
Status WriteWhole(const std::string& path, std::string_view data) { return fs::WriteFileAtomic(fs::Local(), path, data); }

struct DiagramFormat {
  std::string_view name, extension, title, filterLabel;
};
constexpr std::array<DiagramFormat, 3> kDiagramFormats{{
    {"excalidraw", ".excalidraw", "Exportar diagrama Excalidraw", "Excalidraw (*.excalidraw)"},
    {"png", ".png", "Exportar diagrama PNG", "PNG Image (*.png)"},
    {"svg", ".svg", "Exportar diagrama SVG", "SVG Image (*.svg)"},
}};

const DiagramFormat* FindDiagramFormat(std::string_view format) {
  std::string key = text::ToLower(text::TrimSpace(format));
  for (const auto& f : kDiagramFormats)
    if (f.name == key) return &f;
  return nullptr;
}

// Decodes document JSON and lets go of its text.
Result<workdoc::NativeDocument> ParseAndRelease(const workdoc::Service& docs, std::string& documentJSON) {
  return docs.TakeNativeDocumentJSON(std::move(documentJSON));
}

// A spreadsheet's cells are read into the writer's compact form, never a JSON tree.
Result<xlsx::Spreadsheet> ParseSpreadsheetAndRelease(const workdoc::Service& docs, std::string& documentJSON) {
  auto parsed = docs.ParseSpreadsheetJSON(documentJSON);
  std::string().swap(documentJSON);
  return parsed;
}

// A note holds at most `max` bytes of its own, whichever way it goes.
Error NoteTooLarge(size_t max) {
  return Errorf("El apunte es demasiado grande: un apunte Markdown admite hasta {} MB.", max >> 20);
}

Result<std::string> ReadMarkdownFile(const std::string& path, size_t max) {
  auto data = fs::Local().ReadFileAtMost(path, max);
  if (!data && data.error().Message() == fs::PathError("read", path, EFBIG).Message()) return Fail(NoteTooLarge(max));
  return data;
}

}  // namespace

Result<std::string> Runtime::SaveDialog(std::string title, std::string defaultFilename,
                                        std::vector<FileFilter> filters) const {
  if (!app_) return Fail(Error::Canceled());
  SaveDialogOptions options;
  options.title = std::move(title);
  options.defaultFilename = std::move(defaultFilename);
  options.filters = std::move(filters);
  // The call waits on the user: other calls take its place meanwhile.
  Dispatcher::Waiting waiting;
  if (waiting.Refused()) return Fail(Error(std::string(kTooManyDialogs)));
  return app_->SaveFileDialog(options);
}

Result<std::string> Runtime::OpenDialog(std::string title, std::vector<FileFilter> filters) const {
  if (!app_) return Fail(Error::Canceled());
  OpenDialogOptions options;
  options.title = std::move(title);
  options.filters = std::move(filters);
  Dispatcher::Waiting waiting;
  if (waiting.Refused()) return Fail(Error(std::string(kTooManyDialogs)));
  return app_->OpenFileDialog(options);
}

DocumentService::DocumentService(App* app, const workdoc::Service* docs, pdf::Reader reader, const Clock& clock)
    : runtime_(app), docs_(docs), pdf_(std::move(reader)), clock_(clock) {}

// A save through a dialog: the chosen path (blank: cancelled, empty record),
// then `save` with it and the mobile hook on success.
#define NUVRA_DIALOG_PATH(var, dialogCall)          \
  auto var##Chosen = (dialogCall);                  \
  if (!var##Chosen) return Fail(var##Chosen.error()); \
  std::string var = *var##Chosen;                   \
  if (text::IsBlank(var)) return {};

#define NUVRA_NEED_DOCS() \
  if (!docs_) return Fail(Error::Canceled());

Result<ExportResult> DocumentService::SaveDocument(const std::string& textContent) {
  NUVRA_NEED_DOCS();
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Guardar documento", docs_->SuggestedFilename(textContent) + ".docx",
                                              {Filter("Word Document (*.docx)", "*.docx")}));
  auto r = docs_->SaveAsDocx(WithExtension(path, ".docx"), textContent);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::SaveDocumentHtml(const std::string& html) {
  NUVRA_NEED_DOCS();
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Guardar documento", docs_->SuggestedFilename(html) + ".docx",
                                              {Filter("Word Document (*.docx)", "*.docx")}));
  auto r = docs_->SaveAsDocxHtml(WithExtension(path, ".docx"), html);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::SaveDocumentHtmlAt(const std::string& path, const std::string& html) {
  NUVRA_NEED_DOCS();
  if (text::IsBlank(path)) return ExportResult{};
  return docs_->SaveAsDocxHtml(path, html);
}

Result<ExportResult> DocumentService::ExportNativeDocumentDocx(std::string documentJSON) {
  NUVRA_NEED_DOCS();
  // Decoded once, for the suggested name and for the work itself.
  auto parsed = ParseAndRelease(*docs_, documentJSON);
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Exportar documento Word",
                                              docs_->NativeDocumentSuggestedFilename(parsed) + ".docx",
                                              {Filter("Word Document (*.docx)", "*.docx")}));
  auto r = docs_->SaveAsDocxNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::ExportNativeDocumentDocxAt(const std::string& path,
                                                                 std::string documentJSON) {
  NUVRA_NEED_DOCS();
  if (text::IsBlank(path)) return ExportResult{};
  return docs_->SaveAsDocxNative(path, ParseAndRelease(*docs_, documentJSON));
}

Result<ExportResult> DocumentService::ExportNativeDocumentPptx(std::string documentJSON) {
  NUVRA_NEED_DOCS();
  // Decoded once, for the suggested name and for the work itself.
  auto parsed = ParseAndRelease(*docs_, documentJSON);
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Exportar presentacion PowerPoint",
                                              docs_->NativeDocumentSuggestedFilename(parsed) + ".pptx",
                                              {Filter("PowerPoint Presentation (*.pptx)", "*.pptx")}));
  auto r = docs_->SaveAsPptxNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::ExportNativeDocumentPptxAt(const std::string& path,
                                                                 std::string documentJSON) {
  NUVRA_NEED_DOCS();
  if (text::IsBlank(path)) return ExportResult{};
  return docs_->SaveAsPptxNative(path, ParseAndRelease(*docs_, documentJSON));
}

Result<ExportResult> DocumentService::ExportNativeDocumentXlsx(std::string documentJSON) {
  NUVRA_NEED_DOCS();
  // Decoded once, for the suggested name and for the work itself.
  auto parsed = ParseSpreadsheetAndRelease(*docs_, documentJSON);
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Exportar hoja de cálculo Excel",
                                              docs_->NativeDocumentSuggestedFilename(parsed) + ".xlsx",
                                              {Filter("Excel Workbook (*.xlsx)", "*.xlsx")}));
  auto r = docs_->SaveAsXlsxNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::ExportNativeDocumentCSV(std::string documentJSON) {
  NUVRA_NEED_DOCS();
  // Decoded once, for the suggested name and for the work itself.
  auto parsed = ParseSpreadsheetAndRelease(*docs_, documentJSON);
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Exportar hoja activa como CSV",
                                              docs_->NativeDocumentSuggestedFilename(parsed) + ".csv",
                                              {Filter("CSV UTF-8 (*.csv)", "*.csv")}));
  auto r = docs_->SaveAsCSVNative(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<std::string> DocumentService::BuildPresentationFromDocument(const std::string& documentJSON,
                                                                   const std::string& themeJSON) {
  NUVRA_NEED_DOCS();
  return docs_->BuildPresentationFromDocumentJSON(documentJSON, themeJSON);
}

Result<ExportResult> DocumentService::SaveDocumentPdf(const std::string& html, const std::string& title) {
  NUVRA_NEED_DOCS();
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Exportar PDF", docs_->SuggestedFilename(title) + ".pdf",
                                              {Filter("PDF (*.pdf)", "*.pdf")}));
  auto r = docs_->SaveAsPdfHtml(path, html);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<ExportResult> DocumentService::ExportDiagramFile(const std::string& format, const std::string& content,
                                                        const std::string& title) {
  const DiagramFormat* f = FindDiagramFormat(format);
  if (!f) return Failf("formato de diagrama no compatible: {}", format);
  NUVRA_NEED_DOCS();
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog(std::string(f->title),
                                              docs_->SuggestedFilename(title) + std::string(f->extension),
                                              {Filter(std::string(f->filterLabel), "*" + std::string(f->extension))}));
  path = WithExtension(path, f->extension);
  std::string bytes;
  if (f->name == "png") {
    std::string_view data = content;
    if (size_t comma = data.find(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
    auto decoded = base64::Decode(data);
    if (!decoded) return Fail(Error::Wrap("PNG de diagrama inválido", decoded.error()));
    // Nothing is written for bytes that are not a picture.
    if (!picture::DecodesAsPNG(*decoded)) return Fail(Error::Wrap("PNG de diagrama inválido", Error("png: not a valid image")));
    bytes = std::move(*decoded);
  } else {
    bytes = content;
  }
  if (auto st = WriteWhole(path, bytes); !st) return Fail(st.error());
  runtime_.ShareMobileFile(path);
  return ExportResult{path, static_cast<int64_t>(text::RuneCount(content)), 0};
}

Status DocumentService::PrintDocument() {
  App* app = runtime_.Application();
  if (!app) return Fail(Error::Canceled());
  auto st = app->PrintCurrentWindow();
  if (!st && st.error().Is(kNoWindowTag)) return Failf("no hay una ventana activa para imprimir");
  return st;
}

Result<NativeDocumentResult> DocumentService::SaveNativeDocument(std::string documentJSON) {
  NUVRA_NEED_DOCS();
  // Decoded once, for the suggested name and for the work itself.
  auto parsed = ParseAndRelease(*docs_, documentJSON);
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Guardar documento Nuvra",
                                              docs_->NativeDocumentSuggestedFilename(parsed) + ".nuvradoc",
                                              {Filter("Nuvra Document (*.nuvradoc)", "*.nuvradoc")}));
  auto r = docs_->SaveNativeDocument(path, std::move(parsed));
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<NativeDocumentResult> DocumentService::SaveNativeDocumentAt(const std::string& path,
                                                                   std::string documentJSON) {
  NUVRA_NEED_DOCS();
  if (text::IsBlank(path)) return NativeDocumentResult{};
  return docs_->SaveNativeDocument(path, ParseAndRelease(*docs_, documentJSON));
}

Result<NativeDocumentResult> DocumentService::SaveMarkdown(const std::string& markdown, const std::string& title) {
  std::string name = Trimmed(title);
  if (name.empty()) name = "Apunte sin título";
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Guardar apunte Markdown", name + ".md",
                                              {Filter("Markdown (*.md)", "*.md")}));
  auto r = SaveMarkdownAt(path, markdown, title);
  if (r) runtime_.ShareMobileFile(r->path);
  return r;
}

Result<NativeDocumentResult> DocumentService::SaveMarkdownAt(const std::string& path, const std::string& markdown,
                                                             const std::string& title) {
  if (text::IsBlank(path)) return NativeDocumentResult{};
  if (markdown.size() > maxMarkdownBytes_) return Fail(NoteTooLarge(maxMarkdownBytes_));
  std::string target = WithExtension(path, ".md");
  if (auto st = WriteWhole(target, markdown); !st) return Fail(st.error());
  std::string shown = text::IsBlank(title) ? fs::Stem(target) : title;
  return NativeDocumentResult{target, shown, markdown};
}

Result<NativeDocumentResult> DocumentService::SaveCalendar(const std::string& calendar, const std::string& title) {
  std::string name = Trimmed(title);
  if (name.empty()) name = "Calendario Nuvra";
  NUVRA_DIALOG_PATH(path, runtime_.SaveDialog("Exportar calendario", name + ".ics",
                                              {Filter("Calendario iCalendar (*.ics)", "*.ics")}));
  path = WithExtension(path, ".ics");
  if (auto st = WriteWhole(path, calendar); !st) return Fail(st.error());
  runtime_.ShareMobileFile(path);
  return NativeDocumentResult{path, name, calendar};
}

Result<NativeDocumentResult> DocumentService::OpenMarkdown() {
  NUVRA_DIALOG_PATH(path, runtime_.OpenDialog("Abrir apunte Markdown", {Filter("Markdown (*.md)", "*.md")}));
  return OpenMarkdownAt(path);
}

Result<NativeDocumentResult> DocumentService::OpenMarkdownAt(const std::string& path) {
  if (text::IsBlank(path)) return NativeDocumentResult{};
  auto data = ReadMarkdownFile(path, maxMarkdownBytes_);
  if (!data) return Fail(data.error());
  return NativeDocumentResult{path, fs::Stem(path), std::move(*data)};
}

Result<ImportResult> DocumentService::OpenDocument() {
  NUVRA_NEED_DOCS();
  NUVRA_DIALOG_PATH(path, runtime_.OpenDialog("Abrir documento", {Filter("Word Document (*.docx)", "*.docx")}));
  return docs_->OpenDocx(path);
}

Result<ImportResult> DocumentService::OpenDocumentAt(const std::string& path) {
  NUVRA_NEED_DOCS();
  if (text::IsBlank(path)) return ImportResult{};
  return docs_->OpenDocx(path);
}

Result<NativeDocumentResult> DocumentService::ImportDocxNative() {
  NUVRA_NEED_DOCS();
  NUVRA_DIALOG_PATH(path,
                    runtime_.OpenDialog("Importar documento Word", {Filter("Word Document (*.docx)", "*.docx")}));
  return docs_->ImportDocxNative(path);
}

Result<NativeDocumentResult> DocumentService::ImportDocxNativeAt(const std::string& path) {
  NUVRA_NEED_DOCS();
  if (text::IsBlank(path)) return NativeDocumentResult{};
  return docs_->ImportDocxNative(path);
}

Result<NativeDocumentResult> DocumentService::OpenAnyNativeDocument() {
  NUVRA_DIALOG_PATH(path, runtime_.OpenDialog("Abrir documento",
                                              {
                                                  Filter("Documentos, apuntes y PDFs (*.nuvradoc;*.docx;*.md;*.pdf)",
                                                         "*.nuvradoc;*.docx;*.md;*.pdf"),
                                                  Filter("PDF (*.pdf)", "*.pdf"),
                                                  Filter("Nuvra Document (*.nuvradoc)", "*.nuvradoc"),
                                                  Filter("Word Document (*.docx)", "*.docx"),
                                                  Filter("Markdown (*.md)", "*.md"),
                                              }));
  // A file the user chose and that does not open must not read as a cancelled dialog.
  std::string ext = text::ToLower(Extension(path));
  if (ext != ".md" && ext != ".pdf" && ext != ".docx" && ext != ".nuvradoc") {
    return Failf("unsupported file type {}", text::Quote(ext.empty() ? std::string_view(path) : std::string_view(ext)));
  }
  return OpenAnyNativeDocumentAt(path);
}

Result<NativeDocumentResult> DocumentService::OpenAnyNativeDocumentAt(const std::string& path) {
  if (text::IsBlank(path)) return NativeDocumentResult{};
  std::string ext = text::ToLower(Extension(path));
  if (ext == ".md") return OpenMarkdownAt(path);
  // The page opens PDFs in its own reader; nothing is read here.
  if (ext == ".pdf") return NativeDocumentResult{path, fs::Stem(path), ""};
  if (ext == ".docx") return ImportDocxNativeAt(path);
  if (ext == ".nuvradoc") return OpenNativeDocumentAt(path);
  return NativeDocumentResult{};
}

Result<pdf::ReaderResult> DocumentService::OpenPdfDocument() {
  NUVRA_DIALOG_PATH(path, runtime_.OpenDialog("Abrir PDF", {Filter("PDF (*.pdf)", "*.pdf")}));
  return pdf_.ReadDocument(path);
}

Result<pdf::ReaderResult> DocumentService::OpenPdfDocumentAt(const std::string& path) {
  if (text::IsBlank(path)) return pdf::ReaderResult{};
  return pdf_.ReadDocument(path);
}

Result<std::string> DocumentService::SavePdfAnnotations(const std::string& pdfPath,
                                                        const std::string& annotationsJSON) {
  return pdf_.WriteAnnotations(pdfPath, annotationsJSON);
}

Result<NativeDocumentResult> DocumentService::OpenNativeDocument() {
  NUVRA_NEED_DOCS();
  NUVRA_DIALOG_PATH(path, runtime_.OpenDialog("Abrir documento Nuvra",
                                              {Filter("Nuvra Document (*.nuvradoc)", "*.nuvradoc")}));
  return docs_->OpenNativeDocumentJSON(path);
}

Result<NativeDocumentResult> DocumentService::OpenNativeDocumentAt(const std::string& path) {
  NUVRA_NEED_DOCS();
  if (text::IsBlank(path)) return NativeDocumentResult{};
  return docs_->OpenNativeDocumentJSON(path);
}

Result<workdoc::RenameResult> DocumentService::RenameDocument(const std::string& path, const std::string& title) {
  NUVRA_NEED_DOCS();
  return docs_->RenameDocument(path, title);
}

Result<workdoc::FileInfo> DocumentService::GetFileInfo(const std::string& path) {
  workdoc::FileInfo info;
  info.path = path;
  if (text::IsBlank(path)) return info;
  NUVRA_CHECK(fs::CheckPath(path));
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return info;
    return Fail(fs::PathError("stat", path, errno));
  }
  info.exists = true;
  info.size = static_cast<int64_t>(st.st_size);
  auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
  info.modifiedAt = FormatRFC3339Local(modified);
  return info;
}

#undef NUVRA_DIALOG_PATH
#undef NUVRA_NEED_DOCS

std::string NormaliseAssociatedPath(const std::string& path, const std::string& workingDirectory) {
  std::string p = Trimmed(path);
  if (p.empty()) return "";
  std::string ext = text::ToLower(Extension(p));
  if (ext != ".pdf" && ext != ".docx" && ext != ".nuvradoc") return "";
  if (!fs::IsAbs(p)) {
    if (!text::IsBlank(workingDirectory)) {
      p = fs::Join(workingDirectory, p);
    } else {
      char buf[4096];
      if (getcwd(buf, sizeof buf)) p = fs::Join(buf, p);
    }
  }
  return fs::Clean(p);
}

void DocumentService::QueueAssociatedDocument(const std::string& path) {
  queuePath(NormaliseAssociatedPath(path, ""));
}

void DocumentService::QueueAssociatedDocumentFrom(const std::string& path, const std::string& workingDirectory) {
  queuePath(NormaliseAssociatedPath(path, workingDirectory));
}

void DocumentService::queuePath(const std::string& path) {
  if (path.empty()) return;
  {
    std::lock_guard lock(fileOpenMu_);
    if (!fileOpenReady_) {
      for (const auto& waiting : pendingFileOpen_)
        if (waiting == path) return;
      pendingFileOpen_.push_back(path);
      return;
    }
    TimePoint now = clock_.Now();
    auto it = recentFileOpen_.find(path);
    if (it != recentFileOpen_.end() && now - it->second < std::chrono::seconds(2)) return;
    recentFileOpen_[path] = now;
  }
  if (App* app = runtime_.Application()) EmitValue(*app, "nuvra:open-file", path);
}

std::vector<std::string> DocumentService::StartFileOpenHandling() {
  std::lock_guard lock(fileOpenMu_);
  fileOpenReady_ = true;
  std::vector<std::string> out = std::move(pendingFileOpen_);
  pendingFileOpen_.clear();
  TimePoint now = clock_.Now();
  for (const auto& p : out) recentFileOpen_[p] = now;
  return out;
}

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
