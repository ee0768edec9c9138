// The document service: where the web interface's requests to open, save,
// import, export, rename and convert documents meet the converters. It parses
// and checks native document JSON, fixes file extensions by the kinds table,
// hands the work to a converter and answers with a result record. Notes and
// other plain texts it reads and writes itself, through `files`. No mutable
// state after set-up: safe to call from many tasks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/workdoc/converters.h"
#include "internal/workdoc/kinds.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::workdoc {

struct ExportResult {
  std::string path;  // the path actually written
  int64_t characters = 0;
  int64_t paragraphs = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("path", s.path);
    v("characters", s.characters);
    v("paragraphs", s.paragraphs);
  }
  bool operator==(const ExportResult&) const = default;
};

struct ImportResult {
  std::string path, title, html;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("path", s.path);
    v("title", s.title);
    v("html", s.html);
  }
};

struct NativeDocumentResult {
  std::string path, title;
  std::string document;  // JSON indented by two spaces
  // Held instead of `document` for a native document that was opened,
  // imported or saved: its text (the same JSON) is written straight into
  // the reply as it is encoded, never held as a copy of its own.
  std::shared_ptr<const NativeDocument> source;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("path", s.path);
    v("title", s.title);
    v("document", s.document);
  }
};

// Written as the fields above name them, `document` from `source` when set.
void JsonEncode(json::Writer& w, const NativeDocumentResult& r);
// A reply that holds a document, or a long text (a note), is written as it
// is encoded, where a transport may carry the text apart.
inline bool JsonWrittenInPieces(const NativeDocumentResult& r) {
  return r.source != nullptr || r.document.size() >= (size_t{64} << 10);
}

struct RenameResult {
  std::string path;  // the new path
  std::string title;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("path", s.path);
    v("title", s.title);
  }
  bool operator==(const RenameResult&) const = default;
};

// Filled by the bound services from the file system; a missing file is
// exists false, not an error.
struct FileInfo {
  std::string path;
  bool exists = false;
  int64_t size = 0;        // bytes
  std::string modifiedAt;  // RFC 3339, local zone
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("path", s.path);
    v("exists", s.exists);
    v("size", s.size);
    v("modifiedAt", s.modifiedAt);
  }
};

// A file opened by its kind: a document (native or imported) or a note's
// text; a PDF only named, for the page's reader. An empty record when the
// kind does not open.
struct Opened {
  const Kind* kind = nullptr;
  std::string path, title;
  std::string text;                                // a note
  std::shared_ptr<const NativeDocument> document;  // a document
};

// What a save wrote: the path (its extension fixed) and the title.
struct Saved {
  std::string path, title;
  // A native document as it was written, for the answers that carry it.
  std::shared_ptr<const NativeDocument> document;
};

// Converter slots are non-owning; the composition root keeps the converters
// alive for the whole run. An empty slot makes its operations fail with
// "... is not configured".
struct Service {
  const Exporter* exporter = nullptr;
  const HTMLExporter* htmlExporter = nullptr;
  const NativeExporter* nativeExporter = nullptr;
  const PresentationExporter* pptxExporter = nullptr;
  const SpreadsheetExporter* spreadsheetExporter = nullptr;
  const PDFExporter* pdfExporter = nullptr;
  const Importer* importer = nullptr;
  const NativeImporter* nativeImporter = nullptr;
  const NativeStore* nativeStore = nullptr;
  // Where notes and other plain texts are read and written.
  fs::FileSystem* files = &fs::Local();

  // The largest Markdown note opened or saved, in the note's own bytes.
  static constexpr size_t kMaxNoteBytes = size_t{16} << 20;

