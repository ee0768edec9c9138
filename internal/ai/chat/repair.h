// The repair passes over a model reply: salvage of a reply without an
// envelope (local), and the placeholder, answer-to-insert and ragged-table
// repairs, each at most one extra model call whose reply is adopted only when
// it is demonstrably better. Run on the turn's task; no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/ai/chat/envelope.h"
#include "internal/ai/domain/chat.h"
#include "internal/ai/port/port.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::ai::chat {

// Where a turn's extra calls go: with a stream id each runs under the id
// plus its pass's suffix, with no sink.
struct RepairCalls {
  port::Engine* engine = nullptr;
  std::string streamID;

  // `streamWithoutID`: without a stream id use StreamChat rather than Chat.
  Result<domain::ChatResult> Call(const Context& ctx, const ChatRequestEnvelope& envelope,
                                  const domain::ChatResult& underRepair, std::string instruction,
                                  std::string_view suffix, bool streamWithoutID = false) const;
};

// The turn's request with the reply under repair and the instruction added.
domain::ChatRequest repairRequest(const ChatRequestEnvelope& envelope, const domain::ChatResult& underRepair,
                                  std::string instruction);

domain::ChatResult salvageUnstructuredResponse(const ChatRequestEnvelope& envelope, domain::ChatResult result);
bool wantsDocumentContent(const ChatRequestEnvelope& envelope);

bool isPlaceholderAction(const domain::ChatResult& result);
domain::ChatResult repairPlaceholderAction(const Context& ctx, const RepairCalls& calls,
                                           const ChatRequestEnvelope& envelope, domain::ChatResult result);

bool shouldRetryAsPatch(std::string_view lastUserMessage, std::string_view actionContent);
Result<domain::ChatResult> retryAsPatch(const Context& ctx, const RepairCalls& calls,
                                        const ChatRequestEnvelope& envelope, const domain::ChatResult& result);
// The answer-to-insert pass of streamed turns: retryAsPatch when it applies,
// adopted when the new action is no longer an answer.
domain::ChatResult repairAnswerAsPatch(const Context& ctx, const RepairCalls& calls,
                                       const ChatRequestEnvelope& envelope, domain::ChatResult result);

struct raggedTableIssue {
  int ExpectedCols = 0;
  int ActualCols = 0;
  std::string RowText;
};
std::optional<raggedTableIssue> firstRaggedTable(std::string_view content);
domain::ChatResult repairRaggedTable(const Context& ctx, const RepairCalls& calls,
                                     const ChatRequestEnvelope& envelope, domain::ChatResult result);

}  // namespace nuvra::ai::chat
