// The Excel and CSV writer for spreadsheet documents: the workbook kept in
// the document's extensions under "spreadsheet" written as a SpreadsheetML
// package (every sheet) or as CSV (the active sheet). `Exporter` is an
// empty, stateless value; one serves any number of concurrent calls. Each
// call builds its whole output in memory before it creates or truncates the
// target, so a failed export never damages an existing file. A document read
// with ReadSpreadsheet exports without its payload ever being a JSON tree.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::xlsx {

using ByteSink = office::ByteSink;
using StringSink = office::StringSink;

namespace internal {
struct workbookPayload;
}

// A spreadsheet document read from its text in one pass: the document
// without its workbook payload, which is kept in the writer's compact form.
// Text that does not read that way (broken, or a payload of the wrong shape)
// is decoded as any document is, the payload left in `document.extensions`,
// so that it fails with the usual errors.
struct Spreadsheet {
  workdoc::NativeDocument document;
  std::shared_ptr<const internal::workbookPayload> workbook;  // null: in the extensions
};

// Decoding only, with DecodeNativeDocument's errors; no migration or checks.
Result<Spreadsheet> ReadSpreadsheet(std::string_view documentJSON);

struct Exporter {
  // The workbook at `path` (".xlsx" appended when the path has no
  // extension), mode 0666 less the umask; no folders are created and an
  // open failure is returned as it is.
  Status ExportNative(const std::string& path, const workdoc::NativeDocument& doc) const;
  Status ExportNativeToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const;
  Status ExportNative(const std::string& path, const Spreadsheet& sheet) const;
  Status ExportNativeToWriter(ByteSink& writer, const Spreadsheet& sheet) const;
  // The active sheet as CSV (comma, LF, RFC 4180 quoting); ".csv" appended
  // when the path has no extension.
  Status ExportCSV(const std::string& path, const workdoc::NativeDocument& doc) const;
  Status ExportCSVToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const;
  Status ExportCSV(const std::string& path, const Spreadsheet& sheet) const;
  Status ExportCSVToWriter(ByteSink& writer, const Spreadsheet& sheet) const;
};

}  // namespace nuvra::xlsx
