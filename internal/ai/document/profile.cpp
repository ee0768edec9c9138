/*
 * Holds the built-in document profiles by skill id and turns them into plans.
 * resolveDocumentProfile copies a table entry, puts the document title on the cover and fills
 * blank section fields from defaults chosen by role. From that copy newDocumentPlanFromProfile
 * starts a new plan, while applyDocumentProfile completes an existing one without overriding the
 * choices already in it. The table is shared and constant, so changes are made on copies. An
 * unknown skill id gives nullopt throughout.
 */
#include "internal/ai/document/profile.h"

#include <algorithm>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::document {

using domain::PlannedSection;

namespace {

// Intent, key message, layout and density are not set here; resolveDocumentProfile fills them by
// role. Every built-in section keeps its heading with the text that follows.
PlannedSection section(const char* id, const char* role, const char* title, bool newPage = false) {
  PlannedSection s;
  s.id = id;
  s.role = role;
  s.title = title;
  s.startOnNewPage = newPage;
  s.keepHeadingWithNext = true;
  return s;
}

// Shared by the academic-essay and focus-draft profiles, so a change here alters both. The cover
// title is blank because it is replaced by the document title on each lookup.
std::vector<PlannedSection> essaySections() {
  return {section("cover", "cover", ""), section("introduction", "introduction", "Introducción", true),
          section("development", "body", "Desarrollo"), section("conclusion", "conclusion", "Conclusión"),
          section("references", "references", "Referencias", true)};
}

// Ids and roles can differ: "conclusions" has the role "conclusion" and "sources" the role
// "references". Defaults go by role, so a new section needs a role the default functions know, or
// it gets their general texts.
std::vector<PlannedSection> researchSections(bool methodology) {
  std::vector<PlannedSection> s = {section("cover", "cover", ""), section("summary", "summary", "Resumen", true),
                                   section("context", "context", "Contexto")};
  // Added at this point so that it stands between context and findings. Without it the list has
  // eight sections instead of nine.
  if (methodology) s.push_back(section("methodology", "methodology", "Metodología"));
  // Elements of a braced list are const, so auto& binds to const sections and push_back copies
  // them.
  for (auto& x : {section("findings", "findings", "Hallazgos"), section("analysis", "analysis", "Análisis"),
                  section("limitations", "limitations", "Limitaciones"),
                  section("conclusions", "conclusion", "Conclusiones"),
                  section("sources", "references", "Fuentes verificadas", true)})
    s.push_back(x);
  return s;
}

// Built once, on the first call, and shared from then on. Skill ids should stay unique, because
// the lookup stops at the first match.
const std::vector<documentProfile>& profileTable() {
  static const std::vector<documentProfile> kProfiles = {
      {"academic-essay", "academic-indigo", true, 3, essaySections()},
      {"research-report", "research-emerald", true, 3, researchSections(true)},
      {"executive-report", "executive-slate", true, 3,
       {section("cover", "cover", ""), section("executive-summary", "summary", "Resumen ejecutivo", true),
        section("context", "context", "Contexto"), section("findings", "findings", "Hallazgos"),
        section("recommendations", "recommendations", "Recomendaciones"),
        section("next-steps", "next-steps", "Próximos pasos"), section("appendix", "appendix", "Anexos", true)}},
      {"editorial-cover", "editorial-violet", false, 0, {section("cover", "cover", "")}},
      {"focus-draft", "focus-editorial", true, 3, essaySections()},
      {"focus-research", "research-emerald", true, 3, researchSections(false)},
  };
  return kProfiles;
}

// Lets roles from a plan match despite case or outer spaces: " TOC " becomes "toc". The functions
// below compare with lower-case names only.
std::string roleKey(std::string_view role) { return text::ToLower(text::TrimSpace(role)); }

// The match is exact. focus-research shares the type of research-report, while focus-draft and any
// unlisted skill get "editorial-document".
std::string documentTypeForSkill(std::string_view skill) {
  if (skill == "academic-essay") return "academic-essay";
  if (skill == "research-report" || skill == "focus-research") return "research-report";
  if (skill == "executive-report") return "executive-report";
  if (skill == "editorial-cover") return "editorial-cover";
  return "editorial-document";
}

}  // namespace

