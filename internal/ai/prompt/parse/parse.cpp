/*
 * Turns a raw model reply into a document action, tolerating the usual damage: code fences,
 * trailing commas, cut-off JSON and unescaped quotes. A reply is first tried as a tagged envelope;
 * only when it is not one is its first JSON object decoded, strictly and then by a loose field
 * reader. Either way the action must pass Validate before it is returned. Two further entry points
 * recover plain text or a JSON object without building an action. The helpers mostly pass views
 * into the reply, so the text they were given must outlive their results.
 */
#include "internal/ai/prompt/parse/parse.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::prompt::parse {

using domain::DocumentAction;
using domain::DocumentPlan;

namespace {

constexpr std::string_view kFence = "```";
// Limit on how much of an undecodable reply is quoted in the error text.
constexpr size_t kRawQuoteBytes = 240;

char FoldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds `lower` (lower-case ASCII) in s from `from`, folding ASCII letters
// only, so positions stay valid for any UTF-8 text.
size_t FindFold(std::string_view s, std::string_view lower, size_t from = 0) {
  if (lower.empty()) return from <= s.size() ? from : std::string_view::npos;
  // Keeps the unsigned subtraction below from wrapping round when the text is shorter than the
  // needle.
  if (s.size() < lower.size()) return std::string_view::npos;
  const size_t last = s.size() - lower.size();
  for (size_t i = from; i <= last; ++i) {
    if (FoldASCII(s[i]) != lower[0]) continue;
    size_t j = 1;
    while (j < lower.size() && FoldASCII(s[i + j]) == lower[j]) ++j;
    if (j == lower.size()) return i;
  }
  return std::string_view::npos;
}

bool IsJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Removes an opening fence with its language label, and a closing fence even if no opening one was
// there. "```json" followed by a line break loses the whole first line, but a first line holding a
// space, "<" or "{" is taken as content and kept.
std::string_view StripCodeFences(std::string_view s) {
  s = text::TrimSpace(s);
  if (text::HasPrefix(s, kFence)) {
    s.remove_prefix(kFence.size());
    if (size_t nl = s.find('\n'); nl != std::string_view::npos) {
      std::string_view label = text::TrimSpace(s.substr(0, nl));
      if (!label.empty() && label.find_first_of(" <{") == std::string_view::npos) s.remove_prefix(nl + 1);
    } else if (!s.empty() && s.find_first_of(" <{") == std::string_view::npos) {
      // A fence and label with nothing after them, such as "```json", count as an empty reply.
      s = {};
    }
  }
  if (text::HasSuffix(s, kFence)) s.remove_suffix(kFence.size());
  return text::TrimSpace(s);
}

// The value of attribute `name` in an opening tag: a plain substring search
// for name= followed by a quoted value.
std::optional<std::string_view> LooseAttribute(std::string_view tag, std::string_view name) {
  std::string needle = text::ToLower(name) + "=";
  size_t at = FindFold(tag, needle);
  if (at == std::string_view::npos) return std::nullopt;
  size_t q = at + needle.size();
  // An unquoted value counts as absent. The value ends at the same kind of quote that opened it,
  // so the other kind may appear inside.
  if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return std::nullopt;
  size_t end = tag.find(tag[q], q + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(q + 1, end - q - 1);
}

// The text of section <name>…</name>; without its closing tag the section
// ends at the next "<nuvra-" tag or the end of the body.
std::optional<std::string_view> TaggedSection(std::string_view body, std::string_view name) {
  std::string open = fmt::format("<{}>", name);
  std::string close = fmt::format("</{}>", name);
  size_t at = FindFold(body, open);
  if (at == std::string_view::npos) return std::nullopt;
  size_t start = at + open.size();
  // A closed section is returned as it stands and may be empty; an unclosed one is trimmed, and
  // counts as missing when nothing is left.
  if (size_t end = FindFold(body, close, start); end != std::string_view::npos) return body.substr(start, end - start);
  std::string_view rest = body.substr(start);
  // Lets an unclosed plan end where the content section starts, instead of swallowing it.
  if (size_t next = FindFold(rest, "<nuvra-"); next != std::string_view::npos) rest = rest.substr(0, next);
  rest = text::TrimSpace(rest);
  if (rest.empty()) return std::nullopt;
  return rest;
}

// Copies the text without commas that directly precede "}" or "]".
std::string SanitizeTrailingCommas(std::string_view s) {
  // Tracks strings so that a comma inside text is left alone: [1, 2,] becomes [1, 2], while the
  // value ",]" stays as it is.
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      out.push_back(c);
      if (c == '\\' && i + 1 < s.size()) {
        // Copies the escaped character together with its backslash, so that \" does not end the
        // string.
        out.push_back(s[++i]);
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == ',') {
      size_t j = i + 1;
      while (j < s.size() && IsJSONSpace(s[j])) ++j;
      if (j < s.size() && (s[j] == '}' || s[j] == ']')) continue;
    }
    out.push_back(c);
  }
  return out;
}

// Walks JSON structure outside strings; calls onClose(position, stackLeftNotEmpty)
// after every closer. Returns the closers still expected, outermost first.
template <class OnClose>
std::string WalkStructure(std::string_view s, OnClose onClose) {
  // Holds one expected closer for each open brace or bracket, with the innermost last.
  std::string stack;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '{': stack.push_back('}'); break;
      case '[': stack.push_back(']'); break;
      case '}':
      case ']':
        // Any closer pops one level, whatever its kind, and a surplus closer is ignored.
        if (!stack.empty()) stack.pop_back();
        onClose(i, !stack.empty());
        break;
      default: break;
    }
  }
  return stack;
}

