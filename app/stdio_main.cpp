// The stdio service, started by the `nuvra` command for --bridge-stdio with
// the allocator's settings in GLIBC_TUNABLES. It links none of the window's
// libraries, so it starts without loading or initialising them.
#include "app/backend.h"
#include "app/tunables.h"
#include "internal/platform/config/env.h"

int main() {
  nuvra::startup::RestoreTunables();
  // First, so every later reading of the environment sees these files.
  nuvra::platform::config::LoadLocalEnvFiles();
  return nuvra::startup::RunStdio();
}
