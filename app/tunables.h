// The `nuvra` command starts both programs with the allocator's settings in
// GLIBC_TUNABLES and the original value in NUVRA_STARTUP_ORIGINAL_TUNABLES.
#pragma once

#include <cstdlib>

namespace nuvra::startup {

// Puts back the environment the command was started with, so that programs
// started from here (the page's engine among them) do not inherit the
// allocator's settings. First thing in main, before any thread starts.
inline void RestoreTunables() {
  const char* original = std::getenv("NUVRA_STARTUP_ORIGINAL_TUNABLES");
  if (!original) return;
  if (*original == '=') ::setenv("GLIBC_TUNABLES", original + 1, 1);
  else ::unsetenv("GLIBC_TUNABLES");
  ::unsetenv("NUVRA_STARTUP_ORIGINAL_TUNABLES");
}

}  // namespace nuvra::startup
