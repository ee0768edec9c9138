/*
 * Builds a sorted list of font families from nothing but file paths. List walks the folders in
 * turn, keeps paths with a font extension, derives a name from each and drops names already met in
 * any letter case. Folder order and the sorted walk therefore decide which spelling survives. The
 * outcome, names or error, stays in the catalog and answers later calls.
 */
#include "internal/fonts/catalog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::fonts {
namespace {

namespace stdfs = std::filesystem;

constexpr std::array<std::string_view, 5> kFontExtensions = {".ttf", ".otf", ".ttc", ".otc", ".dfont"};

// Entries must be lower case and without spaces, because IsStyleWord brings its input to that form
// before comparing.
constexpr std::array<std::string_view, 26> kStyleWords = {
    "bold",       "book",       "thin",        "light",       "roman",        "black",         "heavy",
    "narrow",     "normal",     "italic",      "medium",      "oblique",      "regular",       "demibold",
    "extended",   "semibold",   "condensed",   "extrabold",   "ultrabold",    "bolditalic",    "extralight",
    "ultralight", "boldoblique", "lightitalic", "mediumitalic", "semibolditalic"};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string_view TrimSuffix(std::string_view s, std::string_view suffix) {
  return text::HasSuffix(s, suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

// "Demi Bold" and "BoldMT" are style words too: spaces go, then a trailing
// "mt", then a trailing "ps".
bool IsStyleWord(std::string_view word) {
  std::string w = text::ToLower(text::ReplaceAll(word, " ", ""));
  // The order matters: "BoldPSMT" becomes "boldps", then "bold", while "BoldMTPS" would stop at
  // "boldmt" and not match. The view points into `w`, which must outlive it.
  std::string_view core = TrimSuffix(TrimSuffix(w, "mt"), "ps");
  return std::find(kStyleWords.begin(), kStyleWords.end(), core) != kStyleWords.end();
}

bool HasFontExtension(std::string_view name) {
  std::string ext = text::ToLower(fs::Ext(name));
  return std::find(kFontExtensions.begin(), kFontExtensions.end(), ext) != kFontExtensions.end();
}

// Every entry below `folder` that is not a folder, in name order within each
// folder. Links are not followed, so a loop of them cannot trap the walk;
// what cannot be listed is passed over.
void Walk(const stdfs::path& folder, std::vector<std::string>& files) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<stdfs::directory_entry> entries;
  // If a step fails part-way, the entries read so far are still used.
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  // Directory iteration has no set order; sorting makes the first spelling met repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    // is_directory follows links, hence the second test. A link to a folder lands among the files,
    // where List judges it by its extension.
    if (e.is_directory(ec) && !e.is_symlink(ec)) Walk(e.path(), files);
    else files.push_back(e.path().string());
  }
}

}  // namespace

std::vector<std::string> DefaultFontFolders() {
  std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  std::string home = Env("HOME");
  std::string data = Env("XDG_DATA_HOME");
  if (!text::IsBlank(data)) folders.push_back(fs::Join(data, "fonts"));
  else if (!home.empty()) folders.push_back(fs::Join(home, ".local/share/fonts"));
  if (!home.empty()) folders.push_back(fs::Join(home, ".fonts"));
  return folders;
}

std::string FamilyFromFileName(std::string_view path) {
  std::string base = fs::Base(path);
  std::string name = base.substr(0, base.size() - fs::Ext(base).size());
  name.erase(0, name.find_first_not_of('.'));
  std::replace(name.begin(), name.end(), '_', ' ');
  // This must precede the word split: "Avenir Next-Demi Bold" is cut at the hyphen to "Avenir
  // Next", whereas dropping words alone would leave "Avenir Next-Demi".
  if (auto hyphen = name.find('-'); hyphen != std::string::npos && IsStyleWord(std::string_view(name).substr(hyphen + 1)))
    name.resize(hyphen);
  // The words are views into `name`, so it must not change until they are joined.
  std::vector<std::string_view> words = text::Fields(name);
  while (words.size() > 1 && IsStyleWord(words.back())) words.pop_back();
  return std::string(text::TrimSpace(text::Join(words, " ")));
}

Result<std::vector<std::string>> Catalog::List() {
  std::call_once(once_, [this] {
    std::vector<std::string> folders = folders_.empty() ? DefaultFontFolders() : folders_;
    std::set<std::string> seen;  // lower-cased
    for (const auto& folder : folders) {
      std::vector<std::string> files;
      Walk(folder, files);
      for (const auto& file : files) {
        if (!HasFontExtension(file)) continue;
        std::string name = FamilyFromFileName(file);
        if (name.empty() || !seen.insert(text::ToLower(name)).second) continue;
        names_.push_back(std::move(name));
      }
    }
    if (names_.empty()) {
      err_ = Error("no system fonts found");
      return;
    }
    std::stable_sort(names_.begin(), names_.end(),
                     [](const std::string& a, const std::string& b) { return text::ToLower(a) < text::ToLower(b); });
  });
  // Once call_once has returned, nothing writes these fields again, so they are read without a
  // lock.
  if (err_) return Fail(*err_);
  return names_;
}

}  // namespace nuvra::fonts
