// The JSON codec on any text: reading never crashes, and writing what was
// read is stable (a second read and write gives the same text).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nuvra-shared/base/json.h"
#include "nuvra-shared/workdoc/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = nuvra::json::Parse(text)) {
    if (auto once = nuvra::json::Marshal(*value)) {
      auto again = nuvra::json::Parse(*once);
      if (!again || *nuvra::json::Marshal(*again) != *once) std::abort();
    }
  }
  if (auto doc = nuvra::workdoc::DecodeNativeDocument(text)) (void)nuvra::workdoc::EncodeNativeDocument(*doc, true);
  return 0;
}
