#include "internal/fonts/catalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::fonts {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Family names in folder order, then fontconfig's order within a folder.
std::vector<std::string> ScanFolder(const std::string& folder) {
  std::vector<std::string> out;
  // A private configuration: only this folder, no system settings or cache.
  FcConfig* config = FcConfigCreate();
  if (!config) return out;
  // The user's usual fontconfig cache, so later starts need not read the fonts again.
  FcConfigParseAndLoadFromMemory(
      config, reinterpret_cast<const FcChar8*>("<fontconfig><cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>"),
      FcFalse);
  if (FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()))) {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    if (set) {
      std::vector<std::pair<std::string, std::string>> byFile;
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
        FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
        byFile.emplace_back(file ? reinterpret_cast<const char*>(file) : "", reinterpret_cast<const char*>(family));
      }
      // File order makes "which spelling wins" independent of fontconfig's hashing.
      std::stable_sort(byFile.begin(), byFile.end(), [](auto& a, auto& b) { return a.first < b.first; });
      for (auto& [file, family] : byFile) out.push_back(std::move(family));
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return out;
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

Result<std::vector<std::string>> Catalog::List() {
  std::call_once(once_, [this] {
    std::vector<std::string> folders = folders_.empty() ? DefaultFontFolders() : folders_;
    std::set<std::string> seen;  // lower-cased
    for (const auto& folder : folders) {
      for (auto& name : ScanFolder(folder)) {
        std::string trimmed(text::TrimSpace(name));
        if (trimmed.empty()) continue;
        if (!seen.insert(text::ToLower(trimmed)).second) continue;
        names_.push_back(std::move(trimmed));
      }
    }
    if (names_.empty()) {
      err_ = Error("no system fonts found");
      return;
    }
    std::stable_sort(names_.begin(), names_.end(),
                     [](const std::string& a, const std::string& b) { return text::ToLower(a) < text::ToLower(b); });
  });
  if (err_) return Fail(*err_);
  return names_;
}

}  // namespace nuvra::fonts
