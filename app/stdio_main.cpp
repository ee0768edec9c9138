// The stdio service, started by the `nuvra` command for --bridge-stdio with
// the allocator's settings in GLIBC_TUNABLES. It links none of the window's
// libraries, so it starts without loading or initialising them.
#include <cstdlib>

#include "app/backend.h"
#include "internal/platform/config/env.h"

namespace {

// Puts back the environment the command was started with, so that programs
// started from here do not inherit the allocator's settings.
void RestoreTunables() {
  const char* original = std::getenv("NUVRA_STDIO_ORIGINAL_TUNABLES");
  if (!original) return;
  if (*original == '=') ::setenv("GLIBC_TUNABLES", original + 1, 1);
  else ::unsetenv("GLIBC_TUNABLES");
  ::unsetenv("NUVRA_STDIO_ORIGINAL_TUNABLES");
}

}  // namespace

int main() {
  RestoreTunables();
  // First, so every later reading of the environment sees these files.
  nuvra::platform::config::LoadLocalEnvFiles();
  return nuvra::startup::RunStdio();
}
