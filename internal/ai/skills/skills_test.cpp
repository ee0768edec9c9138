/*
 * Checks the skill table against rules that hold across its rows, then id normalisation, then
 * keyword routing. The id list below is written out separately from the table, so the two must be
 * kept in step when a skill is added or renamed.
 */
#include "internal/ai/skills/skills.h"

#include <set>

#include <gtest/gtest.h>

namespace nuvra::ai::skills {
namespace {

// The skills the page offers.
constexpr const char* kSkills[] = {
    "auto",           "academic-essay", "research-report", "executive-report", "editorial-cover", "presentation-deck",
    "local-assist",   "local-summary",  "local-rewrite",   "local-outline",    "local-study",     "focus-assist",
    "focus-summary",  "focus-rewrite",  "focus-analysis",  "focus-research",   "focus-draft",     "focus-study",
};

// Every skill resolves to itself with instructions and checks; its family
// follows its name; only the full-document and presentation tiers compile a
// document, and a plan is made only for one that compiles.
TEST(Skills, EverySkillResolvesToAProfileOfItsFamily) {
  for (const char* id : kSkills) {
    // Names the failing id in the output, since the loop runs the same expectations for each
    // skill.
    SCOPED_TRACE(id);
    std::string_view name(id);
    const SkillProfile& p = ResolveSkill(id);
    // An id missing from the table would come back as "auto", so comparing the ids is what proves
    // that the row exists.
    EXPECT_EQ(p.id, name);
    EXPECT_FALSE(p.name.empty());
    EXPECT_FALSE(p.instructions.empty());
    EXPECT_GE(p.qualityChecks.size(), 2u);
    EXPECT_EQ(IsFocusSkill(id), name.starts_with("focus-"));
    EXPECT_EQ(IsLocalSkill(id), name.starts_with("local-") || name.starts_with("focus-"));
    EXPECT_EQ(IsPresentationSkill(id), name == "presentation-deck");
    // Tested one way only: a full-document skill that does not compile would still pass here.
    if (p.compilesDocument) {
      EXPECT_TRUE(p.outputTier == "full-document" || p.outputTier == "presentation") << p.outputTier;
    }
    if (p.usesDocumentPlan) {
      EXPECT_TRUE(p.compilesDocument);
    }
  }
  // Instructions that lean on web evidence name the block the prompt adds.
  EXPECT_NE(ResolveSkill("research-report").instructions.find("INFORMACION DE INTERNET"), std::string::npos);
  EXPECT_NE(ResolveSkill("focus-research").instructions.find("INFORMACION DE INTERNET"), std::string::npos);
}

TEST(Skills, ResolveAndMembershipNormaliseIDs) {
  EXPECT_EQ(ResolveSkill("  Research-REPORT ").id, "research-report");
  EXPECT_EQ(ResolveSkill("").id, "auto");
  EXPECT_EQ(ResolveSkill("no-such-skill").id, "auto");
  EXPECT_TRUE(IsPresentationSkill(" Presentation-Deck "));
  EXPECT_TRUE(IsFocusSkill("FOCUS-STUDY"));
  // A focus id passes the local test too, and the leading space is removed before the comparison.
  EXPECT_TRUE(IsLocalSkill(" focus-draft"));
  EXPECT_FALSE(IsLocalSkill("auto"));
  EXPECT_FALSE(IsFocusSkill("local-study"));
  EXPECT_FALSE(IsPresentationSkill("presentation"));
}

TEST(InferSkill, RoutingTable) {
  // Where an input holds keywords of two groups, the wanted id belongs to the group listed first
  // in Routes. Other rows cover separators: hyphens, tabs and repeated spaces must all count as
  // one space between words.
  const std::pair<const char*, const char*> cases[] = {
      {"Haz una PRESENTACIÓN sobre mi ensayo", "presentation-deck"},
      {"Quiero exponer el tema mañana", "presentation-deck"},
      {"10 slides, por favor", "presentation-deck"},
      {"Diseña la portada", "editorial-cover"},
      {"Necesito una Página-de-título", "editorial-cover"},
      {"página   de\ttítulo", "editorial-cover"},
      {"Escribe un ensayo crítico", "academic-essay"},
      {"Busca papers recientes", "research-report"},
      {"Estado del arte en baterías", "research-report"},
      {"Revisión bibliográfica", "research-report"},
      {"un resumen ejecutivo para dirección", "executive-report"},
      {"Recomendaciones priorizadas", "executive-report"},
      {"Investigación para la portada", "editorial-cover"},
      {"", "auto"},
      {"corrige la ortografía", "auto"},
      {"presentação", "auto"},  // ã is not folded
  };
  // Prints the input on a mismatch, as all rows share this one line.
  for (auto [in, want] : cases) EXPECT_EQ(InferSkill(in), want) << in;
}

}  // namespace
}  // namespace nuvra::ai::skills
