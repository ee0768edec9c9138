// The one reader of the assistant's action envelope:
//
//   <nuvra-action mode="replaceDocument" skill-id="research-report">
//     <nuvra-plan>{ DocumentPlan JSON }</nuvra-plan>
//     <nuvra-content>HTML or Markdown</nuvra-content>
//   </nuvra-action>
//
// or a simple body holding only the content. Replies are tried as an
// envelope, then as a JSON action, then as loose JSON, with repairs for code
// fences, missing closing tags, trailing commas and truncated plans. Pure
// functions: no input or output, no state, safe from any thread. Error texts
// may quote up to 240 bytes of the reply; never log them.
#pragma once

#include <string>
#include <string_view>

#include "internal/ai/domain/action.h"
#include "internal/ai/domain/chat.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::ai::prompt::parse {

// The reply read as a validated document action.
Result<domain::DocumentAction> ParseAssistantContent(std::string_view reply);

// The most useful content of a reply whose envelope could not be read.
std::string SalvageContent(std::string_view reply);

// The first JSON object of a reply, repaired where it can be (trailing commas,
// truncation); empty when the reply holds none.
std::string ExtractJSONObject(std::string_view reply);

// A result with the reply, whole milliseconds since `start` and, when the
// reply parses, its action.
domain::ChatResult NewChatResult(std::string_view provider, std::string_view model, std::string_view content,
                                 TimePoint start, const Clock& clock = SystemClock());

}  // namespace nuvra::ai::prompt::parse
