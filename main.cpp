// The `nuvra` command. With --bridge-stdio it serves the bound methods as
// JSON lines on standard input and output, without a window; every other
// launch becomes the window program beside it (same process, arguments and
// environment). This program links none of the window's libraries, so the
// stdio service starts without loading or initialising them.
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/backend.h"
#include "internal/platform/config/env.h"

namespace {

bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

// The window program in this program's own folder.
std::string WindowProgram() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "nuvra-window";
}

// The allocator's settings for serving documents, which the C library reads
// only as a program starts: large buffers (a document's text, its pictures)
// get pages of their own that go back as soon as they are freed, instead of
// staying in the heap after the first large free and adding to the
// process's size; and memory is asked for in huge pages where the system
// allows it, as a document touches hundreds of megabytes and every fresh
// small page costs a fault.
constexpr const char* kAllocatorSettings =
    "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=262144:glibc.malloc.trim_threshold=1048576";
// Set while the program starts itself again with those settings: the
// original GLIBC_TUNABLES after a "=", or empty when there was none.
constexpr const char* kOriginalSettings = "NUVRA_STDIO_ORIGINAL_TUNABLES";

// Starts this program again with kAllocatorSettings; returns only when that
// cannot be done, or in the restarted program, after putting the original
// environment back so that programs started from here do not inherit them.
void UseAllocatorSettings(char** argv) {
  if (const char* original = std::getenv(kOriginalSettings)) {
    if (*original == '=') ::setenv("GLIBC_TUNABLES", original + 1, 1);
    else ::unsetenv("GLIBC_TUNABLES");
    ::unsetenv(kOriginalSettings);
    return;
  }
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  std::string original = tunables ? std::string("=") + tunables : std::string();
  std::string settings = tunables && *tunables ? std::string(tunables) + ":" + kAllocatorSettings : kAllocatorSettings;
  if (::setenv(kOriginalSettings, original.c_str(), 1) != 0) return;
  if (::setenv("GLIBC_TUNABLES", settings.c_str(), 1) == 0) ::execv("/proc/self/exe", argv);
  // Not restarted: carry on with the defaults and the original environment.
  if (tunables) ::setenv("GLIBC_TUNABLES", original.c_str() + 1, 1);
  else ::unsetenv("GLIBC_TUNABLES");
  ::unsetenv(kOriginalSettings);
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasFlag(argc, argv, "--bridge-stdio")) {
    std::string window = WindowProgram();
    if (!window.empty()) ::execv(window.c_str(), argv);
    std::fprintf(stderr, "nuvra: cannot start %s: %s\n", window.empty() ? "the window program" : window.c_str(),
                 std::strerror(errno));
    return 1;
  }
  UseAllocatorSettings(argv);
  // First, so every later reading of the environment sees these files.
  nuvra::platform::config::LoadLocalEnvFiles();
  return nuvra::startup::RunStdio();
}