// Cuts a truncated value after the last complete value nested in the
// outermost one and closes what is still open there.
std::string CloseTruncatedJSON(std::string_view s) {
  // Position of the last closer that still had an open parent. For {"a":[1,2],"b":{"c": this is
  // the "]", so the text is cut after it and closed to {"a":[1,2]}.
  std::optional<size_t> lastComplete;
  std::string open = WalkStructure(s, [&](size_t pos, bool nested) {
    if (nested) lastComplete = pos;
  });
  // Nothing is open, or no nested value was completed, so there is no point to cut at and the text
  // goes back unchanged.
  if (open.empty() || !lastComplete) return std::string(s);
  std::string_view cut = s.substr(0, *lastComplete + 1);
  // The closers needed at the cut differ from those at the end of the text, so the kept part is
  // walked again.
  std::string stillOpen = WalkStructure(cut, [](size_t, bool) {});
  std::string out(cut);
  // Reversed because the innermost level has to be closed first.
  out.append(stillOpen.rbegin(), stillOpen.rend());
  return out;
}

// From the first "{" through the "}" that closes it; empty when unclosed.
std::string_view ExtractFirstBalancedObject(std::string_view s) {
  // Counts braces only, ignoring those inside strings; brackets are not checked. Text before the
  // first brace is skipped, so a model may introduce its JSON with a sentence.
  size_t start = s.find('{');
  if (start == std::string_view::npos) return {};
  int64_t depth = 0;
  bool inString = false;
  for (size_t i = start; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') {
      inString = !inString;
    } else if (!inString) {
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (--depth == 0) return s.substr(start, i - start + 1);
      }
    }
  }
  return {};
}

// Tries the text as it is, then without trailing commas, then also cut and closed, so that intact
// JSON is never altered. If all three fail, the error is that of the last attempt.
Result<DocumentPlan> DecodePlanPayload(std::string_view payload) {
  payload = text::TrimSpace(payload);
  auto plan = json::Unmarshal<DocumentPlan>(payload);
  if (!plan) plan = json::Unmarshal<DocumentPlan>(SanitizeTrailingCommas(payload));
  // Cutting can leave a comma before an added closer, so the commas are removed after the closing,
  // not before.
  if (!plan) plan = json::Unmarshal<DocumentPlan>(SanitizeTrailingCommas(CloseTruncatedJSON(payload)));
  if (!plan) return Fail(std::move(plan).error());
  // A version of zero, such as one the model left out, is stored as 1.
  if (plan->schemaVersion.value == 0) plan->schemaVersion = 1;
  return plan;
}

