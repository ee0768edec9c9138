// Small text helpers over assistant HTML used by the repair passes: tag
// stripping, character-reference decoding and escaping.
#pragma once

#include <string>
#include <string_view>

namespace nuvra::ai::chat {

// Decodes numeric references and the common named ones; unknown references
// stay as written.
std::string unescapeHTML(std::string_view s);
// Every tag (`<[^>]+>`) replaced by one blank.
std::string replaceTagsWithBlank(std::string_view s);

}  // namespace nuvra::ai::chat
