/*
 * Reviews a proposed document change with fixed text rules and may ask the model once to redo it.
 * repairEditorialQuality drives this: inspectEditorialQuality lists the issues,
 * retryEditorialQuality sends their messages back, and the reply is inspected by the same rules
 * before it may replace the first result. Heading rules read the HTML content, while word, phrase
 * and question rules read the plain text from qualityPlainText. The first result is returned
 * unchanged when there is no engine, no issue or no better retry.
 */
#include "internal/ai/chat/editorial.h"

#include <set>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/ai/chat/html_text.h"
#include "internal/ai/skills/skills.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::chat {

namespace {

using domain::ChatResult;

const RE2& headingPattern() {
  // Case is ignored and the dot also matches line breaks. The lazy group ends at the next closing
  // heading tag of whatever level.
  static const RE2 re(R"((?is)<h[1-6][^>]*>(.*?)</h[1-6]>)");
  return re;
}
const RE2& addressPattern() {
  static const RE2 re(R"((https?://[^\s<>"']+))");
  return re;
}
const RE2& numberPattern() {
  // One decimal or thousands part is taken, so "1.234.567" is collected as "1.234" and "567".
  static const RE2 re(R"((\b\d+(?:[.,]\d+)?%?\b))");
  return re;
}

int countHeadings(std::string_view content) {
  re2::StringPiece input(content.data(), content.size());
  int n = 0;
  while (RE2::FindAndConsume(&input, headingPattern())) ++n;
  return n;
}

// A word is a run of letters or digits, so "3.5" and "bien-estar" count as two each.
size_t countWords(std::string_view plain) {
  size_t words = 0;
  bool inWord = false;
  for (size_t i = 0; i < plain.size();) {
    size_t size = 0;
    char32_t r = text::DecodeRune(plain, i, &size);
    i += size;
    bool part = text::IsLetter(r) || text::IsNumber(r);
    if (part && !inWord) ++words;
    inWord = part;
  }
  return words;
}

bool containsAny(std::string_view s, std::initializer_list<std::string_view> needles) {
  for (auto n : needles) {
    if (s.find(n) != std::string_view::npos) return true;
  }
  return false;
}

// Counts matches that do not overlap. The needle must not be empty, or the position would never
// advance.
size_t countOf(std::string_view s, std::string_view needle) {
  size_t n = 0;
  for (size_t pos = s.find(needle); pos != std::string_view::npos; pos = s.find(needle, pos + needle.size())) ++n;
  return n;
}

// The pattern needs a capture group, as match receives the first group.
void collectMatches(std::string_view source, const RE2& re, std::vector<std::string>& out) {
  re2::StringPiece input(source.data(), source.size());
  re2::StringPiece match;
  while (RE2::FindAndConsume(&input, re, &match)) out.emplace_back(match.data(), match.size());
}

// Trailing punctuation other than "%", "." and "," is not part of the item.
std::string_view trimTrailingPunctuation(std::string_view s) {
  while (!s.empty()) {
    // Steps back over UTF-8 continuation bytes to the start of the last character, so a mark such
    // as "»" is removed whole.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t size = 0;
    char32_t r = text::DecodeRune(s, start, &size);
    if (!text::IsPunct(r) || r == '%' || r == '.' || r == ',') break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

}  // namespace

std::string qualityPlainText(std::string_view html) {
  // Blanks keep words of neighbouring blocks apart. Decoding comes after the tag removal so that
  // "&lt;b&gt;" stays as visible text instead of being dropped as a tag.
  std::string decoded = unescapeHTML(replaceTagsWithBlank(html));
  return text::Join(text::Fields(decoded), " ");
}

// Headings are compared across levels without regard to case: "Intro" in an h1 and "INTRO" in an
// h2 collide, and the later spelling is returned.
std::string firstDuplicateHeading(std::string_view html) {
  re2::StringPiece input(html.data(), html.size());
  re2::StringPiece inner;
  std::set<std::string> seen;
  while (RE2::FindAndConsume(&input, headingPattern(), &inner)) {
    std::string plain = qualityPlainText(std::string_view(inner.data(), inner.size()));
    std::string key = text::ToLower(text::TrimSpace(plain));
    // Headings without text do not count as repeats of each other.
    if (key.empty()) continue;
    if (!seen.insert(key).second) return plain;
  }
  return {};
}

std::vector<std::string> missingProtectedTokens(std::string_view source, std::string_view plain) {
  if (text::IsBlank(source)) return {};
  std::vector<std::string> items;
  // Addresses go first, so they take the six places before numbers do.
  collectMatches(source, addressPattern(), items);
  collectMatches(source, numberPattern(), items);
  std::vector<std::string> missing;
  std::set<std::string> reported;
  for (const auto& raw : items) {
    std::string item(trimTrailingPunctuation(raw));
    // A plain substring test: "12" counts as kept when the rewrite has "2012".
    if (item.empty() || plain.find(item) != std::string_view::npos) continue;
    // A token repeated in the source is reported once and does not use up the limit.
    if (!reported.insert(item).second) continue;
    missing.push_back(std::move(item));
    if (missing.size() == 6) break;
  }
  return missing;
}

std::vector<editorialQualityIssue> inspectEditorialQuality(const ChatRequestEnvelope& envelope,
                                                           const ChatResult& result) {
  std::vector<editorialQualityIssue> issues;
  if (!result.parsed || !result.action) return issues;
  const std::string& mode = result.action->mode;
  if (mode == domain::kModeAnswer || mode == domain::kModeDeleteSelection) return issues;

  const skills::SkillProfile& profile = skills::ResolveSkill(envelope.buildSystem ? envelope.buildSystem->skillId : "auto");
  // Stays false without an editor context, so the full-document rules then need the
  // replace-document mode.
  bool emptyDocument = false;
  std::string sourceText;
  if (envelope.buildSystem) {
    const auto& c = *envelope.buildSystem;
    emptyDocument = text::IsBlank(c.excerpt);
    sourceText = std::string(text::TrimSpace(!text::IsBlank(c.selection) ? c.selection : c.currentBlock));
  }
  std::string_view content = text::TrimSpace(result.action->content);
  const std::string plain = qualityPlainText(content);
  const std::string lower = text::ToLower(plain);

  // The plan prompt asks for "[[image:id]]" paragraphs; they are not leftovers.
  if (containsAny(lower, {"lorem ipsum", "[por definir]", "[completar]", "contenido aquí", "contenido aqui"})) {
    issues.push_back({"placeholder", "El resultado conserva texto provisional, lorem ipsum o placeholders sin resolver."});
  }
  if (std::string dup = firstDuplicateHeading(content); !dup.empty()) {
    issues.push_back({"duplicate-heading", fmt::format("El título {} aparece más de una vez.", text::Quote(dup))});
  }
  // Depth, structure and closing are asked only of a skill that writes full documents, and only
  // when it fills an empty document or replaces the existing one.
  const bool fullDocument = profile.outputTier == skills::kTierFullDocument &&
                            (emptyDocument || mode == domain::kModeReplaceDocument);
  if (fullDocument && profile.id != "editorial-cover") {
    const bool focus = skills::IsFocusSkill(profile.id);
    const size_t minWords = focus ? 220 : 420;
    const int minHeadings = focus ? 3 : 4;
    // The limit itself passes: with a minimum of 420, 420 words raise no issue and 419 do.
    if (countWords(plain) < minWords) {
      issues.push_back({"document-too-shallow",
                        fmt::format("El documento tiene menos de {} palabras útiles y queda superficial o incompleto.",
                                    minWords)});
    }
    if (countHeadings(content) < minHeadings) {
      issues.push_back({"document-structure",
                        fmt::format("El documento necesita al menos {} títulos que organicen apertura, desarrollo y "
                                    "cierre.",
                                    minHeadings)});
    }
    // A lower-case stem covers several forms: "conclus" matches "conclusión" and "conclusiones".
    if (!containsAny(lower, {"conclus", "cierre"})) {
      issues.push_back({"missing-conclusion", "El documento completo no incluye una conclusión o cierre reconocible."});
    }
  }
  const std::string& id = profile.id;
  if (id == "focus-study" || id == "local-study") {
    // The division runs first and drops the remainder: two questions written "¿...?" give 2 + 2 /
    // 2 = 3 and pass, while two with only "?" give 2 and raise the issue.
    if (countOf(plain, "?") + countOf(plain, "¿") / 2 < 3) {
      issues.push_back({"study-without-questions", "El material de estudio no incluye suficientes preguntas de repaso."});
    }
  } else if (id == "focus-rewrite" || id == "local-rewrite") {
    auto missing = missingProtectedTokens(sourceText, plain);
    if (!missing.empty()) {
      issues.push_back({"rewrite-lost-facts",
                        "La reescritura perdió datos protegidos del original: " + text::Join(missing, ", ") + "."});
    }
  } else if (id == "local-outline") {
    if (countHeadings(content) <= 1) {
      issues.push_back({"outline-without-hierarchy", "La organización no creó una jerarquía mínima de títulos y secciones."});
    }
  } else if (id == "academic-essay" && fullDocument) {
    if (!containsAny(lower, {"tesis", "sostiene", "argumento central"})) {
      issues.push_back({"missing-thesis", "El ensayo no formula una tesis o argumento central explícito."});
    }
  } else if ((id == "focus-research" || id == "research-report") && fullDocument) {
    if (lower.find("limitacion") == std::string::npos) {
      issues.push_back({"missing-limitations", "La investigación no declara limitaciones."});
    }
  } else if (id == "executive-report" && fullDocument) {
    if (!containsAny(lower, {"recomend", "próximo paso", "proximo paso", "acción", "accion"})) {
      issues.push_back({"missing-action", "El informe no termina en recomendaciones o acciones concretas."});
    }
  }
  return issues;
}

Result<ChatResult> retryEditorialQuality(const Context& ctx, const RepairCalls& calls,
                                         const std::vector<editorialQualityIssue>& issues,
                                         const ChatRequestEnvelope& envelope, const ChatResult& result) {
  std::string instruction = "La revisión editorial encontró problemas concretos en tu propuesta:\n";
  for (const auto& issue : issues) instruction += "- " + issue.Message + "\n";
  instruction +=
      "Vuelve a emitir la respuesta COMPLETA con el mismo modo y el mismo contrato Nuvra. Conserva los hechos "
      "correctos, las fuentes y la intención; corrige únicamente estas insuficiencias. No expliques la revisión fuera "
      "del envelope.";
  return calls.Call(ctx, envelope, result, std::move(instruction), "-editorial-retry");
}

ChatResult repairEditorialQuality(const Context& ctx, const RepairCalls& calls, const ChatRequestEnvelope& envelope,
                                  ChatResult result) {
  if (!calls.engine) return result;
  auto issues = inspectEditorialQuality(envelope, result);
  if (issues.empty()) return result;
  auto retry = retryEditorialQuality(ctx, calls, issues, envelope, result);
  // A failed call, a reply without a parsed action or a change of mode keeps the first result, so
  // the retry cannot turn one kind of edit into another.
  if (!retry || !retry->parsed || !retry->action || retry->action->mode != result.action->mode) return result;
  // Fewer is strict: going from 3 issues to 2 wins, but 3 to 3 keeps the first result, and there
  // is no further retry.
  if (inspectEditorialQuality(envelope, *retry).size() < issues.size()) return std::move(*retry);
  return result;
}

}  // namespace nuvra::ai::chat
