// The PowerPoint writer: a native document's slide view written as a
// PresentationML package on a 16:9 slide. `Exporter` is an empty, stateless
// value; one serves any number of concurrent calls. Each call builds the
// whole package in memory and only then creates or truncates its target, so
// a failed export never damages an existing file.
#pragma once

#include <string>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::pptx {

using ByteSink = office::ByteSink;
using StringSink = office::StringSink;

struct Exporter {
  // Validates the document, creates the path's folder (0755) and writes the
  // file (0666 less the umask): "create output directory: %w",
  // "create pptx: %w", "finalize pptx: %w".
  Status ExportPresentation(const std::string& path, const workdoc::NativeDocument& doc) const;
  // As ExportPresentation, to any sink; the sink sees bytes only when the
  // package is complete.
  Status ExportPresentationToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const;
};

}  // namespace nuvra::pptx
