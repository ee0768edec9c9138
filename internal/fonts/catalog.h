// The installed font families for the editor's font menu. Family names come
// from the font files' names under the font folders ("Arial-BoldMT.ttf" is
// Arial); only folder listings are read, never a font file, and only once,
// on the first List. Thread-safe: concurrent first calls share the one
// discovery.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::fonts {

// /usr/share/fonts, /usr/local/share/fonts, $XDG_DATA_HOME/fonts (else
// ~/.local/share/fonts) and ~/.fonts, in that order.
std::vector<std::string> DefaultFontFolders();

// The family a font file's path names: the base name without its extension,
// with style words ("Bold", "Italic", "-BoldMT") dropped from its end but
// never its first word. Empty when nothing is left.
std::string FamilyFromFileName(std::string_view path);

class Catalog {
 public:
  // Empty `folders`: DefaultFontFolders().
  explicit Catalog(std::vector<std::string> folders = {}) : folders_(std::move(folders)) {}

  // The family names sorted by their lower-cased form, each once ignoring
  // case (the first met wins); a new list each call. Fails with "no system
  // fonts found".
  Result<std::vector<std::string>> List();

 private:
  std::vector<std::string> folders_;
  std::once_flag once_;
  std::vector<std::string> names_;
  std::optional<Error> err_;
};

}  // namespace nuvra::fonts
