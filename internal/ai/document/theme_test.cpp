/*
 * Checks the styling passes on blocks converted from short HTML, and the document profiles through
 * lookup, plan creation and merging. Expected colours, sizes and section counts are written out as
 * literals, so a change to the theme or profile tables has to be repeated here. Converted blocks
 * carry ids such as "ai-b2", numbered in document order, which lets the page-break tests show
 * exactly which blocks were kept, dropped or inserted.
 */
#include "internal/ai/document/theme.h"

#include <gtest/gtest.h>

#include "internal/ai/document/html_blocks.h"
#include "internal/ai/document/profile.h"

namespace nuvra::ai::document {
namespace {

using domain::DocumentPlan;
using domain::PlannedSection;
using workdoc::Block;

// Dereferences the conversion's result at once, so tests must pass markup that converts.
std::vector<Block> ThemeBlocks(std::string_view html) { return *nativeBlocksFromAIHTML(html); }

// Returns the first textStyle mark's attributes, or an empty map when there is none. Comparing the
// whole map also catches unexpected extra keys, while at() throws and fails the test if a key is
// missing.
std::map<std::string, std::string> Style(const workdoc::TextRun& r) {
  for (const auto& m : r.marks)
    if (m.type == "textStyle") return m.attrs;
  return {};
}

PlannedSection Section(std::string id, std::string role, std::string title, bool newPage = false,
                       std::string recipe = {}) {
  PlannedSection s;
  s.id = std::move(id);
  s.role = std::move(role);
  s.title = std::move(title);
  s.startOnNewPage = newPage;
  s.layoutRecipe = std::move(recipe);
  return s;
}

// Joins type and id of each top-level block into one string, so a single comparison checks count,
// order and identity.
std::string Types(const std::vector<Block>& blocks) {
  std::string s;
  for (const Block& b : blocks) s += (s.empty() ? "" : " ") + b.type + ":" + b.id;
  return s;
}

TEST(EditorialTheme, ThemeChoice) {
  DocumentPlan plan;
  struct Case {
    const char* themeId;
    const char* skill;
    const char* want;
  } cases[] = {{"focus-editorial", "research-report", "focus-editorial"},
               {"", "editorial-cover", "editorial-violet"},
               {"", "research-report", "research-emerald"},
               {"unknown", "executive-report", "executive-slate"},
               {"", "Research-Report", "academic-indigo"},
               {"", "focus-research", "academic-indigo"}};
  // A known theme id beats the skill, while an empty or unknown one falls through to it. Skills
  // match exactly, so "Research-Report" gets the default theme. Both fields are set on each pass
  // because the plan is shared.
  for (const auto& c : cases) {
    plan.themeId = c.themeId;
    plan.skillId = c.skill;
    EXPECT_EQ(editorialThemeForPlan(plan).id, c.want) << c.themeId << " " << c.skill;
  }
}

TEST(EditorialTheme, BaseStyles) {
  const editorialTheme& t = *findEditorialTheme("research-emerald");
  // The plan is empty, so only the base pass and the page-break tidying act on these blocks.
  auto blocks = applyEditorialPlan(
      ThemeBlocks("<h1>Uno</h1><h2>Dos</h2><h4>Cuatro</h4><h5>Cinco</h5>"
             "<p><span style=\"color:#B91C1C\">rojo</span> normal</p>"
             "<blockquote>cita</blockquote><p data-nuvra-role=\"summary\">s</p><p data-nuvra-role=\"key-stat\">k</p>"),
      DocumentPlan{}, t);
  ASSERT_EQ(blocks.size(), 8u);
  const Block& h1 = blocks[0];
  EXPECT_EQ(Style(h1.content[0]),
            (std::map<std::string, std::string>{{"color", "#047857"}, {"fontFamily", "Arial"}, {"fontSize", "30pt"}}));
  EXPECT_EQ(h1.attrs->spacingBefore, 24);
  EXPECT_EQ(h1.attrs->spacingAfter, 12);
  EXPECT_EQ(h1.attrs->lineHeight, "1.2");
  EXPECT_EQ(h1.attrs->styleRole, "section-heading");
  EXPECT_EQ(Style(blocks[1].content[0]).at("fontSize"), "20pt");
  EXPECT_EQ(Style(blocks[1].content[0]).at("color"), "#164E63");
  EXPECT_EQ(blocks[1].attrs->spacingBefore, 20);
  EXPECT_EQ(Style(blocks[2].content[0]).at("fontSize"), "12pt");
  // Level 5 has no case of its own and takes the 15pt default, while level 4 is set to 12pt.
  EXPECT_EQ(Style(blocks[3].content[0]).at("fontSize"), "15pt");
  EXPECT_EQ(blocks[3].attrs->spacingAfter, 7);

  const Block& p = blocks[4];
  // The assistant's own colour survives; font and size are filled in.
  EXPECT_EQ(Style(p.content[0]),
            (std::map<std::string, std::string>{{"color", "#B91C1C"}, {"fontFamily", "Arial"}, {"fontSize", "10.5pt"}}));
  EXPECT_EQ(Style(p.content[1]).at("color"), "#1F2937");
  // Neither value was in the markup: the line height comes from the theme, and a spacing of 0 is
  // filled with 7.
  EXPECT_EQ(p.attrs->lineHeight, "1.45");
  EXPECT_EQ(p.attrs->spacingAfter, 7);

  EXPECT_EQ(blocks[5].attrs->indent, 1);
  EXPECT_EQ(blocks[6].attrs->backgroundColor, "#ECFDF5");
  // The base pass has already put 7 after this paragraph; the summary role then replaces it with
  // 10, which shows that the role style runs last.
  EXPECT_EQ(blocks[6].attrs->spacingBefore, 10);
  EXPECT_EQ(blocks[6].attrs->spacingAfter, 10);
  EXPECT_TRUE(blocks[6].attrs->avoidPageBreak);
  EXPECT_EQ(blocks[7].attrs->textAlign, "center");
}

TEST(EditorialTheme, TableStyling) {
  const editorialTheme& t = *findEditorialTheme("academic-indigo");
  auto blocks = applyEditorialPlan(ThemeBlocks("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"),
                                   DocumentPlan{}, t);
  const Block& table = blocks[0];
  EXPECT_EQ(table.attrs->styleRole, "editorial-table");
  EXPECT_FALSE(table.attrs->keepTogether);
  EXPECT_FALSE(table.attrs->avoidPageBreak);
  EXPECT_TRUE(table.rows[0].repeatHeader);
  EXPECT_EQ(table.rows[0].allowBreakAcrossPages, false);
  // The setting is optional: the header row holds an explicit false, while body rows are left
  // without a value.
  EXPECT_FALSE(table.rows[1].allowBreakAcrossPages.has_value());
  const Block& head = table.rows[0].cells[0].blocks[0];
  EXPECT_EQ(head.attrs->backgroundColor, "#EEF2FF");
  // Bold is last because it is added after the text defaults, which had already put a textStyle
  // mark on the run.
  EXPECT_EQ(head.content[0].marks.back().type, "bold");
  EXPECT_EQ(head.attrs->lineHeight, "1.3");
  const Block& body = table.rows[1].cells[0].blocks[0];
  EXPECT_EQ(Style(body.content[0]).at("fontSize"), "9.5pt");
  // Cells use 3, not the 7 of body paragraphs, because the base pass for paragraphs does not reach
  // inside tables.
  EXPECT_EQ(body.attrs->spacingAfter, 3);
  EXPECT_TRUE(body.attrs->backgroundColor.empty());
}

TEST(EditorialTheme, SectionHeadingMatch) {
  // The headings exercise both directions of containment: the first title lies inside heading 1,
  // and heading 2 lies inside the longer second title. The upper-case title with an accented
  // letter also needs lower-casing to work beyond ASCII.
  auto blocks = ThemeBlocks("<h1>Portada</h1><h2>1. Metodología aplicada</h2><h2>Resumen ejecutivo</h2><h2></h2>");
  struct Case {
    PlannedSection s;
    int want;
  } cases[] = {
      {Section("m", "methodology", "  METODOLOGÍA "), 1},
      {Section("r", "summary", "Resumen ejecutivo del proyecto"), 2},
      {Section("c", "cover", ""), 0},
      {Section("x", "findings", ""), -1},
      {Section("y", "findings", "Hallazgos"), 3},  // a heading without text is inside every key
  };
  // A blank title compares no text, so the cover case is found by its level-1 heading and the
  // blank "findings" case gives -1.
  for (const auto& c : cases) EXPECT_EQ(findSectionHeading(blocks, c.s), c.want) << c.s.id;
}

TEST(EditorialTheme, PlannedSectionsAndPageBreaks) {
  const editorialTheme& t = *findEditorialTheme("academic-indigo");
  DocumentPlan plan;
  // Both sections that ask for a new page already follow a break, so nothing is inserted. The
  // break ahead of the first heading is then dropped as leading, and of the doubled pair ai-b4 and
  // ai-b5 the first one stays.
  plan.sections = {Section("intro", "introduction", "Introducción", true),
                   Section("Resumen Final!", "summary", "Resumen", true, "Callout"),
                   Section("refs", "references", "Referencias", false, "references")};
  auto blocks = applyEditorialPlan(
      ThemeBlocks("<div data-page-break=\"true\"></div><h1>Introducción</h1><p>a</p>"
             "<div data-page-break=\"true\"></div><div data-page-break=\"true\"></div>"
             "<h2>Resumen</h2><p data-nuvra-role=\"quote\">q</p><h2>Referencias</h2><p>r</p>"
             "<div data-page-break=\"true\"></div>"),
      plan, t);
  // Leading, doubled and trailing breaks go; a section already after a break gets none.
  EXPECT_EQ(Types(blocks),
            "heading:ai-b2 paragraph:ai-b3 pageBreak:ai-b4 heading:ai-b6 paragraph:ai-b7 heading:ai-b8 paragraph:ai-b9");
  EXPECT_EQ(blocks[0].attrs->styleRole, "introduction");
  EXPECT_EQ(blocks[3].attrs->styleRole, "summary");
  // The recipe gives a role only where none is set; the role style still applies.
  EXPECT_EQ(blocks[4].attrs->styleRole, "quote");
  // The "references" recipe is one of those that give no role to the text below the heading.
  EXPECT_TRUE(blocks[6].attrs->styleRole.empty());

  // Now a paragraph stands before the heading, so a break is inserted with an id made from the
  // section id: "Resumen Final!" gives "resumenfinal".
  plan.sections = {Section("Resumen Final!", "summary", "Resumen", true, "callout")};
  blocks = applyEditorialPlan(ThemeBlocks("<h1>Intro</h1><p>x</p><h2>Resumen</h2><p>a</p><p>b</p>"), plan, t);
  EXPECT_EQ(Types(blocks),
            "heading:ai-b1 paragraph:ai-b2 pageBreak:ai-page-break-resumenfinal heading:ai-b3 paragraph:ai-b4 "
            "paragraph:ai-b5");
  // Index 4 is the paragraph after the heading, which the inserted break moved from 2 to 3.
  EXPECT_EQ(blocks[4].attrs->styleRole, "callout");
  EXPECT_EQ(blocks[4].attrs->backgroundColor, "#EEF2FF");
  EXPECT_EQ(blocks[4].attrs->spacingBefore, 10);
  // The recipe stops at the first paragraph, so the second one stays without a role.
  EXPECT_TRUE(blocks[5].attrs->styleRole.empty());

  // Section ids that reduce alike, and a block already holding the suffixed id.
  plan.sections = {Section("Parte A", "body", "Uno", true), Section("partea", "body", "Dos", true),
                   Section("", "body", "Tres", true), Section(" ", "body", "Cuatro", true)};
  auto withIds = ThemeBlocks("<p>x</p><h2>Uno</h2><h2>Dos</h2><h2>Tres</h2><h2>Cuatro</h2><p>y</p>");
  // The first section takes the plain "partea" id. The second reduces to the same text and finds
  // the plain id used and "-2" held by this paragraph, so it gets "-3". The empty and blank
  // section ids both become "image", then "image-2".
  withIds[0].id = "ai-page-break-partea-2";
  blocks = applyEditorialPlan(std::move(withIds), plan, t);
  EXPECT_EQ(Types(blocks),
            "paragraph:ai-page-break-partea-2 pageBreak:ai-page-break-partea heading:ai-b2 "
            "pageBreak:ai-page-break-partea-3 heading:ai-b3 pageBreak:ai-page-break-image heading:ai-b4 "
            "pageBreak:ai-page-break-image-2 heading:ai-b5 paragraph:ai-b6");
}

TEST(EditorialTheme, CoverBlocks) {
  struct Case {
    const char* theme;
    const char* align;
    double before;
  } cases[] = {{"academic-indigo", "center", 132},
               {"editorial-violet", "left", 116},
               {"research-emerald", "left", 96},
               {"executive-slate", "left", 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    DocumentPlan plan;
    plan.sections = {Section("cover", "cover", "")};
    // The planned cover has no title, so it is found by the level-1 heading. No new page is asked
    // for, so indexes stay as written: 0 is the text before the cover, 1 to 3 the cover, and 4 the
    // next section.
    auto blocks = applyEditorialPlan(ThemeBlocks("<p>previo</p><h1>Título</h1><p>autor</p><p>fecha</p><h2>Uno</h2>"), plan,
                                     *findEditorialTheme(c.theme));
    EXPECT_NE(blocks[0].attrs->styleRole, "cover");
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(blocks[i].attrs->styleRole, "cover");
      EXPECT_EQ(blocks[i].attrs->textAlign, c.align);
      EXPECT_TRUE(blocks[i].attrs->keepTogether);
    }
    // Only the heading that opens the cover gets the theme's space before and 22 after; the lines
    // below it get 8.
    EXPECT_EQ(blocks[1].attrs->spacingBefore, c.before);
    EXPECT_EQ(blocks[1].attrs->spacingAfter, 22);
    EXPECT_EQ(blocks[2].attrs->spacingAfter, 8);
    // The next heading ends the cover and keeps the role from the base pass.
    EXPECT_EQ(blocks[4].attrs->styleRole, "section-heading");
  }
}

TEST(DocumentProfiles, ResolveCopiesAndFillsDefaults) {
  auto p = resolveDocumentProfile("research-report", "Informe de agua");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sections.size(), 9u);
  // The cover takes the title passed in by the caller.
  EXPECT_EQ(p->sections[0].title, "Informe de agua");
  const PlannedSection& summary = p->sections[1];
  EXPECT_EQ(summary.intent, "Condensar los hallazgos, su relevancia y la decisión o conclusión principal.");
  EXPECT_EQ(summary.layoutRecipe, "callout");
  EXPECT_EQ(summary.density, "concise");
  EXPECT_TRUE(summary.startOnNewPage);
  // Changing a copy never reaches the table.
  p->sections[1].title = "otro";
  // A second lookup still gives the table's title, so the edit above reached only the caller's
  // copy.
  EXPECT_EQ(resolveDocumentProfile("research-report", "x")->sections[1].title, "Resumen");
  // Profile ids are neither case-folded nor trimmed, unlike the section roles in the next test.
  EXPECT_FALSE(resolveDocumentProfile("Research-Report", "x"));
  EXPECT_FALSE(resolveDocumentProfile(" research-report", "x"));
  EXPECT_EQ(resolveDocumentProfile("focus-research", "x")->sections.size(), 8u);
  EXPECT_FALSE(resolveDocumentProfile("editorial-cover", "x")->includeTOC);
}

TEST(DocumentProfiles, RoleDefaults) {
  struct Case {
    const char* role;
    const char* layout;
    const char* density;
    const char* keyMessage;
  } cases[] = {{" Summary ", "callout", "concise", "Qué debe saber, decidir o recordar el lector."},
               {"findings", "key-stat", "detailed", "Qué demuestra la evidencia disponible."},
               {"next-steps", "recommendation", "concise", "Qué acción conviene realizar a continuación."},
               {"toc", "toc", "concise", "La idea que el lector debe conservar al terminar la sección."},
               {"otra", "prose", "balanced", "La idea que el lector debe conservar al terminar la sección."}};
  // The padded, capitalised " Summary " shows that roles are trimmed and lower-cased first. "toc"
  // has its own layout but shares the general key message, and an unknown role gets "prose" and
  // "balanced".
  for (const auto& c : cases) {
    EXPECT_EQ(defaultSectionLayout(c.role), c.layout) << c.role;
    EXPECT_EQ(defaultSectionDensity(c.role), c.density) << c.role;
    EXPECT_EQ(defaultSectionKeyMessage(c.role), c.keyMessage) << c.role;
  }
  EXPECT_EQ(defaultSectionIntent("analysis"), defaultSectionIntent("body"));
  EXPECT_EQ(defaultSectionIntent("x"), "Cumplir una función editorial distinta dentro de la narrativa del documento.");
}

TEST(DocumentProfiles, PlanFromProfile) {
  FakeClock clock;
  // The second result has an empty second field and yields no source, which is why only one is
  // expected below. The fake clock keeps the plan from depending on the real time.
  auto plan = newDocumentPlanFromProfile("focus-draft", "Mi texto", {{"A", "https://a"}, {"B", ""}}, clock);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->schemaVersion.value, 2);
  EXPECT_EQ(plan->themeId, "focus-editorial");
  EXPECT_EQ(plan->brief->documentType, "editorial-document");
  EXPECT_EQ(plan->brief->outputFormat, "nuvradoc");
  EXPECT_EQ(plan->brief->locale, "es-MX");
  EXPECT_EQ(plan->metadata.at("title"), "Mi texto");
  ASSERT_EQ(plan->sources.size(), 1u);
  EXPECT_EQ(plan->sources[0].id, "source-1");
  EXPECT_TRUE(plan->sources[0].verified);
  // A skill without a profile gives no plan at all, not an empty one.
  EXPECT_FALSE(newDocumentPlanFromProfile("auto", "x", {}, clock));
}

