/*
 * Turns compiled blocks into styled ones in layers: a base style by block type, then the role,
 * page break and recipe of each planned section, then the cover, and last the tidying of page
 * breaks. Text colour, font and size are only offered to runs, so a value set by an earlier layer
 * stays, while most block attributes are overwritten by the later layer. applyEditorialPlan runs
 * the layers in that order and the other functions are its steps. Themes come from one static
 * table, picked by the plan's theme id or else its skill.
 */
#include "internal/ai/document/theme.h"

#include <set>

#include "internal/ai/document/html_blocks.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {

using workdoc::Block;
using workdoc::Mark;
using workdoc::TextRun;

namespace {

// Rows are filled by position in the field order of editorialTheme. Every field is a string, so
// reordering the fields there would still compile while moving colours into fonts.
const std::vector<editorialTheme>& themeTable() {
  static const std::vector<editorialTheme> kThemes = {
      {"academic-indigo", "#4338CA", "#1E3A5F", "#64748B", "#EEF2FF", "#C7D2FE", "Georgia", "Georgia", "11pt", "1.5"},
      {"research-emerald", "#047857", "#164E63", "#64748B", "#ECFDF5", "#A7F3D0", "Arial", "Arial", "10.5pt", "1.45"},
      {"executive-slate", "#334155", "#0F766E", "#64748B", "#F1F5F9", "#CBD5E1", "Arial", "Arial", "10.5pt", "1.4"},
      {"editorial-violet", "#6D28D9", "#312E81", "#6B7280", "#F5F3FF", "#DDD6FE", "Georgia", "Arial", "11pt", "1.45"},
      {"focus-editorial", "#2563EB", "#1E3A5F", "#64748B", "#EFF6FF", "#BFDBFE", "Georgia", "Arial", "11pt", "1.45"},
  };
  return kThemes;
}

using TextDefaults = std::map<std::string, std::string>;

TextDefaults textDefaults(const std::string& color, const std::string& font, const std::string& size) {
  return {{"color", color}, {"fontFamily", font}, {"fontSize", size}};
}

void offerRunDefaults(Block& b, const TextDefaults& d) {
  for (TextRun& r : b.content) appendTextStyleDefaults(r.marks.edit(), d);
}

// Scans all marks of a run before adding, so a run that is already bold does not get a second bold
// mark.
void addBoldWhereMissing(Block& b) {
  for (TextRun& r : b.content) {
    bool bold = false;
    for (const Mark& m : r.marks) bold = bold || m.type == "bold";
    if (!bold) r.marks.push_back(Mark{"bold", {}});
  }
}

struct HeadingStyle {
  bool accent;
  const char* size;
  double before, after;
};

// Levels without a case, such as 3 and 5, share the default of 15pt. Only level 1 takes the accent
// colour.
HeadingStyle headingStyle(int64_t level) {
  switch (level) {
    case 1:
      return {true, "30pt", 24, 12};
    case 2:
      return {false, "20pt", 20, 8};
    case 4:
      return {false, "12pt", 16, 7};
    default:
      return {false, "15pt", 16, 7};
  }
}

// Reads the role already on the block, so callers set styleRole first. It can run twice on one
// block, from the base pass and from a recipe; the second run assigns the same fixed values again.
void applyRoleStyle(Block& b, const editorialTheme& theme) {
  const std::string& role = b.attrs->styleRole;
  if (role == "quote" || role == "pull-quote") {
    b.attrs.edit().indent = 1;
    b.attrs.edit().keepTogether = true;
    offerRunDefaults(b, textDefaults(theme.secondary, theme.font, "14pt"));
  } else if (role == "callout" || role == "summary" || role == "recommendation") {
    b.attrs.edit().backgroundColor = theme.surface;
    b.attrs.edit().keepTogether = true;
    b.attrs.edit().avoidPageBreak = true;
    b.attrs.edit().spacingBefore = 10;
    b.attrs.edit().spacingAfter = 10;
  } else if (role == "key-stat") {
    b.attrs.edit().textAlign = "center";
    b.attrs.edit().backgroundColor = theme.surface;
    b.attrs.edit().keepTogether = true;
    offerRunDefaults(b, textDefaults(theme.accent, theme.font, "20pt"));
  }
}

// Cell blocks get their look only here, because the base pass walks top-level blocks and does not
// enter cells. Row 0 is treated as the header whatever its cells hold: it repeats, does not split
// across pages, and gets the surface colour and bold text.
void styleTable(Block& table, const editorialTheme& theme) {
  for (size_t r = 0; r < table.rows.size(); ++r) {
    auto& row = table.rows[r];
    if (r == 0) {
      row.repeatHeader = true;
      row.allowBreakAcrossPages = false;
    }
    for (auto& cell : row.cells) {
      for (Block& b : cell.blocks) {
        offerRunDefaults(b, textDefaults(theme.secondary, theme.bodyFont, "9.5pt"));
        b.attrs.edit().lineHeight = "1.3";
        b.attrs.edit().spacingAfter = 3;
        if (r == 0) {
          b.attrs.edit().backgroundColor = theme.surface;
          addBoldWhereMissing(b);
        }
      }
    }
  }
}

void applyBaseStyle(Block& b, const editorialTheme& theme) {
  if (b.type == "table") {
    b.attrs.edit().styleRole = "editorial-table";
    b.attrs.edit().keepTogether = false;
    b.attrs.edit().avoidPageBreak = false;
    styleTable(b, theme);
  } else if (b.type == "heading") {
    HeadingStyle s = headingStyle(b.level);
    offerRunDefaults(b, textDefaults(s.accent ? theme.accent : theme.secondary, theme.font, s.size));
    b.attrs.edit().keepWithNext = true;
    b.attrs.edit().styleRole = "section-heading";
    b.attrs.edit().spacingBefore = s.before;
    b.attrs.edit().spacingAfter = s.after;
    b.attrs.edit().lineHeight = "1.2";
  } else if (b.type == "paragraph" || b.type == "listItem") {
    // Line height and spacing fill gaps only, and a spacingAfter of 0 counts as unset and becomes
    // 7. The role style comes last so that, for example, a callout's spacing of 10 replaces that
    // 7.
    offerRunDefaults(b, textDefaults("#1F2937", theme.bodyFont, theme.bodySize));
    if (text::IsBlank(b.attrs->lineHeight)) b.attrs.edit().lineHeight = theme.bodyLineHeight;
    if (b.attrs->spacingAfter == 0) b.attrs.edit().spacingAfter = 7;
    applyRoleStyle(b, theme);
  }
}

void applySectionRecipe(std::vector<Block>& blocks, size_t g, const domain::PlannedSection& section,
                        const editorialTheme& theme) {
  std::string recipe = safeDocumentRole(section.layoutRecipe);
  if (recipe.empty() || recipe == "prose" || recipe == "table" || recipe == "figure" || recipe == "references")
    return;
  // Only the first paragraph or list item under the heading takes the recipe. Other blocks, such
  // as tables, are passed over, and the next heading or page break ends the search so the recipe
  // never leaks into another section.
  for (size_t i = g + 1; i < blocks.size(); ++i) {
    Block& b = blocks[i];
    if (b.type == "heading" || b.type == "pageBreak") return;
    if (b.type != "paragraph" && b.type != "listItem") continue;
    // A role the block already carries wins over the recipe, and the style applied next follows
    // whichever role is there.
    if (b.attrs->styleRole.empty()) b.attrs.edit().styleRole = recipe;
    applyRoleStyle(b, theme);
    return;
  }
}

struct CoverStyle {
  const char* align;
  double titleBefore;
  const char* titleSize;
};

CoverStyle coverStyle(std::string_view themeID) {
  if (themeID == "executive-slate" || themeID == "focus-editorial" || themeID == "research-emerald")
    return {"left", 96, "32pt"};
  if (themeID == "editorial-violet") return {"left", 116, "38pt"};
  return {"center", 132, "34pt"};
}

void styleCoverBlocks(std::vector<Block>& blocks, size_t first, const editorialTheme& theme) {
  CoverStyle cs = coverStyle(theme.id);
  for (size_t i = first; i < blocks.size(); ++i) {
    Block& b = blocks[i];
    // The first block is exempt from the stop test because it is itself a heading; without that
    // the cover would end before it began.
    if (i > first && (b.type == "pageBreak" || b.type == "heading")) break;
    b.attrs.edit().textAlign = cs.align;
    b.attrs.edit().keepTogether = true;
    b.attrs.edit().styleRole = "cover";
    if (i == first && b.type == "heading") {
      b.attrs.edit().spacingBefore = cs.titleBefore;
      b.attrs.edit().spacingAfter = 22;
      offerRunDefaults(b, textDefaults(theme.accent, theme.font, cs.titleSize));
    } else {
      b.attrs.edit().spacingAfter = 8;
      offerRunDefaults(b, textDefaults(theme.muted, theme.bodyFont, "10pt"));
    }
  }
}

}  // namespace