// Never returns an empty text: a role not listed gets the general sentence at the end, so a
// section always has an intent once the defaults are filled in.
std::string defaultSectionIntent(std::string_view role) {
  std::string r = roleKey(role);
  if (r == "toc") return "Permitir que el lector entienda y recorra la estructura del documento.";
  if (r == "cover") return "Presentar tema, contexto y autoría con una jerarquía editorial inmediata.";
  if (r == "introduction") return "Definir el problema, el propósito, el alcance y la idea central.";
  if (r == "context") return "Explicar antecedentes, alcance y condiciones que enmarcan el análisis.";
  if (r == "methodology") return "Describir el enfoque, los criterios y la procedencia de la evidencia.";
  if (r == "findings") return "Presentar evidencia y resultados verificables en orden de importancia.";
  if (r == "body" || r == "analysis") return "Desarrollar las relaciones, argumentos e implicaciones centrales.";
  if (r == "summary") return "Condensar los hallazgos, su relevancia y la decisión o conclusión principal.";
  if (r == "limitations") return "Declarar vacíos, incertidumbre y límites de la evidencia.";
  if (r == "conclusion") return "Cerrar el razonamiento y responder de forma directa al propósito inicial.";
  if (r == "recommendations") return "Convertir los hallazgos en acciones concretas y priorizadas.";
  if (r == "next-steps") return "Definir responsables, secuencia y condiciones de seguimiento.";
  if (r == "appendix") return "Conservar detalle de apoyo sin interrumpir la narrativa principal.";
  if (r == "references") return "Dar trazabilidad a las fuentes citadas o verificadas.";
  return "Cumplir una función editorial distinta dentro de la narrativa del documento.";
}

// Covers fewer roles than the intents do. Introduction, context, methodology, body, analysis,
// appendix and toc all take the general sentence.
std::string defaultSectionKeyMessage(std::string_view role) {
  std::string r = roleKey(role);
  if (r == "cover") return "Qué documento es y para quién fue preparado.";
  if (r == "summary") return "Qué debe saber, decidir o recordar el lector.";
  if (r == "findings") return "Qué demuestra la evidencia disponible.";
  if (r == "conclusion") return "Cuál es la respuesta final del documento.";
  if (r == "next-steps" || r == "recommendations") return "Qué acción conviene realizar a continuación.";
  if (r == "references") return "De dónde provienen los hechos y las atribuciones.";
  if (r == "limitations") return "Qué no puede concluirse con seguridad.";
  return "La idea que el lector debe conservar al terminar la sección.";
}

// Roles without a special layout, such as introduction, body or appendix, become "prose".
std::string defaultSectionLayout(std::string_view role) {
  std::string r = roleKey(role);
  if (r == "toc") return "toc";
  if (r == "cover") return "cover";
  if (r == "summary") return "callout";
  if (r == "findings") return "key-stat";
  if (r == "next-steps" || r == "recommendations") return "recommendation";
  if (r == "references") return "references";
  return "prose";
}

// Roles in neither group, such as introduction, context, conclusion and references, are
// "balanced".
std::string defaultSectionDensity(std::string_view role) {
  std::string r = roleKey(role);
  if (r == "toc" || r == "cover" || r == "summary" || r == "next-steps" || r == "recommendations") return "concise";
  if (r == "body" || r == "analysis" || r == "findings" || r == "methodology") return "detailed";
  return "balanced";
}

