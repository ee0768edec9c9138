/*
 * Fills the process environment from `.env.local` files and answers lookups from it.
 * LoadLocalEnvFiles gathers the starting folders, CollectEnvPaths turns them into an ordered list,
 * and LoadEnvFiles passes the lines of each accepted file to ApplyLine, which sets the variables.
 * A variable that already exists is kept, so the process's own values win over the files and
 * earlier files win over later ones. Env and the folder helpers read the environment at each call,
 * so they see file values only after loading.
 */
#include "internal/platform/config/env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::platform::config {

namespace {

constexpr size_t kMaxLine = 65536;

class LocalFiles : public EnvFileSystem {
 public:
  // stat follows symbolic links, so owner and mode are those of the target. A folder or device
  // under this name counts as missing.
  std::optional<Info> Stat(const std::string& path) override {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Info{st.st_uid, st.st_mode};
  }
  std::optional<std::string> Read(const std::string& path) override {
    auto r = fs::Local().ReadFile(path);
    if (!r) return std::nullopt;
    return std::move(*r);
  }
  uid_t CurrentUser() override { return ::geteuid(); }
};

// From /a/b this adds /a/b/.env.local, /a/.env.local and /.env.local, nearest first. The loop ends
// where a folder is its own parent, as at the root.
void WalkUp(const std::string& start, std::vector<std::string>& out) {
  std::string dir = start;
  for (;;) {
    out.push_back(fs::Join(dir, ".env.local"));
    std::string parent = fs::Dir(dir);
    if (parent == dir) break;
    dir = parent;
  }
}

std::string HomeDir() {
  const char* h = std::getenv("HOME");
  return h ? std::string(text::TrimSpace(h)) : "";
}

std::string XdgDir(const char* var, const char* fallback) {
  const char* x = std::getenv(var);
  std::string base = x ? std::string(text::TrimSpace(x)) : "";
  // A relative value is ignored like an unset one, and the folder under home is used instead.
  if (base.empty() || !fs::IsAbs(base)) {
    std::string home = HomeDir();
    if (home.empty()) return "";
    base = fs::Join(home, fallback);
  }
  return fs::Join(base, "Nuvra");
}

void ApplyLine(std::string_view line) {
  std::string_view l = text::TrimSpace(line);
  if (l.empty() || l[0] == '#') return;
  if (l.starts_with("export ")) l = text::TrimSpace(l.substr(7));
  size_t eq = l.find('=');
  if (eq == std::string_view::npos) return;
  std::string key(text::TrimSpace(l.substr(0, eq)));
  std::string value(text::TrimSpace(l.substr(eq + 1)));
  // A variable set to an empty string counts as set and is left alone.
  if (key.empty() || std::getenv(key.c_str()) != nullptr) return;
  // Quotes go only as a matching pair, after trimming, so blanks inside them survive. The size
  // test keeps a lone quote from matching itself.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  (void)::setenv(key.c_str(), value.c_str(), 0);
}

}  // namespace

EnvFileSystem& LocalEnvFileSystem() {
  static LocalFiles files;
  return files;
}

std::string Env(std::string_view key, std::string_view fallback) {
  const char* v = std::getenv(std::string(key).c_str());
  if (!v) return std::string(fallback);
  std::string_view t = text::TrimSpace(v);
  return t.empty() ? std::string(fallback) : std::string(t);
}

std::string UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
std::string UserCacheDir() { return XdgDir("XDG_CACHE_HOME", ".cache"); }

std::vector<std::string> CollectEnvPaths(const EnvStart& start) {
  std::vector<std::string> chain;
  std::string startDir(text::TrimSpace(start.workingDir));
  if (startDir.empty()) startDir = fs::Dir(start.argv0);
  WalkUp(fs::Clean(startDir), chain);
  if (!start.executable.empty()) {
    std::string exe = start.executable;
    if (!fs::IsAbs(exe) && !start.workingDir.empty()) exe = fs::Join(start.workingDir, exe);
    char resolved[PATH_MAX];
    // Resolving links makes the chain start at the program's real folder; if that fails, the
    // unresolved path is used.
    if (::realpath(exe.c_str(), resolved)) exe = resolved;
    WalkUp(fs::Dir(exe), chain);
  }
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (auto& p : chain) {
    std::string c = fs::Clean(p);
    if (seen.insert(c).second) out.push_back(std::move(c));
  }
  if (!text::IsBlank(start.configDir)) out.push_back(fs::Join(start.configDir, ".env.local"));
  return out;
}

void LoadEnvFiles(const std::vector<std::string>& paths, EnvFileSystem& files) {
  uid_t me = files.CurrentUser();
  for (const auto& path : paths) {
    auto info = files.Stat(path);
    if (!info) continue;
    if ((info->owner != me && info->owner != 0) || (info->mode & (S_IWGRP | S_IWOTH))) {
      log::Printf("[config] skipping {}: owned by another user or writable by others", path);
      continue;
    }
    auto content = files.Read(path);
    if (!content) continue;
    std::string_view rest = *content;
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      // An overlong line ends the reading of this file, while variables set from its earlier lines
      // stay.
      if (line.size() >= kMaxLine) break;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ApplyLine(line);
    }
  }
}

void LoadLocalEnvFiles() {
  EnvStart start;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) start.workingDir = cwd;
  char exe[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) start.executable.assign(exe, static_cast<size_t>(n));
  // Worked out before any file is read, so an XDG_CONFIG_HOME set in a file does not change this
  // folder.
  start.configDir = UserConfigDir();
  LoadEnvFiles(CollectEnvPaths(start), LocalEnvFileSystem());
}

}  // namespace nuvra::platform::config
