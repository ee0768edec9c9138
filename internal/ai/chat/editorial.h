// The editorial review of a proposed document change: rules by skill
// (placeholders, repeated headings, depth, structure, conclusion, study
// questions, facts kept in rewrites, thesis, limitations, actions). Findings
// lead to one extra model call whose reply is kept only when it has fewer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/chat/envelope.h"
#include "internal/ai/chat/repair.h"
#include "internal/ai/domain/chat.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::ai::chat {

struct editorialQualityIssue {
  std::string Code;
  std::string Message;  // Spanish, for the model
};

std::vector<editorialQualityIssue> inspectEditorialQuality(const ChatRequestEnvelope& envelope,
                                                           const domain::ChatResult& result);
domain::ChatResult repairEditorialQuality(const Context& ctx, const RepairCalls& calls,
                                          const ChatRequestEnvelope& envelope, domain::ChatResult result);
Result<domain::ChatResult> retryEditorialQuality(const Context& ctx, const RepairCalls& calls,
                                                 const std::vector<editorialQualityIssue>& issues,
                                                 const ChatRequestEnvelope& envelope, const domain::ChatResult& result);

// Tags to blanks, references decoded, white space collapsed.
std::string qualityPlainText(std::string_view html);
std::string firstDuplicateHeading(std::string_view html);
// Addresses and numbers of the source missing from the rewrite; at most 6.
std::vector<std::string> missingProtectedTokens(std::string_view source, std::string_view plain);

}  // namespace nuvra::ai::chat
