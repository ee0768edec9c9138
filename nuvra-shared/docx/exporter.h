// The Word writer: plain paragraphs, HTML and native documents written as
// WordprocessingML packages. `Exporter` is an empty, stateless value; one
// serves every caller and any number of concurrent calls. Each call builds
// the whole package in memory and only then creates or truncates its target,
// so a failed export never damages an existing file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::docx {

using ByteSink = office::ByteSink;
using StringSink = office::StringSink;

struct Exporter {
  // One paragraph per text; an empty list gives one empty paragraph.
  Status Export(const std::string& path, const std::vector<std::string>& paragraphs) const;
  // An HTML fragment or page; same as the free function ExportHTML.
  Status ExportHTML(const std::string& path, std::string_view html) const;
  // A native document, migrated and validated first.
  Status ExportNative(const std::string& path, const workdoc::NativeDocument& doc) const;
  // The same, taking the document over so that a large one is not copied.
  Status ExportNative(const std::string& path, workdoc::NativeDocument&& doc) const;
  // As ExportNative, to any sink; the sink sees bytes only when the package is complete.
  Status ExportNativeToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const;
};

Status ExportHTML(const std::string& path, std::string_view html);

}  // namespace nuvra::docx
