// The streamed replies of model servers: server-sent events and NDJSON lines.
#include <cstdint>
#include <string>

#include "internal/ai/provider/ollama/provider.h"
#include "internal/ai/provider/openaicompat/sse.h"
#include "internal/platform/http/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  // Each parser gets its own reader over the same bytes, because reading uses a reader up.
  nuvra::platform::http::StringReader sse(body);
  (void)nuvra::ai::provider::openaicompat::ReadSSE(sse, "fuzz", "m", {});
  // A fresh reader, so the NDJSON parser starts at the first byte again.
  nuvra::platform::http::StringReader ndjson(body);
  (void)nuvra::ai::provider::ollama::ReadOllamaNDJSON(ndjson, "m", {});
  return 0;
}
