// Word packages from outside: both imports over the bytes as a .docx file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/docx/importer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once per process; the process id keeps parallel fuzzing processes from overwriting each
  // other's file.
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/nuvra-fuzz-" + std::to_string(::getpid()) + ".docx";
  }();
  // The importers take a path, so the bytes go to disk first. An input that cannot be written is
  // skipped.
  if (!nuvra::fs::Local().WriteFile(path, std::string(reinterpret_cast<const char*>(data), size), 0600)) return 0;
  // 8 << 20 is 8 MiB for both limits.
  nuvra::docx::Importer importer{.maxImportBytes = 8 << 20, .maxBuiltBytes = 8 << 20};
  (void)importer.ImportNative(path);
  (void)importer.ImportHTML(path);
  return 0;
}
