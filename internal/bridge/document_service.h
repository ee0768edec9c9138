// DocumentService: the page's saves, opens, imports and exports, each a
// thin forward to the document service. Each plain method shows a native
// dialog first; its twin ending in "At" takes a path. A cancelled dialog or
// a blank path gives an empty record and no error. The open-file queue's
// methods forward to file_open_queue.h. Safe for concurrent calls.
#pragma once

#include <string>
#include <vector>

#include "internal/bridge/app.h"
#include "internal/bridge/file_open_queue.h"
#include "internal/bridge/registry.h"
#include "internal/pdf/reader.h"
#include "internal/workdoc/service.h"
#include "nuvra-shared/base/clock.h"

namespace nuvra::bridge {

// The application handle shared by the services that show dialogs; a null
// handle makes every dialog answer the cancelled-context error.
class Runtime {
 public:
  explicit Runtime(App* app) : app_(app) {}
  App* Application() const { return app_; }

  // The path the user chose in the dialog for `purpose` of a `kind` file,
  // its title, filter and (to save or export) default name from the kinds
  // table, the name made from `suggestedTitle`; empty when cancelled. While
  // the user chooses, the call gives up its place to other calls.
  Result<std::string> ChoosePath(workdoc::Purpose purpose, const workdoc::Kind& kind,
                                 std::string_view suggestedTitle = {}) const;
  // The same for the dialog that opens any kind the workspace opens.
  Result<std::string> ChooseAnyToOpen() const;
  // Called after every save or export made through a dialog; nothing to do on the desktop.
  void ShareMobileFile(const std::string& path) const { (void)path; }

 private:
  App* app_;
};

class DocumentService {
 public:
  // The largest Markdown note opened or saved, in the note's own bytes.
  static constexpr size_t kMaxMarkdownBytes = workdoc::Service::kMaxNoteBytes;
  // Another bound for notes (tests: the same cases at a smaller scale).
  void SetMaxMarkdownBytes(size_t bytes) { maxMarkdownBytes_ = bytes; }

  // `docs` must outlive the service; `clock` times the open-file queue.
  DocumentService(App* app, const workdoc::Service* docs, pdf::Reader reader = {},
                  const Clock& clock = SystemClock());

  Result<workdoc::ExportResult> SaveDocument(const std::string& text);
  Result<workdoc::ExportResult> SaveDocumentHtml(const std::string& html);
  Result<workdoc::ExportResult> SaveDocumentHtmlAt(const std::string& path, const std::string& html);
  // Document JSON is taken by value and let go of once decoded, so a large
  // document's text and its decoded form are not held at once.
  Result<workdoc::ExportResult> ExportNativeDocumentDocx(std::string documentJSON);
  Result<workdoc::ExportResult> ExportNativeDocumentDocxAt(const std::string& path, std::string documentJSON);
  Result<workdoc::ExportResult> ExportNativeDocumentPptx(std::string documentJSON);
  Result<workdoc::ExportResult> ExportNativeDocumentPptxAt(const std::string& path, std::string documentJSON);
  Result<workdoc::ExportResult> ExportNativeDocumentXlsx(std::string documentJSON);
  Result<workdoc::ExportResult> ExportNativeDocumentCSV(std::string documentJSON);
  Result<std::string> BuildPresentationFromDocument(const std::string& documentJSON, const std::string& themeJSON);
  Result<workdoc::ExportResult> SaveDocumentPdf(const std::string& html, const std::string& title);
  Result<workdoc::ExportResult> ExportDiagramFile(const std::string& format, const std::string& content,
                                                  const std::string& title);
  Status PrintDocument();
  Result<workdoc::NativeDocumentResult> SaveNativeDocument(std::string documentJSON);
  Result<workdoc::NativeDocumentResult> SaveNativeDocumentAt(const std::string& path, std::string documentJSON);
  Result<workdoc::NativeDocumentResult> SaveMarkdown(const std::string& markdown, const std::string& title);
  Result<workdoc::NativeDocumentResult> SaveMarkdownAt(const std::string& path, const std::string& markdown,
                                                       const std::string& title);
  Result<workdoc::NativeDocumentResult> SaveCalendar(const std::string& calendar, const std::string& title);
  Result<workdoc::NativeDocumentResult> OpenMarkdown();
  Result<workdoc::NativeDocumentResult> OpenMarkdownAt(const std::string& path);
  Result<workdoc::ImportResult> OpenDocument();
  Result<workdoc::ImportResult> OpenDocumentAt(const std::string& path);
  Result<workdoc::NativeDocumentResult> ImportDocxNative();
  Result<workdoc::NativeDocumentResult> ImportDocxNativeAt(const std::string& path);
  Result<workdoc::NativeDocumentResult> OpenAnyNativeDocument();
  Result<workdoc::NativeDocumentResult> OpenAnyNativeDocumentAt(const std::string& path);
  Result<pdf::ReaderResult> OpenPdfDocument();
  Result<pdf::ReaderResult> OpenPdfDocumentAt(const std::string& path);
  Result<std::string> SavePdfAnnotations(const std::string& pdfPath, const std::string& annotationsJSON);
  Result<workdoc::NativeDocumentResult> OpenNativeDocument();
  Result<workdoc::NativeDocumentResult> OpenNativeDocumentAt(const std::string& path);
  Result<workdoc::RenameResult> RenameDocument(const std::string& path, const std::string& title);
  Result<workdoc::FileInfo> GetFileInfo(const std::string& path);

  // The open-file queue.
  void QueueAssociatedDocument(const std::string& path);
  void QueueAssociatedDocumentFrom(const std::string& path, const std::string& workingDirectory);
  std::vector<std::string> StartFileOpenHandling();

 private:
  // The converters, or none (notes and PDFs need none).
  const workdoc::Service& docs() const;

  Runtime runtime_;
  const workdoc::Service* docs_;
  pdf::Reader pdf_;
  size_t maxMarkdownBytes_ = kMaxMarkdownBytes;
  FileOpenQueue fileOpens_;
};

// Binds the methods under "DocumentService"; `service` may be null.
void RegisterDocumentService(Registry& registry, DocumentService* service);

}  // namespace nuvra::bridge
