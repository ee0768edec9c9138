#include "internal/ai/skills/skills.h"

#include <set>

#include <gtest/gtest.h>

namespace nuvra::ai::skills {
namespace {

struct Row {
  const char* id;
  const char* name;
  const char* tier;
  bool plan, compiles, local, focus;
};

constexpr Row kTable[] = {
    {"auto", "Automatico", "structured-section", false, false, false, false},
    {"academic-essay", "Ensayo academico", "full-document", true, true, false, false},
    {"research-report", "Investigacion documentada", "full-document", true, true, false, false},
    {"executive-report", "Informe ejecutivo", "full-document", true, true, false, false},
    {"editorial-cover", "Portada editorial", "full-document", true, true, false, false},
    {"presentation-deck", "Presentacion", "presentation", true, true, false, false},
    {"local-assist", "Ayuda rapida", "inline-patch", false, false, true, false},
    {"local-summary", "Resumen claro", "structured-section", false, false, true, false},
    {"local-rewrite", "Mejora de texto", "inline-patch", false, false, true, false},
    {"local-outline", "Organizacion", "structured-section", false, false, true, false},
    {"local-study", "Modo estudio", "structured-section", false, false, true, false},
    {"focus-assist", "Asistencia Focus", "inline-patch", false, false, true, true},
    {"focus-summary", "Resumen profundo", "structured-section", false, false, true, true},
    {"focus-rewrite", "Redaccion mejorada", "inline-patch", false, false, true, true},
    {"focus-analysis", "Analisis", "structured-section", false, false, true, true},
    {"focus-research", "Investigacion guiada", "full-document", false, true, true, true},
    {"focus-draft", "Documento", "full-document", false, true, true, true},
    {"focus-study", "Estudio avanzado", "structured-section", false, false, true, true},
};

TEST(Skills, TableRows) {
  for (const Row& r : kTable) {
    SCOPED_TRACE(r.id);
    const SkillProfile& p = ResolveSkill(r.id);
    EXPECT_EQ(p.id, r.id);
    EXPECT_EQ(p.name, r.name);
    EXPECT_EQ(p.outputTier, r.tier);
    EXPECT_EQ(p.usesDocumentPlan, r.plan);
    EXPECT_EQ(p.compilesDocument, r.compiles);
    EXPECT_EQ(IsLocalSkill(r.id), r.local);
    EXPECT_EQ(IsFocusSkill(r.id), r.focus);
    EXPECT_EQ(IsPresentationSkill(r.id), std::string_view(r.id) == "presentation-deck");
    EXPECT_FALSE(p.instructions.empty());
    EXPECT_GE(p.qualityChecks.size(), 2u);
  }
  EXPECT_EQ(ResolveSkill("local-assist").instructions,
            "Resuelve una sola tarea breve. Se directo, conserva los datos del usuario y no agregues informacion que "
            "no fue solicitada.");
  EXPECT_EQ(ResolveSkill("research-report").qualityChecks.back(),
            "Las conclusiones no exceden lo demostrado por las fuentes.");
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
  EXPECT_TRUE(IsLocalSkill(" focus-draft"));
  EXPECT_FALSE(IsLocalSkill("auto"));
  EXPECT_FALSE(IsFocusSkill("local-study"));
  EXPECT_FALSE(IsPresentationSkill("presentation"));
}

TEST(InferSkill, RoutingTable) {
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
  for (auto [in, want] : cases) EXPECT_EQ(InferSkill(in), want) << in;
}

}  // namespace
}  // namespace nuvra::ai::skills
