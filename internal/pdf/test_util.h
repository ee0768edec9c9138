// Helpers shared by the pdf package's tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::pdf::testutil {

using nuvra::testing::TempDir;

// Output of a shell command and its exit status.
struct CommandOutput {
  std::string out;
  int status = -1;
};
inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  r.status = ::pclose(p);
  return r;
}

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

inline mode_t ModeOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* key, const char* value) : key_(key) {
    if (const char* old = std::getenv(key)) old_ = old, had_ = true;
    if (value) ::setenv(key, value, 1);
    else ::unsetenv(key);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(key_.c_str(), old_.c_str(), 1);
    else ::unsetenv(key_.c_str());
  }

 private:
  std::string key_, old_;
  bool had_ = false;
};

}  // namespace nuvra::pdf::testutil
