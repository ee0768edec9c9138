// The installed font families for the editor's font menu. Family names come
// from fontconfig's reading of the font files under the font folders; the
// folders are scanned once per process, on the first List. Thread-safe:
// concurrent first calls share the one discovery.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::fonts {

// /usr/share/fonts, /usr/local/share/fonts, $XDG_DATA_HOME/fonts (else
// ~/.local/share/fonts) and ~/.fonts, in that order.
std::vector<std::string> DefaultFontFolders();

class Catalog {
 public:
  // Empty `folders`: DefaultFontFolders().
  explicit Catalog(std::vector<std::string> folders = {}) : folders_(std::move(folders)) {}

  // The family names sorted by their lower-cased form, each once ignoring
  // case; a new list each call. Fails with "no system fonts found".
  Result<std::vector<std::string>> List();

 private:
  std::vector<std::string> folders_;
  std::once_flag once_;
  std::vector<std::string> names_;
  std::optional<Error> err_;
};

}  // namespace nuvra::fonts