// Ids are compared exactly. The pointer refers to the static table, so it stays valid for the rest
// of the run and callers do not own it.
const editorialTheme* findEditorialTheme(std::string_view id) {
  for (const editorialTheme& t : themeTable())
    if (t.id == id) return &t;
  return nullptr;
}

const editorialTheme& editorialThemeForPlan(const domain::DocumentPlan& plan) {
  if (const editorialTheme* t = findEditorialTheme(plan.themeId)) return *t;
  const std::string& skill = plan.skillId;
  const char* id = "academic-indigo";
  if (skill == "editorial-cover") id = "editorial-violet";
  else if (skill == "research-report") id = "research-emerald";
  else if (skill == "executive-report") id = "executive-slate";
  // Each id chosen above is a row of themeTable, which is why the result is dereferenced
  // unchecked. Renaming one of those rows means changing it here too.
  return *findEditorialTheme(id);
}

void appendTextStyleDefaults(std::vector<Mark>& marks, const std::map<std::string, std::string>& defaults) {
  for (Mark& m : marks) {
    if (m.type != "textStyle") continue;
    for (const auto& [k, v] : defaults) {
      auto it = m.attrs.find(k);
      if (it == m.attrs.end()) m.attrs.emplace(k, v);
      else if (text::IsBlank(it->second)) it->second = v;
    }
    return;
  }
  marks.push_back(Mark{"textStyle", defaults});
}

