/*
 * Decides from the user's wording whether a turn needs the web, runs at most one search, and later
 * holds the model's answer to what was found. Messages are normalized before they meet the phrase
 * lists, while the query is cut from the original spelling. maybeEnrichWithWeb returns the system
 * text with the evidence and the current flag; the caller has to pass those two to
 * enforceWebEvidence once the answer exists, since nothing is remembered between the calls. Every
 * search that yields no evidence goes through appendNotice, so the later step sees one uniform
 * state.
 */
#include "internal/ai/chat/web.h"

#include <chrono>

#include <re2/re2.h>

#include "internal/ai/chat/html_text.h"
#include "internal/ai/prompt/system_prompt.h"
#include "internal/websearch/evidence.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::chat {

namespace {

// Matching runs on lower-cased text with its accents kept, so entries must be lower case and need
// both spellings if the accent may be left out. A match makes the turn current: the date joins the
// query, and enforceWebEvidence may refuse the answer.
constexpr std::string_view kCurrentEvidencePhrases[] = {
    "noticias de", "noticias sobre", "actualidad", "actualizado", "actualizada", "actual", "actualmente",
    "ultima version", "última versión", "ultima vez", "última vez", "ultimas", "últimas", "ultimo", "último",
    "precio actual", "precio de", "hoy en", "ayer en", "esta semana", "este mes", "este año", "este ano",
    "se han jugado", "se jugaron", "hasta la fecha", "a la fecha", "resultados", "partidos de", "calendario de",
    "este 2026", "mundial 2026", "espn"};

// On their own these start a search without making the turn current: for "quién es Marie Curie",
// finding no source brings the milder notice and no refusal.
constexpr std::string_view kResearchOnlyPhrases[] = {
    "busca", "buscame", "buscar", "investiga", "investigar", "encuentra", "encontrar", "que es", "qué es",
    "que fue", "qué fue", "quien es", "quién es", "quien fue", "quién fue", "cuales son", "cuáles son",
    "wikipedia", "datos sobre", "estadísticas de", "estadisticas de", "tendencia", "tendencias", "lanzamiento",
    "lanzamientos"};

constexpr std::string_view kRequestPrefixes[] = {
    "por favor busca", "por favor busqueme", "por favor buscale", "por favor investiga", "por favor encuentra",
    "podrias buscar", "podrias buscarme", "puedes buscar", "puedes buscarme", "quisiera saber", "quiero saber",
    "me gustaria saber", "podrias decirme", "puedes decirme", "podrias investigar", "puedes investigar",
    "buscame", "busca", "buscar", "investiga", "encuentra", "dime"};

constexpr std::string_view kCaution =
    " Si no tienes conocimiento confiable y especifico sobre el tema o la entidad exacta por la que se pregunta, "
    "dilo explicitamente en una o dos frases; no redactes un analisis especulativo con cifras, comparaciones o "
    "caracteristicas inventadas presentadas como hipotesis plausibles.";

constexpr std::string_view kRefusal =
    "<p><strong>No se pudo verificar esta información con fuentes actuales.</strong> No se incluyen resultados, "
    "marcadores ni calendario para evitar presentar datos no confirmados.</p>";

bool isWordLetter(char32_t r) {
  if ((r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z')) return true;
  switch (r) {
    case U'á': case U'é': case U'í': case U'ó': case U'ú': case U'ñ':
    case U'Á': case U'É': case U'Í': case U'Ó': case U'Ú': case U'Ñ':
      return true;
    default:
      return false;
  }
}

// The code point that ends just before byte `pos`.
char32_t runeBefore(std::string_view s, size_t pos) {
  // Needs pos > 0, which containsWord checks first. UTF-8 continuation bytes are stepped over back
  // to the lead byte: for "ade" in "añade" pos is 3, byte 2 is the tail of ñ, so decoding starts
  // at byte 1.
  size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && pos - start < 4) --start;
  size_t size = 0;
  return text::DecodeRune(s, start, &size);
}

bool matchesAny(std::string_view normalized, std::span<const std::string_view> phrases) {
  for (auto phrase : phrases) {
    if (containsWord(normalized, phrase)) return true;
  }
  return false;
}

bool isResearchSkill(std::string_view id) { return id == "research-report" || id == "focus-research"; }

// The first segment of an error: a backend's status survives, its body does not.
std::string loggableError(const Error& err) {
  if (err.IsContextError()) return err.Root().Message();
  std::string_view msg = err.Message();
  if (auto cut = msg.find(": "); cut != std::string_view::npos) msg = msg.substr(0, cut);
  return std::string(msg);
}

// Adds to the system text already in out, so the caller's prompt survives. Empty evidence together
// with current = true is the state that enforceWebEvidence answers with a refusal.
void appendNotice(WebEnrichment& out, bool current) {
  if (current) {
    out.system += "\n\n===== VERIFICACION WEB NO DISPONIBLE =====\n";
    out.system +=
        "No se pudo obtener evidencia web verificable para esta solicitud. No inventes resultados, marcadores, "
        "precios, clasificaciones, fechas ni referencias. Indica claramente qué parte no pudiste verificar.";
  } else {
    out.system += "\n\n===== FUENTES WEB NO DISPONIBLES =====\n";
    out.system += "Continua con el documento usando conocimiento estable y la información aportada por el usuario. ";
    out.system += "No inventes URLs, citas ni datos actuales; añade una limitación breve solo cuando sea relevante.";
  }
  out.system += kCaution;
  out.evidence.clear();
  out.current = current;
}

bool isWebAddress(std::string_view url) {
  std::string lower = text::ToLower(text::TrimSpace(url));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

// A dropped code point leaves no gap: "$5" becomes "5". The result serves phrase matching only;
// BuildSearchQuery works on the message itself.
std::string normalizeForIntent(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (size_t i = 0; i < message.size();) {
    size_t size = 0;
    char32_t r = text::DecodeRune(message, i, &size);
    i += size;
    if (r >= 'A' && r <= 'Z') {
      r = r - 'A' + 'a';
    } else {
      switch (r) {
        case U'Á': r = U'á'; break;
        case U'É': r = U'é'; break;
        case U'Í': r = U'í'; break;
        case U'Ó': r = U'ó'; break;
        case U'Ú': r = U'ú'; break;
        case U'Ñ': r = U'ñ'; break;
        default:
          if (!text::IsLetter(r) && !text::IsDigit(r) && !text::IsSpace(r) && !text::IsPunct(r)) continue;
      }
    }
    text::AppendRune(out, r);
  }
  return out;
}

bool containsWord(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return false;
  // A rejected hit does not end the search: in "es la actualización actual" the first "actual" is
  // followed by a letter, but the second ends the text and counts.
  for (size_t pos = text.find(keyword); pos != std::string_view::npos; pos = text.find(keyword, pos + 1)) {
    bool startOK = pos == 0 || !isWordLetter(runeBefore(text, pos));
    size_t end = pos + keyword.size();
    size_t size = 0;
    bool endOK = end >= text.size() || !isWordLetter(text::DecodeRune(text, end, &size));
    if (startOK && endOK) return true;
  }
  return false;
}

// Accepts everything RequiresCurrentWebEvidence accepts, plus the research-only phrases. Both must
// keep sharing the first list and the "ahora" test, or a turn could be current without ever being
// searched.
bool NeedsWebSearch(std::string_view message) {
  std::string normalized = normalizeForIntent(message);
  if (normalized.empty()) return false;
  return matchesAny(normalized, kCurrentEvidencePhrases) || matchesAny(normalized, kResearchOnlyPhrases) ||
         normalized.find("ahora") != std::string::npos;
}

bool RequiresCurrentWebEvidence(std::string_view message) {
  std::string normalized = normalizeForIntent(message);
  if (normalized.empty()) return false;
  return matchesAny(normalized, kCurrentEvidencePhrases) || normalized.find("ahora") != std::string::npos;
}

std::string BuildSearchQuery(std::string_view message) {
  std::string_view trimmed = text::TrimSpace(message);
  if (trimmed.empty()) return {};
  // The prefixes are ASCII: lowering only ASCII keeps byte offsets equal.
  std::string lower(trimmed);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Taking the longest prefix matters where entries overlap: stopping at "busca" in "buscame"
  // would leave "me" in the query. The length is cut from the trimmed original, which keeps its
  // capitals and accents.
  size_t longest = 0;
  for (auto prefix : kRequestPrefixes) {
    if (prefix.size() > longest && lower.starts_with(prefix)) longest = prefix.size();
  }
  std::string_view rest = text::TrimSpace(trimmed.substr(longest));
  while (!rest.empty() && (rest.back() == '?' || rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\n' ||
                           rest.back() == '\r')) {
    rest.remove_suffix(1);
  }
  if (rest.empty()) return std::string(message);
  return std::string(rest);
}

std::string currentSearchDate(const Clock& clock) { return prompt::currentDate(clock); }

bool shouldEnrichWithWeb(const ChatRequestEnvelope& envelope) {
  std::string last = lastUserMessage(envelope);
  if (last.empty()) return false;
  // A research skill searches on any non-empty message, with no phrase needed.
  if (isResearchSkill(contextSkillID(envelope))) return true;
  return NeedsWebSearch(last);
}

WebEnrichment maybeEnrichWithWeb(const Context& ctx, const WebResearch& web, const ChatRequestEnvelope& envelope) {
  WebEnrichment out{envelope.request.system, {}, false};
  if (!shouldEnrichWithWeb(envelope)) return out;
  const std::string last = lastUserMessage(envelope);
  const std::string skill = contextSkillID(envelope);
  const bool research = envelope.buildSystem && isResearchSkill(skill);
  const bool current = RequiresCurrentWebEvidence(last);
  std::string query = BuildSearchQuery(last);
  if (web.searcher == nullptr || query.empty()) {
    appendNotice(out, current);
    return out;
  }
  // Current wins over research when both hold, so "resultados de la liga" gets the dated suffix
  // even under a research skill. This affects the suffix alone; research still decides the last
  // Search argument.
  if (current) {
    query += " informacion actualizada y fuentes verificables al " + currentSearchDate(*web.clock);
  } else if (research) {
    query += " fuentes oficiales texto primario y referencias verificables";
  } else {
    query += " fuentes confiables";
  }

  // One 18-second budget covers the search and the page fetches, because both receive searchCtx.
  // Each path from here cancels it before returning.
  auto [searchCtx, cancel] = WithTimeout(ctx, std::chrono::seconds(18));
  auto found = web.searcher->Search(searchCtx, query, 4, !research);
  if (!found) {
    // The searcher names no backend when every one failed.
    log::Printf("[ai] web search via {} failed: {}", "", loggableError(found.error()));
    cancel();
    appendNotice(out, current);
    return out;
  }
  if (found->results.empty()) {
    cancel();
    appendNotice(out, current);
    return out;
  }
  const bool local = isLocalRequest(envelope);
  // Three pages for a request that is not local, two for a local focus-research turn, one for
  // other local turns.
  int pages = !local ? 3 : skill == "focus-research" ? 2 : 1;
  std::vector<websearch::Result> evidence = websearch::FetchEvidence(searchCtx, found->results, pages, web.network);
  cancel();
  if (evidence.empty()) {
    appendNotice(out, current);
    return out;
  }
  std::string block = websearch::FormatForPrompt(evidence, query);
  if (local) {
    // The cap counts code points, not bytes, and covers the web block alone. A focus-research
    // block of 12000 keeps its first 9000, with the marker added on top.
    size_t cap = skill == "focus-research" ? 9000 : 6500;
    if (text::RuneCount(block) > cap) {
      block = std::string(text::FirstRunes(block, cap)) + "\n[Fuentes resumidas para el modelo local.]";
    }
  }
  out.system = out.system.empty() ? block : out.system + "\n\n" + block;
  out.evidence = std::move(evidence);
  out.current = current;
  return out;
}

bool hasUnsupportedScoreClaim(std::string_view content, const std::vector<websearch::Result>& evidence) {
  // Compiled once and reused by later calls. The outer group captures the whole pair, such as
  // "2-1", for the lookup below.
  static const RE2 score(R"((\b\d{1,2}\s*[-–]\s*\d{1,2}\b))");
  std::string joined;
  for (size_t i = 0; i < evidence.size(); ++i) {
    if (i) joined += "\n";
    joined += evidence[i].content;
  }
  re2::StringPiece input(content.data(), content.size());
  re2::StringPiece match;
  while (RE2::FindAndConsume(&input, score, &match)) {
    // The comparison is verbatim, spacing included: "2-1" is unsupported if the pages say "2 - 1".
    // One such pair is enough. FindAndConsume moves input past each match, which is what ends the
    // loop.
    if (joined.find(std::string_view(match.data(), match.size())) == std::string::npos) return true;
  }
  return false;
}

domain::ChatResult appendVerifiedSources(const std::vector<websearch::Result>& evidence, domain::ChatResult result) {
  // The heading doubles as a marker, so a second pass leaves the result unchanged.
  if (!result.action || result.action->content.find("Fuentes verificadas") != std::string::npos) return result;
  std::string list = "<h3>Fuentes verificadas</h3><ul>";
  for (const auto& item : evidence) {
    if (item.url.empty() || !isWebAddress(item.url)) continue;
    // Address and title both come from search evidence and land in HTML, the address inside a
    // quoted attribute, hence the escaping. An empty title is replaced by the address.
    list += "<li><a href=\"" + text::EscapeHTML(item.url) + "\">" + text::EscapeHTML(item.title.empty() ? item.url : item.title) +
            "</a></li>";
  }
  list += "</ul>";
  result.action->content += list;
  result.content = result.action->content;
  return result;
}

domain::ChatResult enforceWebEvidence(domain::ChatResult result, const std::vector<websearch::Result>& evidence,
                                      bool current) {
  if (!result.action) return result;
  // Without evidence the current flag alone decides. With evidence, a current answer is refused
  // only for a score the pages lack; an answer that is not current is never refused.
  bool refuse = evidence.empty() ? current : current && hasUnsupportedScoreClaim(result.action->content, evidence);
  if (!refuse) return evidence.empty() ? result : appendVerifiedSources(evidence, std::move(result));
  // The refusal never edits the document: it is delivered as an answer.
  domain::DocumentAction action;
  action.mode = domain::kModeAnswer;
  action.content = std::string(kRefusal);
  action.note = "Verificación web insuficiente";
  // Fields not assigned here, such as the model and duration, keep the values of the original run.
  result.content = std::string(kRefusal);
  result.action = std::move(action);
  result.parsed = true;
  return result;
}

}  // namespace nuvra::ai::chat
