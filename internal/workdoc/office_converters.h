// The PowerPoint and the Excel/CSV writers of the document library behind
// the document service's converter interfaces. Stateless; one of each
// serves every call.
#pragma once

#include "internal/workdoc/converters.h"
#include "nuvra-shared/pptx/exporter.h"
#include "nuvra-shared/xlsx/exporter.h"

namespace nuvra::workdoc {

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
