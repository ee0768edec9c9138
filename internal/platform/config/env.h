// Settings from the environment, optionally filled from `.env.local` files
// once at start-up, before anything reads a setting.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::platform::config {

// Loads the `.env.local` files of the working folder and its parents, the
// executable's folder and its parents, and the user configuration folder.
// Never fails; a missing or unreadable file is skipped. A file owned by
// someone other than the user or root, or writable by group or others, is
// skipped with a log line: these files choose programs to run and where keys go.
void LoadLocalEnvFiles();

// The variable trimmed, or `fallback` when unset or blank.
std::string Env(std::string_view key, std::string_view fallback = "");

// The Nuvra folder of the user configuration folder
// ($XDG_CONFIG_HOME/Nuvra, else ~/.config/Nuvra); empty when unknown.
std::string UserConfigDir();
// The same for the cache folder ($XDG_CACHE_HOME/Nuvra, else ~/.cache/Nuvra).
std::string UserCacheDir();

// What the loader needs of the system; replaced in tests.
struct EnvFileSystem {
  struct Info {
    uid_t owner = 0;
    mode_t mode = 0;
  };
  virtual ~EnvFileSystem() = default;
  virtual std::optional<Info> Stat(const std::string& path) = 0;  // nullopt when missing
  virtual std::optional<std::string> Read(const std::string& path) = 0;
  virtual uid_t CurrentUser() = 0;
};
EnvFileSystem& LocalEnvFileSystem();

struct EnvStart {
  std::string workingDir;  // blank: the folder of argv0
  std::string argv0;
  std::string executable;  // blank: unknown, that chain is skipped
  std::string configDir;   // the application's configuration folder; blank: none
};

// The candidate files in reading order.
std::vector<std::string> CollectEnvPaths(const EnvStart& start);
// Applies the files in order; keys already set are never replaced.
void LoadEnvFiles(const std::vector<std::string>& paths, EnvFileSystem& files);

}  // namespace nuvra::platform::config