// Separates "not an envelope" from "a broken envelope": with found false the caller goes on to
// JSON, with found true the action or its error is final.
struct TaggedResult {
  bool found = false;
  Result<DocumentAction> action;
};

TaggedResult ParseTaggedAction(std::string_view s) {
  constexpr std::string_view kOpen = "<nuvra-action";
  const Error kNeedsBoth("assistant editorial envelope requires nuvra-plan and nuvra-content");
  size_t at = FindFold(s, kOpen);
  if (at == std::string_view::npos) return {};
  size_t gt = s.find('>', at + kOpen.size());
  if (gt == std::string_view::npos) return {};
  std::string_view tag = s.substr(at, gt - at + 1);
  auto mode = LooseAttribute(tag, "mode");
  // Without a mode, as without a complete opening tag, the reply is not treated as an envelope and
  // may still be read as JSON.
  if (!mode) return {};
  std::string_view body = s.substr(gt + 1);
  // A missing closing tag is accepted; the body then runs to the end of the reply.
  if (size_t end = FindFold(body, "</nuvra-action>"); end != std::string_view::npos) body = body.substr(0, end);

  DocumentAction action;
  action.mode = std::string(*mode);
  if (auto skill = LooseAttribute(tag, "skill-id")) action.skillId = std::string(text::TrimSpace(*skill));

  auto planText = TaggedSection(body, "nuvra-plan");
  auto contentText = TaggedSection(body, "nuvra-content");
  // An envelope with neither section carries its whole body as content. Once one of them is
  // present the stricter rules below apply.
  if (!planText && !contentText) {
    action.content = std::string(text::TrimSpace(body));
    return {true, std::move(action)};
  }
  // Content without a plan is an error.
  if (!planText) return {true, Fail(kNeedsBoth)};
  auto plan = DecodePlanPayload(*planText);
  if (!plan) return {true, Fail(Error::Wrap("assistant document plan is invalid", std::move(plan).error()))};
  // A plan may stand alone only when it has slides; the content is then left empty.
  if (!contentText && plan->slides.empty()) return {true, Fail(kNeedsBoth)};
  action.plan = std::move(*plan);
  action.content = contentText ? std::string(text::TrimSpace(*contentText)) : std::string();
  return {true, std::move(action)};
}

