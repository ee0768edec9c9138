// The converter interfaces of the document service. Each converter (Word,
// PowerPoint, Excel and CSV, PDF, the native file store) is a stateless value
// plugged into the service at start-up; calls may come from several tasks at
// once. Every operation gives no result beyond its error, or the value read.
#pragma once

#include <string>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/nuvradoc/store.h"
#include "nuvra-shared/workdoc/document.h"
#include "nuvra-shared/xlsx/exporter.h"

namespace nuvra::workdoc {

// Word package with one paragraph per text, at exactly `path`; creates the
// folders ("create output directory: %w", "create docx: %w", "finalize docx: %w").
class Exporter {
 public:
  virtual ~Exporter() = default;
  virtual Status Export(const std::string& path, const std::vector<std::string>& paragraphs) const = 0;
};

// Word package built from HTML ("parse html: %w", then as Exporter).
class HTMLExporter {
 public:
  virtual ~HTMLExporter() = default;
  virtual Status ExportHTML(const std::string& path, const std::string& html) const = 0;
};

// Word package from a native document (handed over migrated and validated).
class NativeExporter {
 public:
  virtual ~NativeExporter() = default;
  virtual Status ExportNative(const std::string& path, const NativeDocument& doc) const = 0;
  // The same, free to take the document over instead of copying it.
  virtual Status ExportNativeMoved(const std::string& path, NativeDocument&& doc) const { return ExportNative(path, doc); }
};

// PowerPoint package from the document's slide view ("create pptx: %w",
// "finalize pptx: %w").
class PresentationExporter {
 public:
  virtual ~PresentationExporter() = default;
  virtual Status ExportPresentation(const std::string& path, const NativeDocument& doc) const = 0;
};

// Workbook or active-sheet CSV of a "spreadsheet" document as
// xlsx::ReadSpreadsheet reads it; appends ".xlsx" or ".csv" only when the
// path has no extension; creates no folders.
class SpreadsheetExporter {
 public:
  virtual ~SpreadsheetExporter() = default;
  virtual Status ExportWorkbookCSV(const std::string& path, const xlsx::Spreadsheet& sheet) const = 0;
  virtual Status ExportWorkbook(const std::string& path, const xlsx::Spreadsheet& sheet) const = 0;
};

// Renders print HTML in the headless browser and writes the PDF (mode 0600).
class PDFExporter {
 public:
  virtual ~PDFExporter() = default;
  virtual Status ExportPDF(const std::string& path, const std::string& html) const = 0;
};

// A ".docx" file as HTML ("<p></p>" when blank).
class Importer {
 public:
  virtual ~Importer() = default;
  virtual Result<std::string> ImportHTML(const std::string& path) const = 0;
};

// A ".docx" file as a validated schema-2 document of kind "document".
class NativeImporter {
 public:
  virtual ~NativeImporter() = default;
  virtual Result<NativeDocument> ImportNative(const std::string& path) const = 0;
};

// The `.nuvradoc` file store.
class NativeStore {
 public:
  virtual ~NativeStore() = default;
  virtual Result<NativeDocument> Open(const std::string& path) const = 0;
  virtual Status Save(const std::string& path, const NativeDocument& doc) const = 0;
  // Save, free to migrate `doc` itself instead of a copy; afterwards it holds
  // what was written.
  virtual Status SaveInPlace(const std::string& path, NativeDocument& doc) const { return Save(path, doc); }
  // Save of a document already migrated and validated (TakeNativeDocumentJSON's).
  virtual Status SaveMigrated(const std::string& path, NativeDocument& doc) const { return SaveInPlace(path, doc); }
};

// The atomic file store of the document library behind NativeStore.
class FileNativeStore final : public NativeStore {
 public:
  FileNativeStore() = default;
  explicit FileNativeStore(nuvradoc::Store store) : store_(store) {}
  Result<NativeDocument> Open(const std::string& path) const override { return store_.Open(path); }
  Status Save(const std::string& path, const NativeDocument& doc) const override { return store_.Save(path, doc); }
  Status SaveInPlace(const std::string& path, NativeDocument& doc) const override {
    return store_.SaveInPlace(path, doc);
  }
  Status SaveMigrated(const std::string& path, NativeDocument& doc) const override {
    return store_.SaveMigrated(path, doc);
  }

 private:
  nuvradoc::Store store_;
};

}  // namespace nuvra::workdoc
