// ReadSSE reads a streamed chat completion (server-sent events): every text
// delta goes to the sink as it arrives, and the whole reply becomes the
// result when the body ends. Runs on the caller's task; shares nothing.
#pragma once

#include <string_view>

#include "internal/ai/domain/chat.h"
#include "internal/ai/port/port.h"
#include "internal/platform/http/reader.h"
#include "nuvra-shared/base/clock.h"

namespace nuvra::ai::provider::openaicompat {

// `provider` is the id that chunks, the result and messages carry; the sink
// may be empty.
Result<domain::ChatResult> ReadSSE(platform::http::Reader& body, std::string_view provider, std::string_view model,
                                   const port::ChunkSink& sink, const Clock& clock = SystemClock());

}  // namespace nuvra::ai::provider::openaicompat