// Whether a quote just before `pos` closes the value of `key`: it is followed
// by the end, a "}", or a comma and the next expected key.
bool LooseFieldBoundary(std::string_view s, size_t pos, std::string_view key) {
  while (pos < s.size() && IsJSONSpace(s[pos])) ++pos;
  // In "say "hi" now" the quote before hi is followed by a letter and the one after it by a space
  // and a letter, so both belong to the text. Only the last quote, followed by a comma and a known
  // key, by "}" or by the end, closes the value.
  if (pos >= s.size() || s[pos] == '}') return true;
  if (s[pos] != ',') return false;
  std::string_view rest = text::TrimLeftSpace(s.substr(pos + 1));
  if (key == "mode") return text::HasPrefix(rest, "\"content\"");
  // For content the next key may be note or mode, so a comma followed by any other text does not
  // end the value.
  return text::HasPrefix(rest, "\"note\"") || text::HasPrefix(rest, "\"mode\"");
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the string value of `key` from JSON that may hold unescaped quotes
// and raw line breaks.
std::optional<std::string> LooseJSONField(std::string_view s, std::string_view key) {
  // Takes the first occurrence of the quoted key and the first colon after it. A value that does
  // not start with a quote counts as missing.
  std::string quoted = fmt::format("\"{}\"", key);
  size_t at = s.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  size_t colon = s.find(':', at + quoted.size());
  if (colon == std::string_view::npos) return std::nullopt;
  size_t i = colon + 1;
  while (i < s.size() && IsJSONSpace(s[i])) ++i;
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  ++i;
  std::string value;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      if (i + 1 >= s.size()) {
        // A lone backslash at the very end is kept as text.
        value.push_back(c);
        continue;
      }
      char e = s[++i];
      switch (e) {
        case 'b': value.push_back('\b'); break;
        case 'f': value.push_back('\f'); break;
        case 'n':
        // Both escapes become a line feed, as a raw carriage return does below.
        case 'r': value.push_back('\n'); break;
        case 't': value.push_back('\t'); break;
        case 'u': {
          // Fewer than four characters left, or a first one that is not hexadecimal: the escape is
          // not decoded and only the letter u is kept.
          if (i + 4 >= s.size() || HexValue(s[i + 1]) < 0) {
            value.push_back('u');
            break;
          }
          char32_t unit = 0;
          for (size_t k = 1; k <= 4 && HexValue(s[i + k]) >= 0; ++k) unit = unit * 16 + HexValue(s[i + k]);
          i += 4;
          // The halves of a surrogate pair are not joined; each becomes the replacement character,
          // since neither is a code point that UTF-8 can encode.
          if (unit >= 0xD800 && unit <= 0xDFFF) unit = text::kReplacement;
          text::AppendRune(value, unit);
          break;
        }
        default: value.push_back(e); break;
      }
      continue;
    }
    if (c == '"') {
      if (LooseFieldBoundary(s, i + 1, key)) return value;
      value.push_back(c);
      continue;
    }
    value.push_back(c == '\r' ? '\n' : c);
  }
  // The text ended before a closing quote, so what was read so far is returned. An empty value is
  // accepted for content but not for other keys.
  if (!value.empty() || key == "content") return value;
  return std::nullopt;
}

// Recovers mode and content only; other fields of the object, such as note, are not carried over.
Result<DocumentAction> ParseLooseAction(std::string_view s) {
  auto mode = LooseJSONField(s, "mode");
  if (!mode) return Failf("missing mode");
  auto content = LooseJSONField(s, "content");
  if (!content) return Failf("missing content");
  DocumentAction action;
  action.mode = std::move(*mode);
  action.content = std::move(*content);
  return action;
}

// Removes <name …>…</name> when both tags are there in order.
std::string_view RemoveTaggedBlockInto(std::string_view s, std::string_view name, std::string& out) {
  // The opening tag is searched without its ">", so that it may have attributes.
  size_t open = FindFold(s, fmt::format("<{}", name));
  if (open == std::string_view::npos) return s;
  std::string close = fmt::format("</{}>", name);
  size_t end = FindFold(s, close);
  // Without a closing tag after the opening one nothing is removed and the view given is returned.
  // Otherwise the result points into out, which must live as long as the result is used.
  if (end == std::string_view::npos || end < open) return s;
  out.assign(s.substr(0, open));
  out.append(s.substr(end + close.size()));
  return out;
}

}  // namespace

