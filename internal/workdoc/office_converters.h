// The Word, PowerPoint and Excel/CSV converters of the document library
// behind the document service's converter interfaces. Stateless; one of each
// serves every call.
#pragma once

#include "internal/workdoc/converters.h"
#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/docx/importer.h"
#include "nuvra-shared/pptx/exporter.h"
#include "nuvra-shared/xlsx/exporter.h"

namespace nuvra::workdoc {

// The Word writer behind the three Word slots of the document service.
class DocxWriter final : public Exporter, public HTMLExporter, public NativeExporter {
 public:
  Status Export(const std::string& path, const std::vector<std::string>& paragraphs) const override {
    return docx::Exporter{}.Export(path, paragraphs);
  }
  Status ExportHTML(const std::string& path, const std::string& html) const override {
    return docx::Exporter{}.ExportHTML(path, html);
  }
  Status ExportNative(const std::string& path, const NativeDocument& doc) const override {
    return docx::Exporter{}.ExportNative(path, doc);
  }
  Status ExportNativeMoved(const std::string& path, NativeDocument&& doc) const override {
    return docx::Exporter{}.ExportNative(path, std::move(doc));
  }
};

// The Word reader behind both Word import slots.
class DocxReader final : public Importer, public NativeImporter {
 public:
  Result<std::string> ImportHTML(const std::string& path) const override { return docx::Importer{}.ImportHTML(path); }
  Result<NativeDocument> ImportNative(const std::string& path) const override {
    return docx::Importer{}.ImportNative(path);
  }
};

class PptxPresentationExporter final : public PresentationExporter {
 public:
  Status ExportPresentation(const std::string& path, const NativeDocument& doc) const override {
    return pptx::Exporter{}.ExportPresentation(path, doc);
  }
};

class XlsxSpreadsheetExporter final : public SpreadsheetExporter {
 public:
  Status ExportWorkbookCSV(const std::string& path, const xlsx::Spreadsheet& sheet) const override {
    return xlsx::Exporter{}.ExportCSV(path, sheet);
  }
  Status ExportWorkbook(const std::string& path, const xlsx::Spreadsheet& sheet) const override {
    return xlsx::Exporter{}.ExportNative(path, sheet);
  }
};

}  // namespace nuvra::workdoc