std::string normalizeSectionText(std::string_view s) {
  return text::ToLower(text::Join(text::Fields(s), " "));
}

std::string safeAssetID(std::string_view id) {
  std::string lower = text::ToLower(text::TrimSpace(id));
  std::string out;
  // Other characters are dropped, not replaced, so "Resumen Final!" becomes "resumenfinal", and
  // "Parte A" and "partea" end up the same.
  for (char c : lower)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out.push_back(c);
  return out.empty() ? "image" : out;
}

// Containment counts in both directions, so the title "Metodología" finds "1. Metodología
// aplicada". The first hit in document order wins, even when a later heading matches exactly.
int findSectionHeading(const std::vector<Block>& blocks, const domain::PlannedSection& section) {
  std::string key = normalizeSectionText(section.title);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    if (b.type != "heading") continue;
    if (!key.empty()) {
      std::string h = normalizeSectionText(blockText(b));
      if (h == key || h.find(key) != std::string::npos || key.find(h) != std::string::npos)
        return static_cast<int>(i);
    }
    // A cover can also be found by level alone, which covers a blank title or a heading worded
    // differently from the plan.
    if (section.role == "cover" && b.level == 1) return static_cast<int>(i);
  }
  return -1;
}

std::vector<Block> tidyPageBreaks(std::vector<Block> blocks) {
  std::vector<Block> out;
  out.reserve(blocks.size());
  for (Block& b : blocks) {
    // Comparing with the last kept block handles leading and doubled breaks at once: break, A,
    // break, break, B becomes A, break, B. The first break of a run is the one that survives, with
    // its id.
    if (b.type == "pageBreak" && (out.empty() || out.back().type == "pageBreak")) continue;
    out.push_back(std::move(b));
  }
  while (!out.empty() && out.back().type == "pageBreak") out.pop_back();
  return out;
}

namespace {

// Descends into table cells and child blocks, so a new page break cannot share an id with a nested
// block.
void collectBlockIDs(const std::vector<Block>& blocks, std::set<std::string>& ids) {
  for (const Block& b : blocks) {
    ids.insert(b.id);
    for (const auto& row : b.rows)
      for (const auto& cell : row.cells) collectBlockIDs(cell.blocks, ids);
    collectBlockIDs(b.blocks, ids);
  }
}

// Section ids that reduce to the same form still give distinct breaks.
std::string uniqueBlockID(const std::string& base, std::set<std::string>& taken) {
  std::string id = base;
  // Numbering starts at 2, giving base, base-2, base-3. The chosen id is recorded so the next
  // section sees it as taken.
  for (int n = 2; taken.contains(id); ++n) id = base + "-" + std::to_string(n);
  taken.insert(id);
  return id;
}

}  // namespace

std::vector<Block> applyEditorialPlan(std::vector<Block> blocks, const domain::DocumentPlan& plan,
                                      const editorialTheme& theme) {
  // This must come before the section loop, since it sets every heading's role to
  // "section-heading" and would wipe out the planned roles.
  for (Block& b : blocks) applyBaseStyle(b, theme);
  std::set<std::string> taken;
  collectBlockIDs(blocks, taken);

  std::string coverID;
  for (const domain::PlannedSection& section : plan.sections) {
    // Searched afresh for each section because breaks inserted for earlier sections shift the
    // indexes.
    int found = findSectionHeading(blocks, section);
    if (found < 0) continue;
    size_t g = static_cast<size_t>(found);
    if (section.startOnNewPage && g > 0 && blocks[g - 1].type != "pageBreak") {
      Block br;
      br.id = uniqueBlockID("ai-page-break-" + safeAssetID(section.id), taken);
      br.type = "pageBreak";
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(g), std::move(br));
      // The insertion pushed the heading one place down. References into blocks are taken only
      // after this point, as inserting may move the elements.
      ++g;
    }
    Block& h = blocks[g];
    h.attrs.edit().styleRole = section.role;
    h.attrs.edit().keepWithNext = true;
    applySectionRecipe(blocks, g, section, theme);
    // The id is kept instead of the index because a later section may still insert a break ahead
    // of the cover. With several cover sections, the last one found wins.
    if (section.role == "cover") coverID = blocks[g].id;
  }

  if (!coverID.empty()) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].id != coverID) continue;
      styleCoverBlocks(blocks, i, theme);
      break;
    }
  }
  return tidyPageBreaks(std::move(blocks));
}

}  // namespace nuvra::ai::document
