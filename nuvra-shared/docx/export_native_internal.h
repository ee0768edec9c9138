// The native-document writer's pieces, shared by its blocks, pictures and
// tables. Internal to the docx writers (and their tests).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/docx/writer_internal.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::docx::internal {

// The numbering instances of the list items written so far. Any other block
// ends a list; each numbered list after the first gets an instance of its
// own, restarted at 1, so a word processor does not number on across lists.
struct NativeLists {
  bool open = false;      // the block written last was a list item
  int64_t current = 0;    // the open list's numbered instance, 0 before its first numbered item
  int64_t numbered = 0;   // numbered lists so far

  void End() { open = false; }
  // The w:numId of a list item: 1 for bullets, 2 for the first numbered
  // list, 3 for the second, and so on.
  int64_t Instance(bool ordered);
};

// The outside addresses of the document's links, each with its relationship.
struct NativeLinks {
  std::map<std::string, std::string> idByAddress;
  std::vector<std::pair<std::string, std::string>> ordered;  // id, address
  std::string ID(const std::string& address);
};

struct NativeWriter {
  std::string& out;
  htmlBuilder& images;
  const std::map<std::string, workdoc::Asset>& assets;
  NativeLists lists = {};
  NativeLinks links = {};
  bool headerRow = false;  // inside a table's header row
};

// The numbering part: the fixed one, with an instance restarting at 1 for
// every numbered list after the first.
std::string nativeNumberingXML(const NativeLists& lists);

void writeNativeBlock(NativeWriter& w, const workdoc::Block& b);
// `listInstance`: a list item's w:numId, 0 for the first list's.
void writeNativeParagraphProperties(std::string& out, const workdoc::Block& b, int64_t listInstance = 0);
std::optional<int64_t> lineHeightToTwips(std::string_view s);

// Pictures.
void writeNativeImage(NativeWriter& w, const workdoc::Block& b);
void writeNativeImageRun(NativeWriter& w, const workdoc::ImageBlock& img);
void writeNativeImageCaption(std::string& out, const Box<workdoc::ImageCaption>& caption);
std::string mimeFromExt(std::string_view ext);

// Tables.
void writeNativeTable(NativeWriter& w, const workdoc::Block& b);
std::vector<int64_t> nativeTableGridWidths(size_t columns, const workdoc::Block& b);

}  // namespace nuvra::docx::internal
