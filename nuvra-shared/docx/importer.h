// Importer reads Word packages (.docx): as one HTML fragment for the rich-text
// editor, or as a native document with pictures, tables and page layout.
// Stateless; one value may be shared by every caller and thread.
#pragma once

#include <cstddef>
#include <string>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::docx {

struct Importer {
  // Stamps the native document's times; the system clock when null.
  const Clock* clock = nullptr;
  // The most one import may produce (pictures as Base64, markup); past it
  // the import fails rather than growing without bound.
  size_t maxImportBytes = size_t{256} << 20;
  // Pictures one package may hold under word/media/.
  size_t maxMediaEntries = 10'000;
  // What the blocks and runs of one import may take in memory (as charged
  // by the import's bounds): room for every document the writer produces
  // of a size the editor holds, while a small package that expands into
  // empty paragraphs stays within a couple of hundred megabytes.
  size_t maxBuiltBytes = size_t{192} << 20;

  // The body as HTML: paragraphs, h1-h3, alignment, bullet-prefixed list
  // items, direct run formatting, tabs, breaks, plain tables and pictures as
  // data addresses. Never empty: "<p></p>" for a document without content.
  Result<std::string> ImportHTML(const std::string& path) const;

  // A validated schema-2 document of kind "document", titled by the file name.
  Result<workdoc::NativeDocument> ImportNative(const std::string& path) const;

  // Both fail coded: a file that cannot be read keeps the system's code,
  // what cannot be read as a Word document is ErrorCode::kInvalidWord.
 private:
  Result<std::string> importHTML(const std::string& path) const;
  Result<workdoc::NativeDocument> importNative(const std::string& path) const;
};

}  // namespace nuvra::docx
