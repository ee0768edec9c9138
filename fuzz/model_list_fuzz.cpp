// The model lists that local servers answer.
#include <cstdint>
#include <string_view>

#include "internal/ai/provider/openaicompat/model_list.h"

// The provider name and address stay fixed, so the payload is the one thing that varies between
// runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  (void)nuvra::ai::provider::openaicompat::ParseModelList(payload, "lmstudio", "http://127.0.0.1:1234");
  return 0;
}
