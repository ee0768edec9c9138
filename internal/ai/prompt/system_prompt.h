// The Spanish system prompts of an assistant turn: the full prompt built from
// the editor context (identity, date, skill, mode rules, output contract,
// mode guide, format catalogue, document context), the short prompt for small
// local models, and the slide-deck contract for presentation work. Pure
// functions over their input; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::prompt {

// The editor context the assistant panel sends with a chat request.
struct DocumentContext {
  std::string title;
  std::string selection;
  std::string currentBlock;
  std::string excerpt;
  std::string outline;
  std::string styleSummary;
  std::string mode;      // "document", "split", "presentation" or "note"
  std::string fileKind;  // "markdown" or "nuvradoc"
  int64_t activeSlide = 0;  // 1-based, 0: none
  int64_t totalCharCount = 0;
  std::string skillId;
  bool compact = false;  // short prompts for small local models

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("title", s.title);
    v("selection", s.selection, json::kOmitEmpty);
    v("currentBlock", s.currentBlock, json::kOmitEmpty);
    v("excerpt", s.excerpt, json::kOmitEmpty);
    v("outline", s.outline, json::kOmitEmpty);
    v("styleSummary", s.styleSummary, json::kOmitEmpty);
    v("mode", s.mode, json::kOmitEmpty);
    v("fileKind", s.fileKind, json::kOmitEmpty);
    v("activeSlide", s.activeSlide, json::kOmitEmpty);
    v("totalCharCount", s.totalCharCount, json::kOmitEmpty);
    v("skillId", s.skillId, json::kOmitEmpty);
    v("compact", s.compact, json::kOmitEmpty);
  }
};

struct SystemPromptInput {
  std::string Title;
  std::string Selection;
  std::string CurrentBlock;
  std::string Excerpt;
  std::string Outline;
  std::string StyleSummary;
  int64_t ExcerptChars = 0;  // code points of the excerpt as received
  int64_t TotalChars = 0;    // the whole document, as the page counted it
  std::string Mode;
  std::string FileKind;
  int64_t ActiveSlide = 0;
  std::string SkillID;
  bool Compact = false;
};

// The prompt for the input; the compact prompt for a compact request whose
// skill is neither a focus skill nor the presentation skill. `clock` dates it.
std::string BuildSystemPrompt(const SystemPromptInput& in, const Clock& clock = SystemClock());

// Today as YYYY-MM-DD in America/Mexico_City (the machine's zone when the
// time-zone data cannot be loaded).
std::string currentDate(const Clock& clock = SystemClock());

// The short prompt for small local models.
std::string buildCompactSystemPrompt(const SystemPromptInput& in);

// Appends the slide-deck output contract for `skillId` to `out`.
void writeSlideDeckContract(std::string& out, std::string_view skillId);

// Longer than `limit` bytes: the first bytes up to the limit that end on a
// character boundary, then "...".
std::string cutContextText(std::string_view s, size_t limit);
// Line feeds and carriage returns become blanks; then trimmed.
std::string safeSingleLine(std::string_view s);

}  // namespace nuvra::ai::prompt
