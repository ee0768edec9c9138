// HTML from outside: assistant replies turned into blocks, and fetched pages
// read for their text, their picture and their search results.
#include <cstdint>
#include <string_view>

#include "internal/ai/document/html_blocks.h"
#include "internal/platform/http/url.h"
#include "internal/websearch/duckduckgo.h"
#include "internal/websearch/evidence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  (void)nuvra::ai::document::nativeBlocksFromAIHTML(html);
  (void)nuvra::websearch::evidence::ExtractReadableText(html);
  static const auto page = *nuvra::platform::http::ParseURL("https://site.example/a/b.html");
  (void)nuvra::websearch::evidence::ExtractPageImage(html, page);
  (void)nuvra::websearch::ParseDuckDuckGoResults(html, 10);
  return 0;
}
