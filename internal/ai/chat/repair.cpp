/*
 * Decides whether a model reply needs repair and, if so, either rewrites it locally or asks the
 * model again. Each pass takes the result by value, checks its own precondition and hands the
 * result straight back when it does not apply. The passes that ask again build a Spanish
 * instruction, send it through RepairCalls::Call and run the detector again, or at least check the
 * mode, before accepting the retry. A rejected retry leaves the original in place, except for
 * placeholders, where a failure message replaces it. Intent is judged from the last user message
 * and the context's skill.
 */
#include "internal/ai/chat/repair.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "internal/ai/chat/html_text.h"
#include "internal/ai/chat/web.h"
#include "internal/ai/document/table_columns.h"
#include "internal/ai/prompt/parse/parse.h"
#include "internal/ai/skills/skills.h"
#include "internal/websearch/html_tree.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::chat {

namespace {

using domain::ChatResult;

// Matched through containsWord against the normalized message. Entries may be phrases, such as
// "dame ideas", or nouns that imply a text, such as "resumen".
constexpr std::string_view kDocumentVerbs[] = {
    "creame", "crea", "crear", "crealo", "creala", "escribe", "escribeme", "escribelo", "escribela", "redacta",
    "redactame", "redactalo", "redactala", "agrega", "anade", "añade", "agregame", "agregalo", "agregala",
    "inserta", "insertame", "insertalo", "insertala", "continua", "continuame", "sigue", "siguelo", "completa",
    "completame", "completalo", "termina", "terminame", "hazme", "hace", "haga", "haz", "haci", "hacer", "genera",
    "generame", "generalo", "generala", "resumen", "resume", "resumeme", "sintetiza", "sintetizame", "lista",
    "listame", "listado", "enumera", "enumeralos", "enumeralas", "dame", "danos", "dame ideas", "ideas para",
    "propuesta", "propuestas", "introduccion", "conclusion", "desarrollo", "outline", "esquema", "borrador",
    "traduce", "traduceme", "traducelo", "explica", "explicame", "amplia", "ampliame", "amplialo", "desarrolla",
    "desarrollame"};

// Compared with the whole reduced content, never as a substring, so real text that mentions HTML
// is not caught. The accented and plain spellings are both listed because the reduction keeps
// accents.
constexpr std::string_view kPlaceholderWords[] = {"html",    "texto",       "content",     "markdown",
                                                  "contenido", "html valido", "html válido", "markdown puro"};

// With one of these skills the reply counts as document content whatever the user's message says.
constexpr std::string_view kDocumentWritingSkills[] = {"focus-draft", "academic-essay", "focus-research",
                                                       "research-report", "executive-report"};

bool containsDocumentVerb(std::string_view normalized) {
  for (auto verb : kDocumentVerbs) {
    if (containsWord(normalized, verb)) return true;
  }
  return false;
}

// A missing context counts as not being note mode.
bool isNoteMode(const ChatRequestEnvelope& envelope) {
  return envelope.buildSystem && envelope.buildSystem->mode == "note";
}

// Strips blanks and light punctuation from both ends.
std::string_view stripPlaceholderEdges(std::string_view s) {
  auto edge = [](char32_t r) {
    return text::IsSpace(r) || r == '.' || r == ',' || r == ':' || r == ';' || r == '_' || r == '-' ||
           r == U'–' || r == U'—';
  };
  // Works on whole code points, since the en and em dashes take three bytes each in UTF-8 and
  // cannot be compared bytewise.
  while (!s.empty()) {
    size_t size = 0;
    if (!edge(text::DecodeRune(s, 0, &size))) break;
    s.remove_prefix(size);
  }
  // UTF-8 cannot be decoded backwards, so this steps over continuation bytes (10xxxxxx) to the
  // lead byte. For an em dash, E2 80 94, it moves from 94 to E2 and then removes all three bytes.
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t size = 0;
    if (!edge(text::DecodeRune(s, start, &size))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

// Reads a span attribute leniently: " 2 " gives 2 and "+3" gives 3, while a missing, zero,
// signed-negative or non-numeric value gives 1.
int cellSpan(const GumboNode* cell, const char* name) {
  const GumboAttribute* attr = websearch::html::Attribute(cell, name);
  if (!attr) return 1;
  std::string_view v = text::TrimSpace(attr->value);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  // Six digits are at most 999999, so the accumulation below cannot overflow an int.
  if (v.empty() || v.size() > 6) return 1;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + (c - '0');
  }
  return n > 0 ? n : 1;
}

// Descends only into table sections, so the rows of a table nested in a cell are not mixed with
// those of the outer one.
void collectRows(const GumboNode* parent, std::vector<const GumboNode*>& rows) {
  const GumboVector* children = websearch::html::Children(parent);
  if (!children) return;
  for (unsigned i = 0; i < children->length; ++i) {
    auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (!websearch::html::IsElement(child)) continue;
    std::string tag = websearch::html::TagName(child);
    if (tag == "tr") rows.push_back(child);
    else if (tag == "thead" || tag == "tbody" || tag == "tfoot") collectRows(child, rows);
  }
}

// Cells carried down by row spans count in the rows they cover.
int rowCells(document::TableColumnCounter& counter, const GumboNode* row) {
  // Must come before the row's AddCell calls. The counter is shared by all rows of a table, and
  // that is how a rowspan from above reaches this row.
  counter.BeginRow();
  const GumboVector* children = websearch::html::Children(row);
  for (unsigned i = 0; children && i < children->length; ++i) {
    auto* child = static_cast<const GumboNode*>(children->data[i]);
    std::string tag = websearch::html::TagName(child);
    if (tag == "td" || tag == "th") counter.AddCell(cellSpan(child, "colspan"), cellSpan(child, "rowspan"));
  }
  // The counter's total is clamped before narrowing, since large colspans can add up past an int.
  return static_cast<int>(std::min<int64_t>(counter.Columns(), std::numeric_limits<int>::max()));
}

// The first row fixes the expected width and the first row that differs is reported. Rows must be
// counted in document order because of the row spans. For example, if row one has a rowspan=2 cell
// and a plain one, the width is 2; a second row with one cell also counts 2, and a third with one
// cell counts 1 and is reported.
std::optional<raggedTableIssue> tableIssue(const GumboNode* table) {
  std::vector<const GumboNode*> rows;
  collectRows(table, rows);
  if (rows.size() < 2) return std::nullopt;
  document::TableColumnCounter counter;
  int expected = rowCells(counter, rows[0]);
  // A first row without cells gives no width to compare against.
  if (expected == 0) return std::nullopt;
  for (size_t i = 1; i < rows.size(); ++i) {
    int actual = rowCells(counter, rows[i]);
    if (actual == expected) continue;
    std::string rowText = websearch::html::CollapseSpace(text::TrimSpace(websearch::html::TextContent(rows[i])));
    // The row text is quoted in the retry instruction, so a long row is cut to 160 code points to
    // keep the prompt short.
    if (text::RuneCount(rowText) > 160) rowText = std::string(text::FirstRunes(rowText, 160)) + "...";
    return raggedTableIssue{expected, actual, std::move(rowText)};
  }
  return std::nullopt;
}

// Depth-first search in document order. It stops descending at a table, so nested tables are not
// checked, but later sibling tables are still reached when this one is regular.
std::optional<raggedTableIssue> findInTree(const GumboNode* node) {
  if (websearch::html::TagName(node) == "table") return tableIssue(node);
  const GumboVector* children = websearch::html::Children(node);
  for (unsigned i = 0; children && i < children->length; ++i) {
    if (auto issue = findInTree(static_cast<const GumboNode*>(children->data[i]))) return issue;
  }
  return std::nullopt;
}

// Shared acceptance test of the placeholder and table repairs: a retry that changes the mode would
// apply the content in a different way from the one proposed.
bool sameMode(const ChatResult& retry, const ChatResult& original) {
  return retry.parsed && retry.action && original.action && retry.action->mode == original.action->mode;
}

}  // namespace

domain::ChatRequest repairRequest(const ChatRequestEnvelope& envelope, const ChatResult& underRepair,
                                  std::string instruction) {
  // Works on a copy, so the envelope stays reusable by later passes. The bad reply goes in as the
  // assistant turn before the instruction, which refers to it as the previous answer.
  domain::ChatRequest request = envelope.request;
  request.messages.push_back({"assistant", underRepair.content, {}});
  request.messages.push_back({"user", std::move(instruction), {}});
  return request;
}

Result<ChatResult> RepairCalls::Call(const Context& ctx, const ChatRequestEnvelope& envelope,
                                     const ChatResult& underRepair, std::string instruction, std::string_view suffix,
                                     bool streamWithoutID) const {
  // Without an engine the call fails as cancelled, and the repair passes treat that like any
  // failed retry.
  if (!engine) return Fail(Error::Canceled());
  domain::ChatRequest request = repairRequest(envelope, underRepair, std::move(instruction));
  // A stream id takes precedence; `streamWithoutID` matters only when the id is empty.
  if (!streamID.empty()) return engine->StreamChatWithID(ctx, streamID + std::string(suffix), request, nullptr);
  if (streamWithoutID) return engine->StreamChat(ctx, request, nullptr);
  return engine->Chat(ctx, request);
}

// The skill is checked before the message, so a writing skill wins even over a question. Otherwise
// a question mark anywhere rules the request out, and a document verb is required.
bool wantsDocumentContent(const ChatRequestEnvelope& envelope) {
  const std::string skill = contextSkillID(envelope);
  for (auto id : kDocumentWritingSkills) {
    if (skill == id) return true;
  }
  std::string normalized = normalizeForIntent(lastUserMessage(envelope));
  if (normalized.find('?') != std::string::npos || normalized.find("¿") != std::string::npos) return false;
  return containsDocumentVerb(normalized);
}

ChatResult salvageUnstructuredResponse(const ChatRequestEnvelope& envelope, ChatResult result) {
  // Acts only on replies with neither a parsed flag nor an action, so a proper action is never
  // overwritten.
  if (result.parsed || result.action) return result;
  std::string salvaged(text::TrimSpace(prompt::parse::SalvageContent(result.content)));
  // Shorter texts are left alone. The count is in code points, so accented letters do not help a
  // text reach 40.
  if (text::RuneCount(salvaged) < 40) return result;
  std::string mode;
  // Presentation skills stay in answer mode even when the message contains a document verb.
  if (envelope.buildSystem && skills::IsPresentationSkill(envelope.buildSystem->skillId)) {
    mode = domain::kModeAnswer;
  } else {
    mode = wantsDocumentContent(envelope) ? domain::kModeInsertAfterSelection : domain::kModeAnswer;
  }
  domain::DocumentAction action;
  action.mode = mode;
  // Copied here because `salvaged` is moved into the result's content further down; both must hold
  // the same text.
  action.content = salvaged;
  action.note = "Recuperado de una respuesta sin envelope";
  result.action = std::move(action);
  result.content = std::move(salvaged);
  result.parsed = true;
  return result;
}

bool isPlaceholderAction(const ChatResult& result) {
  if (!result.parsed || !result.action || result.action->mode == domain::kModeAnswer) return false;
  // Decoding comes before tag removal and lowering. `<p>HTML v&aacute;lido.</p>` becomes "html
  // válido.", and stripping the edges leaves "html válido", which is in the list. The string is
  // named because `core` is a view into it.
  std::string reduced = text::ToLower(text::TrimSpace(replaceTagsWithBlank(unescapeHTML(result.action->content))));
  std::string_view core = stripPlaceholderEdges(reduced);
  for (auto word : kPlaceholderWords) {
    if (core == word) return true;
  }
  return false;
}

ChatResult repairPlaceholderAction(const Context& ctx, const RepairCalls& calls, const ChatRequestEnvelope& envelope,
                                   ChatResult result) {
  if (!isPlaceholderAction(result)) return result;
  // A reference into `result`, which must therefore stay unmodified until the instruction is
  // built.
  const std::string& mode = result.action->mode;
  std::string instruction =
      "La respuesta anterior copió una palabra de formato y no realizó la solicitud. Vuelve a ejecutar la solicitud "
      "original. Conserva exactamente el modo " +
      mode + ". " + "Abre con <nuvra-action mode=\"" + mode + "\">. ";
  instruction += isNoteMode(envelope) ? "Escribe dentro el resultado concreto en Markdown."
                                      : "Escribe dentro el resultado concreto usando etiquetas HTML como <p>.";
  instruction +=
      " Cierra con </nuvra-action>. No escribas las palabras HTML, Markdown, contenido ni texto como sustituto del "
      "resultado.";
  auto retry = calls.Call(ctx, envelope, result, std::move(instruction), "-content-retry");
  if (retry && sameMode(*retry, result) && !isPlaceholderAction(*retry)) return std::move(*retry);
  // Built from scratch rather than by editing `result`, so no action or parsed flag survives and
  // the placeholder cannot be applied to the document.
  ChatResult failure;
  failure.provider = result.provider;
  failure.model = result.model;
  failure.content =
      "El modelo no logró generar una propuesta concreta. Intenta nuevamente con el texto seleccionado o una "
      "instrucción un poco más específica.";
  return failure;
}

// Conservative on both sides: the message must ask for writing and not be a question, and the
// answer must look like finished prose. A short reply, a greeting or any question mark in the
// content marks it as conversation.
bool shouldRetryAsPatch(std::string_view lastUserMessage, std::string_view actionContent) {
  std::string normalized = normalizeForIntent(lastUserMessage);
  std::string_view trimmedMessage = text::TrimRightSpace(normalized);
  if (trimmedMessage.ends_with("?") || normalized.find("¿") != std::string::npos) return false;
  if (!containsDocumentVerb(normalized)) return false;
  std::string_view content = text::TrimSpace(actionContent);
  if (text::RuneCount(content) < 40) return false;
  std::string lower = text::ToLower(content);
  if (lower.starts_with("hola") || lower.starts_with("buenos") || lower.starts_with("buenas")) return false;
  return content.find('?') == std::string_view::npos;
}

// Passes true for `streamWithoutID`, so this retry uses StreamChat even without a stream id.
Result<ChatResult> retryAsPatch(const Context& ctx, const RepairCalls& calls, const ChatRequestEnvelope& envelope,
                                const ChatResult& result) {
  return calls.Call(ctx, envelope, result,
                    "Tu respuesta anterior fue marcada como 'answer', pero el contenido que generaste es material que "
                    "debe ir AL documento (no es una conversacion). Reempaqueta exactamente el mismo contenido en un "
                    "unico JSON con mode='insertAfterSelection' y el content que ya escribiste. NO cambies el texto, "
                    "solo cambia el modo. Responde SOLO con el JSON.",
                    "-retry", true);
}

ChatResult repairAnswerAsPatch(const Context& ctx, const RepairCalls& calls, const ChatRequestEnvelope& envelope,
                               ChatResult result) {
  if (!result.parsed || !result.action || result.action->mode != domain::kModeAnswer) return result;
  if (!shouldRetryAsPatch(lastUserMessage(envelope), result.action->content)) return result;
  auto retry = retryAsPatch(ctx, calls, envelope, result);
  // Any mode other than answer is accepted here, although the instruction asks for
  // insertAfterSelection.
  if (retry && retry->parsed && retry->action && retry->action->mode != domain::kModeAnswer) return std::move(*retry);
  return result;
}

std::optional<raggedTableIssue> firstRaggedTable(std::string_view content) {
  std::string_view trimmed = text::TrimSpace(content);
  // Cheap test that avoids parsing content without tables.
  if (trimmed.empty() || trimmed.find("<table") == std::string_view::npos) return std::nullopt;
  // The fragment is wrapped in a full page so the parser sees it as body content.
  std::string page = "<html><body><main>" + std::string(trimmed) + "</main></body></html>";
  websearch::html::Document doc(page);
  if (!doc) return std::nullopt;
  return findInTree(doc.Root());
}

ChatResult repairRaggedTable(const Context& ctx, const RepairCalls& calls, const ChatRequestEnvelope& envelope,
                             ChatResult result) {
  if (!result.action || !result.parsed || result.action->mode == domain::kModeAnswer) return result;
  // Notes are written in Markdown, whereas the instruction below demands HTML rows.
  if (isNoteMode(envelope)) return result;
  auto issue = firstRaggedTable(result.action->content);
  if (!issue) return result;
  std::string instruction = fmt::format(
      "Una tabla de tu respuesta anterior tiene una fila con {} celdas, pero el encabezado tiene {}. La fila con el "
      "problema es: {}. Vuelve a escribir exactamente la misma respuesta completa, pero corrige esa tabla: cada <tr> "
      "debe tener EXACTAMENTE {} celdas (<td> o <th>). Si una celda no tiene dato, escribe <td></td> vacío en la "
      "posición correcta; nunca omitas ni combines celdas. Abre con <nuvra-action mode=\"{}\"> y cierra con "
      "</nuvra-action>. No cambies nada más del contenido.",
      issue->ActualCols, issue->ExpectedCols, text::Quote(issue->RowText), issue->ExpectedCols, result.action->mode);
  auto retry = calls.Call(ctx, envelope, result, std::move(instruction), "-table-retry");
  // The retry is checked with the same detector, so a reply that fixes one table but breaks
  // another is refused and the original is kept.
  if (retry && sameMode(*retry, result) && !firstRaggedTable(retry->action->content)) return std::move(*retry);
  return result;
}

}  // namespace nuvra::ai::chat
