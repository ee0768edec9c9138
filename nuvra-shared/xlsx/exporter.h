// The Excel and CSV writer for spreadsheet documents: the workbook kept in
// the document's extensions under "spreadsheet" written as a SpreadsheetML
// package (every sheet) or as CSV (the active sheet). `Exporter` is an
// empty, stateless value; one serves any number of concurrent calls. Each
// call builds its whole output in memory before it creates or truncates the
// target, so a failed export never damages an existing file.
#pragma once

#include <string>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::xlsx {

using ByteSink = docx::ByteSink;
using StringSink = docx::StringSink;

struct Exporter {
  // The workbook at `path` (".xlsx" appended when the path has no
  // extension), mode 0666 less the umask; no folders are created and an
  // open failure is returned as it is.
  Status ExportNative(const std::string& path, const workdoc::NativeDocument& doc) const;
  Status ExportNativeToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const;
  // The active sheet as CSV (comma, LF, RFC 4180 quoting); ".csv" appended
  // when the path has no extension.
  Status ExportCSV(const std::string& path, const workdoc::NativeDocument& doc) const;
  Status ExportCSVToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const;
};

}  // namespace nuvra::xlsx
