/*
 * Checks a request for content; one message suffices, even without text.
 */
#include "internal/ai/domain/chat.h"

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::domain {

bool ChatRequest::IsEmpty() const { return messages.empty() && text::IsBlank(system); }

}  // namespace nuvra::ai::domain