  // Opens as `kind`, or (null) the kind the path's extension names in any
  // case: a native document, a Word file imported, a note read whole (at
  // most `maxNoteBytes`), a PDF named only; a path of no kind that opens
  // gives the empty record and no error.
  Result<Opened> Open(const std::string& path, const Kind* kind = nullptr,
                      size_t maxNoteBytes = kMaxNoteBytes) const;
  // Saves `content` as a file of `kind`, written once, atomically:
  // - native: document JSON, decoded (the text let go of) and written with
  //   the native extension; titled after the file name first when
  //   `titleFromName`, else it keeps its own title.
  // - note and calendar: the text unchanged, mode 0644, the kind's extension
  //   appended when the path has none; the title is `title`, or the file's
  //   name when that is blank. A note holds at most `maxNoteBytes`.
  Result<Saved> Save(const std::string& path, const Kind& kind, std::string content, std::string_view title = {},
                     bool titleFromName = false, size_t maxNoteBytes = kMaxNoteBytes) const;

  // Plain text as Word, one paragraph per line.
  Result<ExportResult> SaveAsDocx(const std::string& path, std::string_view text) const;
  Result<ExportResult> SaveAsDocxHtml(const std::string& path, const std::string& html) const;
  // Documents, given the outcome of TakeNativeDocumentJSON, so a caller
  // that also needs the title decodes the document once.
  Result<ExportResult> SaveAsDocxNative(const std::string& path, Result<NativeDocument> parsed) const;
  Result<ExportResult> SaveAsPptxNative(const std::string& path, Result<NativeDocument> parsed) const;
  // Spreadsheets, given the outcome of ParseSpreadsheetJSON.
  Result<ExportResult> SaveAsXlsxNative(const std::string& path, Result<xlsx::Spreadsheet> parsed) const;
  Result<ExportResult> SaveAsCSVNative(const std::string& path, Result<xlsx::Spreadsheet> parsed) const;
  // Print HTML built by the web interface, rendered to PDF.
  Result<ExportResult> SaveAsPdfHtml(const std::string& path, const std::string& html) const;
  Result<ImportResult> OpenDocx(const std::string& path) const;
  Result<NativeDocumentResult> ImportDocxNative(const std::string& path) const;
  // Given the outcome of TakeNativeDocumentJSON, written once as it is
  // (decoding migrated and validated it), titled after the file name first
  // when `titleFromName`; the answer carries the document written.
  Result<NativeDocumentResult> SaveNativeDocument(const std::string& path, Result<NativeDocument> parsed,
                                                  bool titleFromName = false) const;
  Result<NativeDocumentResult> OpenNativeDocumentJSON(const std::string& path) const;
  // The presentation made from a document; a blank theme JSON means none.
  Result<std::string> BuildPresentationFromDocumentJSON(std::string_view documentJSON,
                                                        std::string_view themeJSON) const;
  // Decodes, migrates and validates document JSON (decoding failures are
  // wrapped in "decode native document: ..."), taking the text: its pages go
  // back to the system as it is decoded, and it is empty afterwards.
  Result<NativeDocument> TakeNativeDocumentJSON(std::string&& documentJSON) const;
  // The same for a spreadsheet, its workbook read without a JSON tree of
  // its cells (xlsx::ReadSpreadsheet); the exports fail as before for
  // documents that are no spreadsheet.
  Result<xlsx::Spreadsheet> ParseSpreadsheetJSON(std::string_view documentJSON) const;
  // The stored title, or "Documento sin titulo" for a document that failed
  // to parse or has a blank title; and the file name made from it.
  std::string NativeDocumentTitle(const Result<NativeDocument>& parsed) const;
  std::string NativeDocumentSuggestedFilename(const Result<NativeDocument>& parsed) const;
  std::string NativeDocumentSuggestedFilename(const Result<xlsx::Spreadsheet>& parsed) const;
  std::string SuggestedFilename(std::string_view title) const;
  // Renames the file after the title, in its folder, keeping its extension
  // (".nuvradoc" when it has none); never replaces an existing file.
  Result<RenameResult> RenameDocument(const std::string& path, std::string_view title) const;
};

}  // namespace nuvra::workdoc
