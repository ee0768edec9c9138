/*
 * Runs the preflight checks on small documents parsed from HTML and compares issue codes, block
 * ids and order. The ids such as ai-b2 come from the parser, so changing the markup of a test
 * shifts the expected ids. Contrast, the editorial walk, the assets, the plan checks and the
 * status rule each have their own tests, and the exact Spanish message is checked where it quotes
 * text from the input.
 */
#include "internal/ai/document/preflight.h"

#include <gtest/gtest.h>

#include "internal/ai/document/compile.h"
#include "internal/ai/document/html_blocks.h"
#include "internal/ai/document/theme.h"

namespace nuvra::ai::document {
namespace {

using domain::PreflightIssue;
using workdoc::Block;
using workdoc::NativeDocument;

// The parse result is dereferenced without a check, so the HTML must be something the parser
// accepts.
NativeDocument PreflightDoc(std::string_view html) {
  NativeDocument d;
  d.layout.pageSize = "letter";
  d.layout.marginPreset = "normal";
  d.blocks = *nativeBlocksFromAIHTML(html);
  return d;
}

// Leaves the page out, unlike the strings of the pagination test. An issue without a block ends in
// a bare "@".
std::vector<std::string> PreflightCodes(const std::vector<PreflightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.code + "@" + i.blockId);
  return out;
}

TEST(Preflight, Contrast) {
  struct Case {
    // The first two greys lie on either side of the 4.5 minimum, and the last entry shows that the
    // "#" is optional.
    const char* color;
    double ratio;
  } cases[] = {{"#777", 4.48}, {"#767676", 4.54}, {"#94A3B8", 2.56}, {"#FFF", 1}, {"000000", 21}};
  for (const auto& c : cases) EXPECT_NEAR(contrastRatio(c.color, "#FFFFFF"), c.ratio, 0.01) << c.color;
  // Eight digits, a colour name, too few digits and letters beyond f: none may parse, and each
  // must yield the ratio that triggers no warning.
  for (const char* bad : {"#77777780", "red", "#12", "#gggggg"}) {
    double l = 0;
    EXPECT_FALSE(hexLuminance(bad, l)) << bad;
    EXPECT_EQ(contrastRatio(bad, "#FFFFFF"), 21) << bad;
  }
  // Body text and every theme colour used for text read well on white.
  EXPECT_GE(contrastRatio("#1F2937", "#FFFFFF"), 4.5);
  for (const char* id : {"academic-indigo", "research-emerald", "executive-slate", "editorial-violet", "focus-editorial"}) {
    // The theme is dereferenced directly, so an id missing from the theme table breaks the test
    // here and not in an expectation.
    const editorialTheme& t = *findEditorialTheme(id);
    for (const std::string* c : {&t.accent, &t.secondary, &t.muted}) EXPECT_GE(contrastRatio(*c, "#FFFFFF"), 4.5) << id << *c;
  }
}

TEST(Preflight, EditorialIssuesInWalkOrder) {
  NativeDocument d = PreflightDoc(
      "<h1>Resumen</h1><p><span style=\"color:#777\">gris</span> <span style=\"color:#767676\">ok</span></p>"
      "<h3>Salto</h3><h2>  resumen </h2><p>Lorem ipsum dolor</p>"
      "<table><tr><td>a</td></tr><tr><td>[completar]</td><td>b</td></tr></table>"
      "<p>" + std::string(901, 'a') + "</p><h2><span style=\"color:#777\">título gris</span></h2>");
  // Cell paragraphs get their ids before the table does: cells ai-b6 to ai-b8, table ai-b9. The
  // ragged error still precedes the placeholder in ai-b7, because a row is measured before its
  // cells are visited. The last heading is as grey as the reported run in ai-b2 and raises
  // nothing, since headings are exempt from the contrast check.
  EXPECT_EQ(PreflightCodes(editorialDocumentIssues(d)),
            (std::vector<std::string>{"low_text_contrast@ai-b2", "heading_level_jump@ai-b3", "duplicate_heading@ai-b1",
                                      "placeholder_content@ai-b5", "ragged_native_table@ai-b9",
                                      "placeholder_content@ai-b7", "paragraph_too_long@ai-b10"}));
  auto issues = editorialDocumentIssues(d);
  // The id in this issue is the first heading's, but the quoted text is the repeated one, trimmed
  // and in its own lower case.
  EXPECT_EQ(issues[2].message, "El documento repite un título de sección: resumen.");
  EXPECT_EQ(issues[4].severity, "error");

  // A first heading of level 3 is no jump; 2 then 4 is.
  EXPECT_TRUE(editorialDocumentIssues(PreflightDoc("<h3>a</h3><h4>b</h4>")).empty());
  // The level is compared with the heading before it, so the issue falls on the deeper heading,
  // ai-b2.
  EXPECT_EQ(PreflightCodes(editorialDocumentIssues(PreflightDoc("<h2>a</h2><h4>b</h4>"))), (std::vector<std::string>{"heading_level_jump@ai-b2"}));
}

TEST(Preflight, TextColours) {
  auto colours = [](std::vector<const char*> list) {
    std::string html = "<p>";
    for (const char* c : list) html += std::string("<span style=\"color:") + c + "\">x</span> ";
    return PreflightCodes(editorialDocumentIssues(PreflightDoc(html + "</p>")));
  };
  // Five values make four distinct colours, exactly the limit. The next line has five distinct
  // ones and passes it. All are dark enough on white to keep contrast warnings out of the result.
  EXPECT_TRUE(colours({"#1f2937", "#1F2937", "#111", "#222", "#333"}).empty());  // case folds into one
  EXPECT_EQ(colours({"#1f2937", "#111", "#222", "#333", "#444"}), (std::vector<std::string>{"too_many_text_colors@"}));
}

// Each row must cover as many columns as the first. In the two by two case the second row has one
// cell plus two columns carried from above, three in all. In the last case one carried column and
// two cells make three against two.
TEST(Preflight, RaggedTablesCountColumnAndRowSpans) {
  struct Case {
    const char* name;
    const char* html;
    bool ragged;
  } cases[] = {
      {"span matches three cells", "<table><tr><td colspan=\"2\">a</td><td>b</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>", false},
      {"header spans over four", "<table><tr><th colspan=\"2\">a</th><th>b</th><th>c</th></tr><tr><td>1</td><td>2</td><td>3</td><td>4</td></tr></table>", false},
      {"short row", "<table><tr><td>a</td><td>b</td></tr><tr><td>1</td></tr></table>", true},
      {"row span fills the next row", "<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>1</td></tr></table>", false},
      {"merged block of two by two", "<table><tr><td colspan=\"2\" rowspan=\"2\">a</td><td>b</td></tr><tr><td>1</td></tr>"
       "<tr><td>x</td><td>y</td><td>z</td></tr></table>", false},
      {"row span ends, next row short", "<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>1</td></tr>"
       "<tr><td>2</td></tr></table>", true},
      {"row span plus a full row", "<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>", true},
  };
  for (const auto& c : cases) {
    auto codes = PreflightCodes(editorialDocumentIssues(PreflightDoc(c.html)));
    // Only the first code is examined, and the emptiness test must come first because codes[0] on
    // an empty list is undefined.
    EXPECT_EQ(!codes.empty() && codes[0].starts_with("ragged_native_table"), c.ragged) << c.name;
  }
}

TEST(Preflight, AssetsAndOrder) {
  NativeDocument d = PreflightDoc("<h1>Solo un título</h1>");
  workdoc::Asset web{"image/png", "embedded", "AAAA", "", "https://img.example/x.png", "", "unverified"};
  workdoc::Asset licensed = web;
  licensed.license = "CC-BY";
  // One character over the size limit. Its empty licence counts as unverified, so this single
  // asset brings two issues.
  workdoc::Asset big{"image/png", "embedded", std::string(10'700'001, 'A'), "", "https://x", "", ""};
  d.assets = {{"web", web}, {"ok", licensed}, {"big", big}};
  PreflightResult r = preflightDocument(d);
  // Pagination comes first, then the assets by key, which is why "big" precedes "web" although it
  // was listed last. "ok" differs from "web" only in its licence and is absent.
  EXPECT_EQ(PreflightCodes(r.issues), (std::vector<std::string>{"heading_without_body@ai-b1", "large_embedded_asset@big",
                                                       "image_license_unverified@big", "image_license_unverified@web"}));
  EXPECT_EQ(r.status, "warning");
  EXPECT_EQ(r.estimatedPageCount, 1);
}

TEST(Preflight, PlanChecks) {
  domain::DocumentPlan plan;
  // The three sections cover three outcomes: the toc role is skipped, "Desarrollo" is found
  // although the heading reads "1. Desarrollo del tema", and the third has no heading.
  plan.sections = {{"s1", "toc", "Índice"}, {"s2", "body", "Desarrollo"}, {"s3", "findings", "Hallazgos \"clave\""}};
  plan.sources = {{"a", "Fuente A", "https://a"}, {"b", "Fuente B", "https://b"}};
  plan.sources[0].verified = true;
  // "zz" is in no source, so c1 gets an error for that id alone, while c2 cites nothing and gets a
  // warning.
  plan.claims = {{"c1", "Dato uno", {"a", "zz"}}, {"c2", "Dato dos", {}}};
  auto blocks = *nativeBlocksFromAIHTML("<h2>1. Desarrollo del tema</h2><p>x</p>");
  auto sections = plannedSectionIssues(blocks, &plan);
  EXPECT_EQ(PreflightCodes(sections), (std::vector<std::string>{"planned_section_missing@s3"}));
  // Quotes inside a title are escaped with a backslash in the message.
  EXPECT_EQ(sections[0].message, "La sección planificada \"Hallazgos \\\"clave\\\"\" no aparece como título real en el documento.");
  auto evidence = evidencePlanIssues(&plan);
  // All source issues come before any claim issue, and claims keep their order in the plan.
  EXPECT_EQ(PreflightCodes(evidence), (std::vector<std::string>{"unverified_plan_source@b", "claim_source_missing@c1",
                                                       "claim_without_source@c2"}));
  EXPECT_EQ(evidence[1].severity, "error");
  EXPECT_EQ(evidence[1].message, "La afirmación \"Dato uno\" referencia una fuente inexistente.");
  EXPECT_EQ(evidence[2].severity, "warning");
  EXPECT_TRUE(plannedSectionIssues(blocks, nullptr).empty());
  EXPECT_TRUE(evidencePlanIssues(nullptr).empty());
}

// The worst severity decides, wherever it stands in the list, and "info" leaves the document
// ready. The match is case-sensitive: "Error" is not taken for an error.
TEST(Preflight, StatusRule) {
  auto issue = [](const char* sev) { return PreflightIssue{"x", sev, "m"}; };
  EXPECT_EQ(preflightStatus({}), "ready");
  EXPECT_EQ(preflightStatus({issue("info")}), "ready");
  EXPECT_EQ(preflightStatus({issue("info"), issue("warning")}), "warning");
  EXPECT_EQ(preflightStatus({issue("warning"), issue("error")}), "error");
  EXPECT_EQ(preflightStatus({issue("Error")}), "ready");
}

}  // namespace
}  // namespace nuvra::ai::document