// The order matters: an envelope is tried before JSON because its plan contains braces that would
// otherwise be taken for the action itself.
Result<DocumentAction> ParseAssistantContent(std::string_view reply) {
  std::string_view s = StripCodeFences(reply);
  if (s.empty()) return Failf("assistant returned empty content");

  if (TaggedResult tagged = ParseTaggedAction(s); tagged.found) {
    // A broken envelope fails here and does not fall through to the JSON path.
    if (!tagged.action) return Fail(std::move(tagged.action).error());
    if (auto valid = tagged.action->Validate(); !valid) {
      return Fail(Error::Wrap("assistant action invalid", std::move(valid).error()));
    }
    return std::move(tagged.action);
  }

  std::string_view object = ExtractFirstBalancedObject(s);
  if (object.empty()) return Failf("assistant response does not contain a JSON object");
  std::string clean = SanitizeTrailingCommas(object);
  DocumentAction action;
  if (auto decoded = json::Unmarshal<DocumentAction>(clean)) {
    action = std::move(*decoded);
  } else {
    // The loose reader runs only after strict decoding has failed, since it guesses where strings
    // end.
    auto loose = ParseLooseAction(clean);
    if (!loose) {
      // The strict decoder's error is reported, not the loose reader's, because it describes the
      // JSON itself.
      Error cause = std::move(decoded).error();
      std::string raw(text::CutBytes(clean, kRawQuoteBytes));
      // The dots appear only when the quoted text was really shortened.
      if (raw.size() < clean.size()) raw += "...";
      std::string message =
          fmt::format("assistant JSON is invalid: {} (raw={})", cause.Message(), text::Quote(raw));
      return Fail(Error::WithCause(std::move(message), std::move(cause)));
    }
    action = std::move(*loose);
  }
  // Only the compilers attach these; a model reply never supplies them.
  action.compiledDocument.reset();
  action.preflight.reset();
  if (auto valid = action.Validate(); !valid) {
    return Fail(Error::Wrap("assistant action invalid", std::move(valid).error()));
  }
  return action;
}

// Returns whatever readable text the reply holds, without validation. A non-empty content section
// wins; otherwise the envelope tags and the plan block are stripped and the rest is returned,
// which may be empty.
std::string SalvageContent(std::string_view reply) {
  std::string_view s = StripCodeFences(reply);
  if (s.empty()) return {};
  if (auto content = TaggedSection(s, "nuvra-content")) {
    std::string_view trimmed = text::TrimSpace(*content);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  constexpr std::string_view kOpen = "<nuvra-action";
  if (size_t at = FindFold(s, kOpen); at != std::string_view::npos) {
    size_t gt = s.find('>', at + kOpen.size());
    // If the opening tag was cut off before its ">", only the text in front of it is kept.
    s = gt != std::string_view::npos ? s.substr(gt + 1) : s.substr(0, at);
  }
  if (size_t end = FindFold(s, "</nuvra-action>"); end != std::string_view::npos) s = s.substr(0, end);
  // Owns the joined text when a plan block is removed, so it must be declared outside the call
  // whose view is copied here.
  std::string buffer;
  return std::string(text::TrimSpace(RemoveTaggedBlockInto(s, "nuvra-plan", buffer)));
}

std::string ExtractJSONObject(std::string_view reply) {
  std::string_view s = StripCodeFences(reply);
  if (s.empty()) return {};
  std::string_view object = ExtractFirstBalancedObject(s);
  if (object.empty()) {
    size_t start = s.find('{');
    if (start == std::string_view::npos) return {};
    // The object never closes, probably because the reply was cut off, so everything from the
    // first brace on goes to the repair below.
    object = s.substr(start);
  }
  std::string clean = SanitizeTrailingCommas(object);
  if (json::Parse(clean)) return clean;
  // The repaired text is not parsed again, so a caller must still be ready for invalid JSON. An
  // empty result means that the reply had no brace at all.
  return SanitizeTrailingCommas(CloseTruncatedJSON(clean));
}

// A reply that cannot be parsed is not an error here: the raw content is kept, and parsed and the
// action are set only on success.
domain::ChatResult NewChatResult(std::string_view provider, std::string_view model, std::string_view content,
                                 TimePoint start, const Clock& clock) {
  domain::ChatResult result;
  result.provider = std::string(provider);
  result.model = std::string(model);
  result.content = std::string(content);
  // Whole milliseconds, rounded towards zero. The start must come from the same clock for the
  // difference to mean anything.
  result.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count();
  if (!content.empty()) {
    if (auto action = ParseAssistantContent(content)) {
      result.action = std::move(*action);
      result.parsed = true;
    }
  }
  return result;
}

}  // namespace nuvra::ai::prompt::parse
