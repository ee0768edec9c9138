// The scheme's side of long calls and replies (message_store.h): a long
// reply is read once by the page at kReplyPath + its token, a long call is
// posted to kCallPath and answered with its token, which the page then sends
// as the call. Only the application's own page in the main view is served.
// Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include "internal/shell/message_store.h"

namespace nuvra::shell {

// A posted call is refused past this, as the stdio service refuses a longer line.
inline constexpr size_t kMaxCallBytes = size_t{768} << 20;

// Answers `request` when its path is one of the bridge's and returns true;
// false, with the request untouched, for any other path. `trusted`: the
// request comes from the application's page in the main view.
bool ServeBridgeRequest(WebKitURISchemeRequest* request, bool trusted, MessageStore& calls, MessageStore& replies);

}  // namespace nuvra::shell
