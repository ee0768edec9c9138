// The `nuvra` command: a small launcher. With --bridge-stdio it becomes the
// stdio service beside it, which serves the bound methods as JSON lines on
// standard input and output without a window; every other launch becomes the
// window program beside it (same process, arguments and environment). It
// links nothing but the C library, so starting it costs next to nothing and
// the service's libraries are loaded once, by the program that uses them.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], flag) == 0) return true;
  return false;
}

// The named program in this program's own folder, written into `out`.
bool Beside(const char* name, char* out, size_t size) {
  ssize_t n = readlink("/proc/self/exe", out, size - 1);
  if (n <= 0) return false;
  out[n] = '\0';
  char* slash = strrchr(out, '/');
  if (!slash || static_cast<size_t>(slash + 1 - out) + strlen(name) + 1 > size) return false;
  strcpy(slash + 1, name);
  return true;
}

// The allocator's settings for serving documents, which the C library reads
// only as a program starts. Every fresh page of memory costs a fault, and a
// document touches a hundred megabytes, so memory is kept to be used again:
// - one heap serves every thread;
// - everything short of 256 MB comes from that heap, where what one call
//   frees (the text of an opened document) serves the next (its save),
//   instead of pages of its own handed back at once;
// - the heap is not trimmed as memory is freed; either program gives it
//   back once its calls have stopped a moment (IdleTrim);
// - no per-thread cache of small freed blocks: a freed document leaves
//   thousands of them strewn over its pages, out of reach of the trim.
// The heap does not ask for huge pages: where the system must first find
// or back them, a call that touches 130-180 MB spent 0.2-1.5 s more in the
// kernel (bench/docx_import_bounds.py), and opening in the window was no
// faster with them.
constexpr const char* kAllocatorSettings =
    "glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=268435456:"
    "glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=2097152:glibc.malloc.tcache_count=0";
// Passed to the program: the original GLIBC_TUNABLES after a "=", or empty
// when there was none, so that it puts them back for the programs it starts.
constexpr const char* kOriginalSettings = "NUVRA_STARTUP_ORIGINAL_TUNABLES";

// Sets the allocator's settings for either program (the window serves the
// same documents); false when the environment cannot hold them (the
// program then starts with the defaults).
bool UseAllocatorSettings() {
  static char settings[8192];
  static char original[8192];
  const char* tunables = getenv("GLIBC_TUNABLES");
  if (snprintf(original, sizeof original, "%s%s", tunables ? "=" : "", tunables ? tunables : "") >=
      static_cast<int>(sizeof original))
    return false;
  if (snprintf(settings, sizeof settings, "%s%s%s", tunables && *tunables ? tunables : "",
               tunables && *tunables ? ":" : "", kAllocatorSettings) >= static_cast<int>(sizeof settings))
    return false;
  return setenv(kOriginalSettings, original, 1) == 0 && setenv("GLIBC_TUNABLES", settings, 1) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool stdio = HasFlag(argc, argv, "--bridge-stdio");
  const char* name = stdio ? "nuvra-stdio" : "nuvra-window";
  char program[PATH_MAX];
  if (Beside(name, program, sizeof program)) {
    UseAllocatorSettings();
    execv(program, argv);
  } else {
    snprintf(program, sizeof program, "%s", name);
  }
  fprintf(stderr, "nuvra: cannot start %s: %s\n", program, strerror(errno));
  return 1;
}
