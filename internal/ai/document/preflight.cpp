/*
 * Collects the findings on a finished document and rates it. preflightDocument joins the
 * pagination issues, the asset checks and the editorial walk in that order, then derives the
 * status from the whole list. The walk visits blocks in reading order and carries headings,
 * colours and the last heading level from one block to the next, so its results depend on that
 * order. The two plan checks stand apart: callers run them with a plan that may be null, and their
 * issues do not enter the status computed here.
 */
#include "internal/ai/document/preflight.h"

#include <cmath>
#include <map>
#include <set>

#include "internal/ai/document/compile.h"
#include "internal/ai/document/html_blocks.h"
#include "internal/ai/document/pagination.h"
#include "internal/ai/document/table_columns.h"
#include "internal/ai/document/theme.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {

using domain::PreflightIssue;
using workdoc::Block;

namespace {

// Compared with the length of the data string as it is stored, and only a longer one is reported.
constexpr size_t kLargeAssetChars = 10'700'000;
// On white, #767676 passes with about 4.54 and #777 is reported with about 4.48.
constexpr double kMinContrast = 4.5;
constexpr size_t kLongParagraphChars = 900;
constexpr size_t kMaxTextColors = 4;

// Page 0 means the issue belongs to no page. The id stays empty when the finding concerns the
// whole document.
PreflightIssue warning(const char* code, std::string message, std::string id = {}) {
  return PreflightIssue{code, "warning", std::move(message), std::move(id), 0};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the sRGB gamma of a channel from 0 to 255. Values up to 10 take the linear branch; 119,
// the channel of #777, gives about 0.184.
double linearChannel(int v) {
  double x = v / 255.0;
  return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Spans count as columns: a merged header over two columns matches two cells,
// and a cell spanning two rows fills its columns in the next row as well.
int64_t rowColumnCount(TableColumnCounter& counter, const workdoc::TableRow& row) {
  // The caller must pass the same counter for all rows of a table, from top to bottom. If the
  // first row is a cell spanning two rows plus a plain one, the second row has one cell of its own
  // and still counts 2.
  counter.BeginRow();
  for (const auto& c : row.cells) counter.AddCell(c.colSpan, c.rowSpan);
  return counter.Columns();
}

// State of one pass over one document. Use a fresh object for each document, or headings and
// colours of the previous one would leak into the next.
struct EditorialWalk {
  std::vector<PreflightIssue> issues;
  // Keys are trimmed and upper-cased but not expanded, so "#1f2937" and "#1F2937" are one colour
  // while "#111" and "#111111" are two.
  std::set<std::string> colors;
  std::map<std::string, std::string> headings;  // normalised text -> first heading id
  // 0 means no heading has been seen, which lets a document open at any level without a jump.
  int64_t previousLevel = 0;

  // Checks the block itself first, then descends into table cells and child blocks with the same
  // state, so a heading inside a cell also counts for duplicates and levels.
  void visit(const Block& b) {
    std::string t(text::TrimSpace(blockText(b)));
    for (const auto& run : b.content)
      for (const auto& m : run.marks) {
        if (m.type != "textStyle") continue;
        auto it = m.attrs.find("color");
        if (it == m.attrs.end() || text::IsBlank(it->second)) continue;
        colors.insert(text::ToUpper(text::TrimSpace(it->second)));
        // Headings are exempt. A colour that is not hex, such as "red", yields 21 and raises
        // nothing, though it still counts toward the palette.
        if (b.type != "heading" && contrastRatio(it->second, "#FFFFFF") < kMinContrast)
          issues.push_back(warning("low_text_contrast", "El color de texto puede tener poco contraste sobre blanco.", b.id));
      }
    if (!b.attrs->color.empty()) colors.insert(text::ToUpper(text::TrimSpace(b.attrs->color)));
    if (b.type == "heading") {
      std::string key = normalizeSectionText(t);
      if (!key.empty()) {
        // emplace keeps the id of the first heading, so the warning points at that one while its
        // message quotes the repeated text. A third copy adds a second warning with the same id.
        auto [it, inserted] = headings.emplace(key, b.id);
        if (!inserted)
          issues.push_back(warning("duplicate_heading", "El documento repite un título de sección: " + t + ".", it->second));
      }
      // Only going deeper can be a jump: 2 then 4 is reported, 4 then 2 is not.
      if (previousLevel > 0 && previousLevel + 1 < b.level)
        issues.push_back(warning("heading_level_jump", "La jerarquía de títulos salta más de un nivel.", b.id));
      // Updated after a jump as well, so 1, 3, 4 is reported once.
      previousLevel = b.level;
    }
    if (b.type == "paragraph" && text::RuneCount(t) > kLongParagraphChars)
      issues.push_back(warning("paragraph_too_long", "El párrafo es demasiado largo para una lectura editorial cómoda.", b.id));
    std::string lower = text::ToLower(t);
    // The markers must be written in lower case, since they are searched in lowered text. The
    // break leaves one warning per block however many markers it holds.
    for (const char* p : {"lorem ipsum", "[[image:", "[por definir]", "[completar]"}) {
      if (lower.find(p) == std::string::npos) continue;
      issues.push_back(warning("placeholder_content",
                               "El documento contiene texto provisional o un placeholder sin resolver.", b.id));
      break;
    }
    if (b.type == "table") {
      TableColumnCounter counter;
      int64_t expected = 0;
      for (size_t r = 0; r < b.rows.size(); ++r) {
        // The first row sets the expected width, and each later row that differs adds its own
        // error, ahead of any issues from that row's cells.
        int64_t columns = rowColumnCount(counter, b.rows[r]);
        if (r == 0) expected = columns;
        else if (columns != expected)
          issues.push_back(PreflightIssue{"ragged_native_table", "error",
                                          "La tabla tiene filas con distinto número de columnas.", b.id, 0});
        for (const auto& cell : b.rows[r].cells)
          for (const Block& inner : cell.blocks) visit(inner);
      }
    }
    for (const Block& child : b.blocks) visit(child);
  }
};

}  // namespace

bool hexLuminance(std::string_view color, double& luminance) {
  std::string_view s = text::TrimSpace(color);
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  std::string hex(s);
  // Short form doubles each digit, "#1AF" becoming "11AAFF". The braces copy the characters before
  // hex is overwritten.
  if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
  if (hex.size() != 6) return false;
  int ch[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
    // Failure leaves luminance untouched, so callers must look at the result before using it.
    if (hi < 0 || lo < 0) return false;
    ch[i] = hi * 16 + lo;
  }
  luminance = 0.2126 * linearChannel(ch[0]) + 0.7152 * linearChannel(ch[1]) + 0.0722 * linearChannel(ch[2]);
  return true;
}

double contrastRatio(std::string_view a, std::string_view b) {
  double la = 0, lb = 0;
  // 21 is the highest possible ratio, so an unreadable colour can never fall below a minimum.
  if (!hexLuminance(a, la) || !hexLuminance(b, lb)) return 21;
  double hi = std::max(la, lb), lo = std::min(la, lb);
  // The 0.05 keeps the divisor above zero for black: white on black is 1.05 / 0.05, or 21.
  return (hi + 0.05) / (lo + 0.05);
}

std::vector<PreflightIssue> editorialDocumentIssues(const workdoc::NativeDocument& doc) {
  EditorialWalk walk;
  for (const Block& b : doc.blocks) walk.visit(b);
  // The palette is complete only after the walk, so this issue comes last and has no block id.
  if (walk.colors.size() > kMaxTextColors)
    walk.issues.push_back(warning("too_many_text_colors",
                                  "El documento usa demasiados colores de texto para una jerarquía coherente."));
  // A member of a local object is not moved by a plain return; without std::move the list would be
  // copied.
  return std::move(walk.issues);
}

PreflightResult preflightDocument(const workdoc::NativeDocument& doc) {
  PageFlow flow = paginateDocument(doc);
  PreflightResult out;
  out.issues = std::move(flow.issues);
  for (const auto& [id, asset] : doc.assets) {
    if (asset.storage == "embedded" && asset.data.size() > kLargeAssetChars)
      out.issues.push_back(warning("large_embedded_asset",
                                   "El asset embebido puede aumentar demasiado el tamaño del archivo.", id));
    // Applies only to assets with a source URL. An asset that is also too large gets both
    // warnings.
    if (!asset.sourceUrl.empty() && (asset.license.empty() || asset.license == "unverified"))
      out.issues.push_back(warning("image_license_unverified",
                                   "La licencia de reutilización de la imagen debe verificarse antes de publicar.", id));
  }
  for (PreflightIssue& i : editorialDocumentIssues(doc)) out.issues.push_back(std::move(i));
  // Must follow the last push_back, or an issue added later would not affect the status.
  out.status = preflightStatus(out.issues);
  out.estimatedPageCount = std::max(1, flow.pageCount);
  return out;
}

std::vector<PreflightIssue> plannedSectionIssues(const std::vector<Block>& blocks, const domain::DocumentPlan* plan) {
  std::vector<PreflightIssue> out;
  if (plan == nullptr) return out;
  for (const auto& s : plan->sections) {
    // A table of contents is not expected to appear as a heading in the blocks.
    if (s.role == "toc") continue;
    if (findSectionHeading(blocks, s) >= 0) continue;
    out.push_back(warning("planned_section_missing",
                          "La sección planificada " + text::Quote(s.title) + " no aparece como título real en el documento.",
                          s.id));
  }
  return out;
}

std::vector<PreflightIssue> evidencePlanIssues(const domain::DocumentPlan* plan) {
  std::vector<PreflightIssue> out;
  if (plan == nullptr) return out;
  std::set<std::string> ids;
  for (const auto& src : plan->sources) {
    // Unverified sources are registered too, so a claim that cites one is not also reported as
    // pointing nowhere. The ids must be complete before the claims are read.
    ids.insert(src.id);
    if (!src.verified)
      out.push_back(warning("unverified_plan_source",
                            "La fuente " + text::Quote(src.title) + " no fue verificada por el buscador de esta solicitud.",
                            src.id));
  }
  for (const auto& claim : plan->claims) {
    if (claim.sourceIds.empty()) {
      out.push_back(warning("claim_without_source",
                            "La afirmación " + text::Quote(claim.statement) + " no está vinculada con una fuente.",
                            claim.id));
      continue;
    }
    // Each unknown id gives its own error, so a claim citing two of them appears twice.
    for (const auto& id : claim.sourceIds)
      if (!ids.contains(id))
        out.push_back(PreflightIssue{"claim_source_missing", "error",
                                     "La afirmación " + text::Quote(claim.statement) + " referencia una fuente inexistente.",
                                     claim.id, 0});
  }
  return out;
}

}  // namespace nuvra::ai::document
