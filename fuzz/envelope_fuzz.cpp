// The assistant's action envelope on any reply text.
#include <cstdint>
#include <string_view>

#include "internal/ai/prompt/parse/parse.h"

// The results are dropped: a run looks for crashes, hangs and sanitizer reports inside the three
// parsers, not for wrong answers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view reply(reinterpret_cast<const char*>(data), size);
  (void)nuvra::ai::prompt::parse::ParseAssistantContent(reply);
  (void)nuvra::ai::prompt::parse::SalvageContent(reply);
  (void)nuvra::ai::prompt::parse::ExtractJSONObject(reply);
  return 0;
}
