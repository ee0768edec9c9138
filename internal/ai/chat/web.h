// Web research for one assistant turn: whether the user's words ask for it,
// the search query, the evidence block appended to the system prompt (or the
// notice that forbids inventing data), and the enforcement afterwards that
// refuses unsupported current data and lists the verified sources. Stateless;
// concurrent turns share only the searcher.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/chat/envelope.h"
#include "internal/ai/domain/chat.h"
#include "internal/websearch/public_url.h"
#include "internal/websearch/searcher.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::ai::chat {

// The message asks for research (or mentions "ahora").
bool NeedsWebSearch(std::string_view message);
// The message asks for current data that needs verified evidence.
bool RequiresCurrentWebEvidence(std::string_view message);
// The message without its request prefix and trailing question marks.
std::string BuildSearchQuery(std::string_view message);

// Lowers ASCII and the Spanish accented capitals; drops symbols and controls.
std::string normalizeForIntent(std::string_view message);
// The keyword occurs with a non-word-letter (or the text's edge) on both sides.
bool containsWord(std::string_view text, std::string_view keyword);

struct WebEnrichment {
  std::string system;                      // the system text, possibly extended
  std::vector<websearch::Result> evidence;  // empty without evidence
  bool current = false;                    // current verified evidence needed
};

// What the research step needs besides the request.
struct WebResearch {
  const websearch::MultiSearcher* searcher = nullptr;  // may be absent
  websearch::PublicNetwork network;
  const Clock* clock = &SystemClock();
};

bool shouldEnrichWithWeb(const ChatRequestEnvelope& envelope);
// Never fails: without evidence the notice is appended instead.
WebEnrichment maybeEnrichWithWeb(const Context& ctx, const WebResearch& web, const ChatRequestEnvelope& envelope);
std::string currentSearchDate(const Clock& clock = SystemClock());

domain::ChatResult enforceWebEvidence(domain::ChatResult result, const std::vector<websearch::Result>& evidence,
                                      bool current);
bool hasUnsupportedScoreClaim(std::string_view content, const std::vector<websearch::Result>& evidence);
domain::ChatResult appendVerifiedSources(const std::vector<websearch::Result>& evidence, domain::ChatResult result);

}  // namespace nuvra::ai::chat