std::optional<documentProfile> resolveDocumentProfile(std::string_view skillId, std::string_view title) {
  for (const documentProfile& p : profileTable()) {
    // Compared exactly as given: an id with other case or extra spaces finds no profile.
    if (p.skillId != skillId) continue;
    documentProfile copy = p;  // deep: sections and their lists are values
    for (PlannedSection& s : copy.sections) {
      // Only the cover takes the document title; the other sections keep the titles from the
      // table. An empty title leaves the cover untitled.
      if (s.role == "cover") s.title = std::string(title);
      // Defaults fill blanks only, so a profile that sets its own intent, message, layout or
      // density in the table keeps it.
      if (s.intent.empty()) s.intent = defaultSectionIntent(s.role);
      if (s.keyMessage.empty()) s.keyMessage = defaultSectionKeyMessage(s.role);
      if (s.layoutRecipe.empty()) s.layoutRecipe = defaultSectionLayout(s.role);
      if (s.density.empty()) s.density = defaultSectionDensity(s.role);
    }
    return copy;
  }
  return std::nullopt;
}

// Apart from the document type, the brief is the same for every skill: Spanish, es-MX, balanced
// density. The title is stored twice, on the cover section and in the metadata.
std::optional<domain::DocumentPlan> newDocumentPlanFromProfile(std::string_view skillId, std::string_view title,
                                                               const std::vector<WebResult>& results,
                                                               const Clock& clock) {
  std::optional<documentProfile> profile = resolveDocumentProfile(skillId, title);
  if (!profile) return std::nullopt;
  domain::DocumentPlan plan;
  plan.schemaVersion = 2;
  plan.skillId = std::string(skillId);
  plan.themeId = profile->themeId;
  domain::DocumentBrief brief;
  brief.documentType = documentTypeForSkill(skillId);
  brief.purpose = "Entregar un documento completo, claro y listo para usar.";
  brief.language = "es";
  brief.locale = "es-MX";
  brief.density = "balanced";
  brief.outputFormat = "nuvradoc";
  plan.brief = std::move(brief);
  // Moving is fine because the profile is a local copy that ends with this function. Its sections
  // must not be read after this line.
  plan.sections = std::move(profile->sections);
  plan.metadata["title"] = std::string(title);
  mergeVerifiedPlanSources(&plan, results, clock);
  return plan;
}

// Changes the plan in place and returns the profile as adjusted for it. With a null plan or an
// unknown skill it returns nullopt and changes nothing.
std::optional<documentProfile> applyDocumentProfile(domain::DocumentPlan* plan, std::string_view title) {
  if (plan == nullptr) return std::nullopt;
  std::optional<documentProfile> profile = resolveDocumentProfile(plan->skillId, title);
  if (!profile) return std::nullopt;
  // A target of 1 to 3 pages drops the table of contents from the profile. A missing brief, a
  // target of 0 or one of 4 leaves it as it is. Toc sections already in the plan are not removed.
  if (plan->brief && plan->brief->pageTarget >= 1 && plan->brief->pageTarget <= 3) {
    profile->includeTOC = false;
    std::erase_if(profile->sections, [](const PlannedSection& s) { return s.role == "toc"; });
  }
  if (plan->themeId.empty()) plan->themeId = profile->themeId;
  for (const PlannedSection& ps : profile->sections) {
    // Either the exact id or the role in any case is enough, and the first hit is used. A plan
    // section "intro" with role "Introduction" therefore matches the profile's introduction and is
    // not added twice. The search also sees sections appended in earlier rounds, so two profile
    // sections with the same role would end up as one.
    auto it = std::find_if(plan->sections.begin(), plan->sections.end(), [&](const PlannedSection& s) {
      return s.id == ps.id || text::EqualFold(s.role, ps.role);
    });
    if (it == plan->sections.end()) {
      // Appended after the plan's own sections, whatever its place in the profile. The push may
      // reallocate the vector and invalidate the iterator, hence the continue.
      plan->sections.push_back(ps);
      continue;
    }
    // The profile can switch these flags on but never off.
    it->startOnNewPage = it->startOnNewPage || ps.startOnNewPage;
    it->keepHeadingWithNext = it->keepHeadingWithNext || ps.keepHeadingWithNext;
    // A title already in the plan stays, so a plan's own cover title wins over the title argument.
    if (it->title.empty()) it->title = ps.title;
  }
  return profile;
}

}  // namespace nuvra::ai::document