TEST(DocumentProfiles, ApplyMergesIntoModelPlan) {
  DocumentPlan plan;
  plan.skillId = "executive-report";
  // The role differs in case from the profile's and the title is blank, so this checks that roles
  // match regardless of case and that blanks are filled without replacing the section's own id.
  PlannedSection own = Section("mi-resumen", "SUMMARY", "");
  plan.sections = {own};
  auto profile = applyDocumentProfile(&plan, "T");
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->includeTOC);
  EXPECT_EQ(plan.themeId, "executive-slate");
  // The plan's own section stays first and is merged with the profile's summary, not doubled. The
  // six remaining profile sections follow in profile order, so even the cover comes after it: 1 +
  // 6 = 7.
  ASSERT_EQ(plan.sections.size(), 7u);
  EXPECT_EQ(plan.sections[0].id, "mi-resumen");
  // The section was built with this off, so the value comes from the profile.
  EXPECT_TRUE(plan.sections[0].startOnNewPage);
  EXPECT_TRUE(plan.sections[0].keepHeadingWithNext);
  EXPECT_EQ(plan.sections[0].title, "Resumen ejecutivo");
  std::vector<std::string> ids;
  for (size_t i = 1; i < plan.sections.size(); ++i) ids.push_back(plan.sections[i].id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cover", "context", "findings", "recommendations", "next-steps", "appendix"}));
  EXPECT_EQ(plan.sections[1].title, "T");

  DocumentPlan themed;
  themed.skillId = "academic-essay";
  themed.themeId = "focus-editorial";
  themed.brief.emplace();
  // Targets of 2 and 3 pages turn the table of contents off and 4 keeps it. A target of 0 does not
  // count as short. The plan is reused across passes, and the later true results show that
  // switching it off affects only that returned copy.
  for (auto [target, toc] : {std::pair{2, false}, {3, false}, {4, true}, {0, true}}) {
    themed.brief->pageTarget = target;
    EXPECT_EQ(applyDocumentProfile(&themed, "x")->includeTOC, toc) << target;
  }
  // A theme already set in the plan survives all four merges, whereas the first plan had none and
  // took the profile's.
  EXPECT_EQ(themed.themeId, "focus-editorial");
  EXPECT_FALSE(applyDocumentProfile(nullptr, "x"));
}

}  // namespace
}  // namespace nuvra::ai::document
