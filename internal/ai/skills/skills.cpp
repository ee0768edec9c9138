/*
 * Maps skill ids to fixed profiles, and free request text to a skill id. The two paths meet only
 * in the id: the router compares folded text with keyword lists and returns an id, and the lookup
 * turns an id into its profile, or into "auto" when the id is unknown. Both read tables that are
 * built on first use and then left unchanged, so reading needs no lock. A new skill needs a row in
 * the table and, by its family, an entry in the membership tests or the routes.
 */
#include "internal/ai/skills/skills.h"

#include <map>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::skills {

namespace {

// Rows give id, name, instructions, tier, checks and then two flags, usesDocumentPlan before
// compilesDocument. The flags stand unnamed in the last two places, so swapping them still
// compiles: false, true on focus-draft means a document compiled without a plan. In these rows
// compilesDocument is true exactly where the tier is full-document or presentation, and a plan is
// never asked for without it.
std::map<std::string, SkillProfile, std::less<>> BuildTable() {
  std::map<std::string, SkillProfile, std::less<>> table;
  // The key is passed as a reference to p.id, and the pair builds its key before its value, so the
  // id is copied before p is moved from. emplace keeps the first entry on a duplicate id, so a
  // repeated row would be dropped silently.
  auto add = [&](SkillProfile p) { table.emplace(p.id, std::move(p)); };

  // ResolveSkill falls back to this row and dereferences it without a check, so it must stay under
  // exactly this id.
  add({"auto", "Automatico",
       "Deduce el tipo de trabajo a partir de la solicitud. Si pide un ensayo, una investigacion, un informe o una "
       "portada, aplica internamente las reglas editoriales correspondientes. Antes de escribir identifica el "
       "proposito, la audiencia, la extension y el formato; si no son explicitos, adopta supuestos conservadores y "
       "coherentes.",
       kTierStructuredSection,
       {"La respuesta resuelve exactamente el tipo de trabajo solicitado.",
        "No agrega secciones ceremoniales que el encargo no necesita.",
        "Conserva hechos, formato y restricciones del documento activo."},
       false, false});
  add({"academic-essay", "Ensayo academico",
       "Trabaja como escritor academico. Formula una tesis clara, desarrolla argumentos conectados, incluye "
       "contraargumentos cuando aporten valor y cierra con una conclusion que responda a la tesis. Organiza el texto "
       "en introduccion, desarrollo por secciones y referencias cuando existan fuentes verificadas. Nunca inventes "
       "autores, citas, paginas ni datos bibliograficos. Ajusta la profundidad, el vocabulario y el aparato critico a "
       "la audiencia y a la tarea.",
       kTierFullDocument,
       {"La introducción formula una tesis específica y la conclusión la responde.",
        "Cada sección desarrolla una función argumentativa distinta y enlaza con la siguiente.",
        "Los contraargumentos se presentan de forma justa y se responden con evidencia.",
        "Ninguna cita o referencia se inventa; toda afirmación externa conserva trazabilidad."},
       true, true});
  // INFORMACION DE INTERNET names the block of web evidence sent with the request. The wording has
  // to agree here, in focus-research and in the prompt, or the model is pointed at a heading it
  // never sees.
  add({"research-report", "Investigacion documentada",
       "Trabaja como investigador. Separa contexto, preguntas, hallazgos, analisis, limitaciones y conclusiones. "
       "Toda afirmacion temporal, estadistica o atribuida debe apoyarse en la INFORMACION DE INTERNET entregada con "
       "la solicitud. Incluye referencias verificables y distingue evidencia, interpretacion y recomendacion. Explica "
       "los desacuerdos entre fuentes y nunca conviertas la ausencia de evidencia en una conclusion.",
       kTierFullDocument,
       {"La pregunta, el método y el alcance son explícitos.",
        "Cada hallazgo factual está vinculado con una fuente identificable.",
        "Evidencia, interpretación, limitaciones y recomendaciones aparecen separadas.",
        "Las conclusiones no exceden lo demostrado por las fuentes."},
       true, true});
  add({"executive-report", "Informe ejecutivo",
       "Trabaja como analista ejecutivo. Abre con un resumen de decisiones, ordena los hallazgos por impacto, usa "
       "tablas cuando faciliten la comparacion y cierra con recomendaciones priorizadas, responsables o proximos "
       "pasos. Usa un tono directo, profesional y facil de escanear. Separa hechos, riesgos, decisiones y acciones.",
       kTierFullDocument,
       {"El resumen permite comprender la decisión sin leer el informe completo.",
        "Hallazgos y recomendaciones están priorizados por impacto y urgencia.",
        "Las acciones indican responsable, horizonte o condición de éxito cuando los datos lo permiten.",
        "Las tablas se usan para comparar, no para repetir párrafos."},
       true, true});
  add({"editorial-cover", "Portada editorial",
       "Trabaja como director editorial. Presenta titulo, subtitulo, autoria, institucion y fecha con una jerarquia "
       "clara. Usa una paleta sobria de uno o dos colores y ningun adorno que compita con el titulo. Nunca inventes "
       "datos de autoria; donde falte informacion deja marcadores descriptivos. Elige una composicion reconocible "
       "(tipografica, asimetrica o con imagen) que corresponda al tema y no una portada generica.",
       kTierFullDocument,
       {"El título domina y se entiende en una mirada.",
        "Subtítulo, autoría, institución y fecha tienen jerarquías distintas.",
        "No hay datos inventados ni adornos sin función.",
        "La portada utiliza como máximo dos familias y dos colores de acento."},
       true, true});
  // The one row with the presentation tier. IsPresentationSkill tests for this id rather than for
  // the tier, so a second deck skill would need a change there too.
  add({"presentation-deck", "Presentacion",
       "Trabaja como arquitecto narrativo y director de arte de la presentacion, no como redactor. Una slide no es una "
       "pagina: tiene una sola funcion narrativa, una afirmacion principal y una silueta visual elegida por su "
       "significado. Escribe titulos de conclusion que el presentador diria en voz alta, no etiquetas genericas. "
       "Convierte el contenido en la forma que mejor lo transmite: figura, grafica, tabla, imagen, carrusel, aviso, "
       "texto animado, cita o composicion editorial. Varia los layouts adyacentes, evita tableros de tarjetas y "
       "mantiene una jerarquia visual coherente. Nunca inventes datos, citas ni imagenes; si falta un visual con "
       "significado, deja un espacio de imagen con un encuadre concreto. Acorta el contenido antes de aplanar la "
       "jerarquia, para que cada slide se entienda en segundos.",
       kTierPresentation,
       {"Cada slide cumple una función narrativa y expresa una sola conclusión principal.",
        "Los layouts adyacentes no repiten innecesariamente la misma silueta.",
        "El copy visible cabe, tiene jerarquía y se entiende en segundos.",
        "Datos, citas e imágenes conservan trazabilidad."},
       true, true});
  // The five local-* rows start here. They neither plan nor compile, and their tiers stop at a
  // patch or a section.
  add({"local-assist", "Ayuda rapida",
       "Resuelve una sola tarea breve. Se directo, conserva los datos del usuario y no agregues informacion que no "
       "fue solicitada.",
       kTierInlinePatch,
       {"Modifica únicamente lo solicitado.", "Conserva nombres, cifras, enlaces y restricciones."},
       false, false});
  add({"local-summary", "Resumen claro",
       "Reduce el contenido a sus ideas esenciales. Conserva nombres, cifras y conclusiones; elimina repeticiones. "
       "Usa de 3 a 7 puntos si ayuda a leerlo.",
       kTierStructuredSection,
       {"Incluye la idea central, los datos decisivos y la conclusión.",
        "No presenta inferencias nuevas como si fueran parte del original."},
       false, false});
  add({"local-rewrite", "Mejora de texto",
       "Reescribe solo el fragmento necesario. Mejora claridad, gramatica y fluidez sin cambiar el significado, el "
       "tono ni los datos.",
       kTierInlinePatch,
       {"Conserva todas las cifras, nombres propios, enlaces y atribuciones.",
        "Corrige sintaxis y cohesión sin inflar el texto."},
       false, false});
  add({"local-outline", "Organizacion",
       "Ordena la informacion en un titulo breve, secciones claras y listas cortas. No desarrolles un documento largo "
       "ni inventes contenido para llenar apartados.",
       kTierStructuredSection,
       {"La jerarquía no salta niveles y cada sección tiene una función distinta.",
        "No duplica la misma idea bajo títulos diferentes."},
       false, false});
  add({"local-study", "Modo estudio",
       "Explica el tema con lenguaje sencillo, un ejemplo y entre 3 y 5 preguntas de repaso. Divide conceptos "
       "complejos en pasos breves.",
       kTierStructuredSection,
       {"La explicación progresa de fundamentos a aplicación.",
        "Cada pregunta puede responderse con el material generado."},
       false, false});
  // The focus-* rows start here. Unlike the local-* ones, two of them, focus-research and
  // focus-draft, reach the full-document tier.
  add({"focus-assist", "Asistencia Focus",
       "Resuelve la tarea con precisión y desarrolla solo lo necesario. Conserva hechos, cifras y restricciones del "
       "usuario.",
       kTierInlinePatch,
       {"Resuelve la instrucción concreta sin desviarse.", "Conserva hechos, cifras, enlaces y restricciones."},
       false, false});
  add({"focus-summary", "Resumen profundo",
       "Sintetiza tesis, argumentos, datos y conclusiones. Distingue ideas principales de detalles y conserva "
       "cualquier matiz importante.",
       kTierStructuredSection,
       {"Cubre tesis, argumentos, evidencia y conclusión.", "Diferencia ideas principales, matices y limitaciones."},
       false, false});
  add({"focus-rewrite", "Redaccion mejorada",
       "Reestructura el texto para mejorar claridad, cohesión y tono. Conserva significado y datos; entrega una "
       "versión lista para usar.",
       kTierInlinePatch,
       {"Conserva cifras, nombres, citas, enlaces e intención.",
        "Mejora transiciones y elimina redundancias sin añadir hechos."},
       false, false});
  add({"focus-analysis", "Analisis",
       "Examina relaciones, diferencias, causas y consecuencias. Separa observaciones de conclusiones y señala "
       "límites cuando falte información.",
       kTierStructuredSection,
       {"Explicita criterio, supuestos y límites.", "Separa observaciones, interpretación y conclusión.",
        "Usa tabla o lista comparativa cuando mejora la lectura."},
       false, false});
  add({"focus-research", "Investigacion guiada",
       "Define la pregunta y sintetiza la evidencia de fuentes verificadas. Para datos actuales usa la INFORMACION DE "
       "INTERNET. Nunca inventes fechas, cifras ni atribuciones. Si hay fuentes, cita los enlaces y separa los hechos "
       "de las inferencias; si no las hay, indica brevemente esa limitacion.",
       kTierFullDocument,
       {"La pregunta y el alcance son explícitos.", "Los hechos están enlazados con fuentes verificadas.",
        "Separa evidencia, inferencias, limitaciones y conclusión."},
       false, true});
  add({"focus-draft", "Documento",
       "Si la tarea es puntual, haz solo lo solicitado. Si el usuario pide un documento completo, escribelo como lo "
       "haria un editor: portada, introduccion, de 3 a 5 secciones concisas, conclusion y referencias cuando "
       "correspondan. Conserva los datos del usuario y nunca inventes cifras, autores ni fuentes. Terminar el "
       "documento completo es mas importante que alargar cada seccion.",
       kTierFullDocument,
       {"El documento tiene apertura, desarrollo y cierre completos.",
        "Cada sección aporta una idea distinta y enlaza con la siguiente.",
        "No deja títulos vacíos ni termina a mitad de una sección."},
       false, true});
  add({"focus-study", "Estudio avanzado",
       "Explica conceptos y sus relaciones con ejemplos claros. Termina con una síntesis y entre 4 y 6 preguntas de "
       "repaso con respuesta breve.",
       kTierStructuredSection,
       {"La progresión va de concepto a relación, ejemplo y aplicación.",
        "Las preguntas cubren comprensión y aplicación, y sus respuestas son verificables."},
       false, false});
  return table;
}

const std::map<std::string, SkillProfile, std::less<>>& Table() {
  // A function-local static is initialised once, even when several threads arrive together. The
  // map is allocated and never deleted, so no destructor runs at exit and a profile reference held
  // by a late-running thread or static object stays valid.
  static const auto* table = new std::map<std::string, SkillProfile, std::less<>>(BuildTable());
  return *table;
}

// Applied to each id before it is compared, so "  Research-REPORT " becomes "research-report".
// Table keys and the literals in the membership tests must therefore be lower case with no outer
// spaces.
std::string NormalizeID(std::string_view id) { return text::ToLower(text::TrimSpace(id)); }

// Lower case, common accents folded, everything but letters and digits
// turned into single spaces.
std::string NormalizeRoutingText(std::string_view input) {
  // Lowering comes first because the fold below lists only small accented letters: "PRESENTACIÓN"
  // must become "presentación" before its ó can turn into o.
  std::string lowered = text::ToLower(text::TrimSpace(input));
  std::string out;
  out.reserve(lowered.size());
  // A separator is only remembered here and written when the next letter or digit arrives. Runs
  // thus shrink to one space and trailing separators vanish: "Página-de-título" gives "pagina de
  // titulo".
  bool pendingSpace = false;
  // DecodeRune sets n to the length in bytes of the character it read, and the step uses it, so a
  // two-byte á is passed over whole.
  for (size_t i = 0, n; i < lowered.size(); i += n) {
    char32_t r = text::DecodeRune(lowered, i, &n);
    // Only the accents listed are folded. Others remain as letters, so "presentação" keeps its ç
    // and ã and does not match "presentacion".
    switch (r) {
      case U'à': case U'á': case U'â': case U'ä': r = U'a'; break;
      case U'è': case U'é': case U'ê': case U'ë': r = U'e'; break;
      case U'ì': case U'í': case U'î': case U'ï': r = U'i'; break;
      case U'ñ': r = U'n'; break;
      case U'ò': case U'ó': case U'ô': case U'ö': r = U'o'; break;
      case U'ù': case U'ú': case U'û': case U'ü': r = U'u'; break;
      default: break;
    }
    if (!text::IsLetter(r) && !text::IsDigit(r)) {
      pendingSpace = true;
      continue;
    }
    // The empty check drops separators before the first letter, such as an opening "¿".
    if (pendingSpace && !out.empty()) out.push_back(' ');
    pendingSpace = false;
    text::AppendRune(out, r);
  }
  return out;
}

struct RouteGroup {
  const char* skill;
  std::vector<std::string_view> keywords;
};

// Order decides when several groups match: "Investigación para la portada" goes to editorial-cover
// because that group stands before research-report. Keywords are searched for as written, so they
// must already have the form NormalizeRoutingText gives: lower case, no accents, single spaces. A
// keyword spelled "crítico" could never match. Each skill must also be an id in the table, or
// ResolveSkill would turn it into "auto".
const std::vector<RouteGroup>& Routes() {
  static const auto* routes = new std::vector<RouteGroup>{
      {"presentation-deck", {"presentacion", "diapositiva", "slides", "deck", "powerpoint", "expon"}},
      {"editorial-cover", {"portada", "caratula", "pagina de titulo"}},
      {"academic-essay", {"ensayo", "texto argumentativo", "tesis argumentada", "ensayo critico"}},
      {"research-report",
       {"investigacion", "estudio documentado", "revision bibliografica", "estado del arte", "paper",
        "fuentes verificadas"}},
      {"executive-report",
       {"informe ejecutivo", "reporte ejecutivo", "resumen ejecutivo", "para direccion", "para gerencia",
        "toma de decisiones", "recomendaciones priorizadas"}},
  };
  return *routes;
}

}  // namespace

