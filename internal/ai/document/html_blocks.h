// Assistant HTML to native blocks: a small fixed vocabulary of block and
// inline elements becomes paragraphs, headings, list items, page breaks,
// tables and image placeholders with marks; everything else gives its text.
// Pure functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/document/images.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::document {

// Top-level blocks of an HTML fragment, ids "ai-b1", "ai-b2"... in document
// order (a table after its cells); blank paragraphs dropped.
Result<std::vector<workdoc::Block>> nativeBlocksFromAIHTML(std::string_view html);

// The id of a "[[image:id]]" placeholder paragraph, if the block is one.
std::optional<std::string> imagePlaceholderID(const workdoc::Block& block);

struct MaterializedBlocks {
  std::vector<workdoc::Block> blocks;
  std::map<std::string, workdoc::Asset> assets;  // by asset id
};
// Placeholders at top level become image blocks, or an italic fallback line
// when their image did not resolve.
MaterializedBlocks materializeImagePlaceholders(std::vector<workdoc::Block> blocks,
                                                const std::map<std::string, ResolvedImage>& resolved);

// "left" or "right" (trimmed, lower-cased), else "center".
std::string imageAlignment(std::string_view placement);
// "#RGB", "#RRGGBB" or "#RRGGBBAA" after trimming.
bool isSafePlanColor(std::string_view text);
// An accepted style role (trimmed, lower-cased), or empty.
std::string safeDocumentRole(std::string_view text);
// "color" and "background-color" declarations with safe colours, keyed
// "color" and "backgroundColor".
std::map<std::string, std::string> safeTextStyle(std::string_view style);
// Only web and mail addresses and in-document anchors become links.
bool isSafeLinkHref(std::string_view href);

// Runs' texts joined.
std::string blockText(const workdoc::Block& block);

}  // namespace nuvra::ai::document