const SkillProfile& ResolveSkill(std::string_view id) {
  const auto& table = Table();
  // The normalised string lives only for this lookup; the returned reference is to the map's own
  // entry.
  if (auto it = table.find(NormalizeID(id)); it != table.end()) return it->second;
  return table.find("auto")->second;
}

// The local family takes in the focus skills as well, so this is true for "focus-draft" but false
// for "auto" and "academic-essay".
bool IsLocalSkill(std::string_view id) {
  std::string key = NormalizeID(id);
  // The ids are spelled out rather than matched by prefix, so an unknown "local-foo" is false, and
  // a new local skill must be added here as well as to the table. IsFocusSkill normalises the key
  // a second time, which changes nothing.
  return key == "local-assist" || key == "local-summary" || key == "local-rewrite" || key == "local-outline" ||
         key == "local-study" || IsFocusSkill(key);
}

bool IsFocusSkill(std::string_view id) {
  std::string key = NormalizeID(id);
  return key == "focus-assist" || key == "focus-summary" || key == "focus-rewrite" || key == "focus-analysis" ||
         key == "focus-research" || key == "focus-draft" || key == "focus-study";
}

bool IsPresentationSkill(std::string_view id) { return NormalizeID(id) == "presentation-deck"; }

// Walks the groups in order and returns at the first hit, without counting or weighing matches.
// "Haz una PRESENTACIÓN sobre mi ensayo" contains keywords of two groups and gives
// presentation-deck, the earlier one.
std::string InferSkill(std::string_view input) {
  std::string normalized = NormalizeRoutingText(input);
  for (const auto& group : Routes()) {
    for (std::string_view keyword : group.keywords) {
      // The search is for a substring, not a whole word, so "expon" finds "exponer" and "paper"
      // finds "papers".
      if (normalized.find(keyword) != std::string::npos) return group.skill;
    }
  }
  // Empty input arrives here too, as no keyword is empty.
  return "auto";
}

}  // namespace nuvra::ai::skills
