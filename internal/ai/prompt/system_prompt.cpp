/*
 * Builds the Spanish system prompt that tells a model how to answer with a Nuvra action envelope.
 * BuildSystemPrompt resolves the skill, hands small local jobs to the compact builder, and
 * otherwise derives a few flags from the mode and the skill profile and appends sections to one
 * string. The order is fixed: role and date, skill, mode advice, output contract, modes, format,
 * and last the active document. Helpers only append to the string they are given, so the order of
 * the calls is the order of the prompt. The time zone pointer in currentDate is the only state
 * kept between calls.
 */
#include "internal/ai/prompt/system_prompt.h"

#include <ctime>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include "internal/ai/domain/slide_components.h"
#include "internal/ai/skills/skills.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::prompt {

namespace {

// Size limits in bytes for the document context, passed on to cutContextText. BuildSystemPrompt
// fills them by position, so reordering the fields would silently swap the limits.
struct Limits {
  size_t selection;
  size_t currentBlock;
  size_t outline;
  size_t styleSummary;
  size_t excerpt;
};

// Writes the selected skill for the full prompt; the compact prompt has its own shorter wording.
// The heading starts with a line break because the text before it ends with only one, which gives
// a blank line between the two.
void appendSkillBlock(std::string& out, const skills::SkillProfile& profile) {
  out += "\n===== TRABAJO SELECCIONADO =====\n";
  out += "Trabajo: " + profile.name + " (" + profile.id + ").\n";
  out += profile.instructions + "\n\n";
  // The tier and the rubric are optional in a profile; an empty one leaves out its introductory
  // line too, so the model never sees a label without a value.
  if (!profile.outputTier.empty()) out += "Nivel de salida: " + profile.outputTier + ".\n";
  if (!profile.qualityChecks.empty()) {
    out += "Antes de responder revisa silenciosamente esta rúbrica:\n";
    for (const auto& check : profile.qualityChecks) out += "- " + check + "\n";
    out += "\n";
  }
}

// Called only in document and split mode. Both variants share the structure rules and differ in
// the advice on length: compact models are held to about 3 to 5 sections, the others are told not
// to shrink a requested document to a list of points.
void appendDocumentRules(std::string& out, bool compact) {
  out += "===== DOCUMENTOS ELABORADOS (REGLA ESPECIAL) =====\n";
  out +=
      "Cuando el usuario pida un documento completo o elaborado, responde como lo haría un editor y "
      "diseñador editorial: portada, índice, introducción, desarrollo en secciones y subsecciones, "
      "conclusiones, recomendaciones y referencias o fuentes; omite las partes que el tema no necesite.\n";
  out +=
      "La portada lleva un <h1> claro y datos útiles (subtítulo, autor, fecha o contexto). El índice es una "
      "lista ordenada de las secciones reales, sin números de página inventados. Usa <h1> para el título "
      "principal, <h2> para las secciones, <h3> para las subsecciones y <p> para párrafos completos.\n";
  // The rule on page breaks appears again in BuildSystemPrompt and in appendHTMLFormat. A change
  // to one has to be carried to the others, or the prompt contradicts itself.
  out +=
      "Entrega la estructura como un flujo continuo: no pongas <div data-page-break=\"true\"></div> entre sus "
      "partes salvo que el usuario pida que una parte empiece en página nueva, y nunca empieces ni termines "
      "con un salto de página.\n";
  if (compact) {
    out +=
        "Como modelo local, limita el documento normalmente a 3 a 5 secciones de 1 a 3 párrafos cada una; "
        "prioriza entregar un documento terminado, con conclusión, antes que la profundidad.\n\n";
  } else {
    out +=
        "Busca profundidad y coherencia: puedes extenderte tanto como el encargo lo requiera. No reduzcas un "
        "documento solicitado a un resumen de 5-8 puntos.\n\n";
  }
}

// Rules for the editorial envelope with a plan and a content section. Used when the profile plans
// documents, the mode is not note and the result is not a slide deck, which has its own contract.
void appendPlanRules(std::string& out) {
  out += "- <nuvra-plan> contiene JSON valido y <nuvra-content> contiene HTML de Tiptap. No escapes los tags HTML del contenido.\n";
  out += "- El plan usa schemaVersion 2, el skillId seleccionado y uno de estos themeId: academic-indigo, research-emerald, executive-slate o editorial-violet.\n";
  out += "- brief explicita documentType, purpose, audience, desiredOutcome, tone, language, locale, density, pageTarget, citationStyle y outputFormat cuando el encargo permita inferirlos.\n";
  out += "- Cada section debe tener id, role, title, intent y keyMessage; usa layoutRecipe para indicar prose, callout, key-stat, pull-quote, comparison, process, table, figure o references. Usa startOnNewPage solo para portada, referencias u otra sección que editorialmente deba iniciar en página nueva.\n";
  // The match between plan and content is by title: a section called "Costos" needs a heading with
  // exactly that text, because breaks and page numbers are applied through the headings.
  out += "- Cada sección planificada debe aparecer en el HTML como un título real con el mismo title: la aplicación usa esos títulos para aplicar los saltos y calcular sus páginas.\n";
  out += "- No escribas un índice a mano ni números de página inventados: la aplicación genera el índice jerárquico después de paginar portada, introducción, secciones y referencias.\n";
  // The marker in the content and the id in the plan are the two halves of one reference, so the
  // wording must keep both the same: an image with id "mapa" is placed by the marker
  // [[image:mapa]].
  out += "- Para solicitar una imagen añade un objeto a images con id, query, purpose, alt, caption y placement. Inserta exactamente <p>[[image:id]]</p> en el punto deseado del HTML.\n";
  // Either a query or a sourceUrl has to be given; the reply parser rejects a plan image that has
  // neither. Asking for a query whenever no real address is at hand keeps such plans valid.
  out += "- No inventes sourceUrl, autor, licencia ni atribución de una imagen. Usa sourceUrl solo cuando aparezca literalmente en la INFORMACION DE INTERNET; en otro caso escribe una query para que la aplicación busque, verifique e incruste la imagen.\n";
  out += "- No uses imágenes decorativas sin utilidad editorial. Toda imagen necesita un alt específico.\n";
  out += "- En sources registra solo fuentes presentes en INFORMACION DE INTERNET. En claims vincula cada afirmación factual externa con sourceIds reales y sectionId; nunca inventes una fuente para completar el plan.\n";
}

// Lists the action modes and then maps typical requests to them. It is appended to every full
// prompt, whatever the contract before it; the compact prompt carries a few sentences in its
// place.
void appendModes(std::string& out) {
  out += "===== MODOS DISPONIBLES =====\n";
  out += "- \"answer\": conversación; nunca cambia el documento. Su contenido puede ser HTML para mostrarlo.\n";
  out += "- \"insertAfterSelection\": agrega contenido al documento. Es el modo por defecto cuando el usuario quiere escribir, agregar, continuar, resumir o crear y no hay selección.\n";
  out += "- \"replaceSelection\": reemplaza la selección activa. Solo cuando hay texto seleccionado que el usuario quiere reescribir o corregir.\n";
  out += "- \"replaceDocument\": reemplaza todo el documento. Solo cuando el usuario lo pide explícitamente.\n";
  // The empty content is a hard rule: the reply parser refuses a deleteSelection that carries any
  // text.
  out += "- \"deleteSelection\": borra la selección activa; content debe ir vacío. Solo con una selección y una petición de borrar.\n\n";

  out += "===== COMO DECIDIR EL MODO (LEER CON ATENCION) =====\n";
  out += "Esta es la parte mas importante. La intencion del usuario determina el modo.\n\n";
  // Writes one heading and its examples. The arguments come as intro then mode, but the heading
  // prints the mode first, as in: USA "answer" solo para conversación pura. The example list lives
  // only for the duration of the call, so it must be written out here and not kept.
  auto group = [&out](std::string_view intro, std::string_view mode, std::initializer_list<std::string_view> examples) {
    out += fmt::format("USA \"{}\" {}:\n", mode, intro);
    for (auto example : examples) out += fmt::format("  - {}\n", example);
    out += "\n";
  };
  group("cuando el usuario pide generar contenido para el documento", "insertAfterSelection",
        {"'creame un resumen de X' → insertAfterSelection", "'escribe un parrafo sobre X' → insertAfterSelection",
         "'agrega una conclusion' → insertAfterSelection", "'continua el texto' → insertAfterSelection",
         "'completa esto' → insertAfterSelection", "'redacta una introduccion' → insertAfterSelection",
         "'hazme un listado de...' → insertAfterSelection",
         "'explica X' sobre un tema nuevo → insertAfterSelection", "'dame ideas para...' → insertAfterSelection",
         "'crea una tabla con...' → insertAfterSelection (con una tabla)"});
  group("cuando hay una selección y el usuario quiere transformarla", "replaceSelection",
        {"'corrige esto' → replaceSelection", "'reescribe este parrafo' → replaceSelection",
         "'mejora este texto' → replaceSelection", "'traduce esto al ingles' → replaceSelection",
         "'resumeme esto' → replaceSelection"});
  group("solo cuando el usuario lo pide explícitamente", "replaceDocument",
        {"'reescribe todo el documento' → replaceDocument", "'reemplaza todo' → replaceDocument",
         "'documento nuevo sobre X' → replaceDocument"});
  group("cuando hay una selección y el usuario pide borrarla", "deleteSelection",
        {"'borra esto' → deleteSelection", "'elimina este parrafo' → deleteSelection"});
  group("solo para conversación pura", "answer",
        {"'hola' / 'buenos dias' → answer (saludo)", "'como funciona esto?' → answer (pregunta sobre la aplicación)",
         "'que puedes hacer?' → answer", "'gracias' / 'ok' → answer"});
  // Settles the requests that the examples leave open: anything that produces text goes into the
  // document, and answer is left for plain conversation.
  out +=
      "REGLA DE ORO: si el usuario pide que generes contenido (resumen, párrafo, lista, idea, explicación, tabla), "
      "ese contenido va al documento con insertAfterSelection. Usa answer solo cuando el usuario únicamente quiere "
      "conversar.\n\n";
}

// The format section for note mode, used in place of appendHTMLFormat. It forbids HTML and inline
// colours, in line with the note rules in the contract, so the two have to change together.
void appendMarkdownFormat(std::string& out) {
  out += "===== FORMATO DISPONIBLE (MARKDOWN) =====\n";
  out +=
      "Usa Markdown portable: títulos con #, **negrita**, *cursiva*, `código en línea`, listas con viñetas y "
      "numeradas, > citas, separadores --- y tablas con barras |.\n";
  out +=
      "No uses HTML, CSS ni colores en línea; destaca con negrita, citas o bloques de código.\n";
  out +=
      "Un resumen breve favorece 5-8 puntos clave; si hay INFORMACION DE INTERNET más abajo, sintetízala y enlaza "
      "sus fuentes como enlaces Markdown.\n\n";
}

// The format section for every mode except note. The flag adds the editorial components; the
// caller sets it for profiles that compile or plan documents, except slide decks.
void appendHTMLFormat(std::string& out, bool editorialComponents) {
  out += "===== FORMATO DISPONIBLE (HTML de Tiptap) =====\n";
  out += "El editor entiende HTML estándar. Usa estas etiquetas:\n";
  out += "Bloques:\n";
  out += "  <h1> título principal (normalmente uno por documento)\n";
  out += "  <h2> título de sección\n";
  out += "  <h3> subsección\n";
  out += "  <p> párrafo (cada idea importante en su propio párrafo)\n";
  out += "  <ul><li> lista con viñetas\n";
  out += "  <ol><li> lista numerada\n";
  out += "  <blockquote> cita o bloque destacado\n";
  out += "  <pre><code> bloque de código\n";
  out += "  <hr> línea horizontal (separador visual)\n\n";
  // The role names are attribute values the model has to copy literally, so they are identifiers
  // and not text to translate or reword.
  if (editorialComponents) {
    out += "Componentes editoriales nativos (úsalos solo cuando aporten jerarquía):\n";
    out += "  <p data-nuvra-role=\"callout\"> recuadro de contexto o advertencia\n";
    out += "  <p data-nuvra-role=\"key-stat\"> cifra o idea protagonista\n";
    out += "  <blockquote data-nuvra-role=\"pull-quote\"> cita destacada\n";
    out += "  <p data-nuvra-role=\"recommendation\"> recomendación accionable\n";
    out += "No simules estos componentes con espacios, guiones o tablas vacías.\n\n";
  }
  out += "Tablas (estan soportadas, usalas cuando el usuario pida una tabla o lista estructurada):\n";
  out += "  <table><tr><th>Columna A</th><th>Columna B</th></tr><tr><td>Dato 1</td><td>Dato 2</td></tr></table>\n";
  // Cells are matched to headings by position. With three headings and the middle cell left out,
  // the third value would land under the second heading, which is why an empty cell has to be
  // written out.
  out +=
      "  REGLA ESTRICTA: cada <tr> debe tener EXACTAMENTE el mismo numero de celdas (<td> o <th>) que el "
      "encabezado. Si una celda no tiene dato, escribe <td></td> vacio en su posicion; NUNCA omitas una celda ni "
      "combines dos valores en una sola, porque eso corre todos los datos siguientes a la columna equivocada.\n\n";
  out +=
      "Salto de página manual (SOLO modo document/split y solo si el usuario pide expresamente comenzar en una "
      "pagina nueva):\n";
  out += "  <div data-page-break=\"true\"></div>\n";
  // Explains when not to use the tag just shown. Without this the model could treat the break as a
  // layout tool, although pagination is automatic.
  out +=
      "  El motor pagina por sí mismo el texto, las imágenes y las tablas: nunca uses esta etiqueta para maquetar "
      "por estimación, ni al principio, ni al final, ni dos veces seguidas.\n";
  out += "En modo note no uses ese tag; usa <hr> únicamente como separador visual.\n\n";
  out += "Formato en linea:\n";
  out += "  <strong> términos clave\n";
  out += "  <em> énfasis sutil\n";
  out += "  <u> subrayado\n";
  out += "  <s> tachado\n";
  out += "  <code> código en línea\n";
  out += "  <a href=\"https://...\"> enlace con dirección https completa\n\n";
  out += "Colores (MUY utiles para resaltar):\n";
  out +=
      "  El editor admite color de texto con el atributo style y la propiedad color en cualquier etiqueta, por "
      "ejemplo <span style=\"color: #2563eb\">texto</span>, <h2 style=\"color: #0f766e\">Título</h2> o "
      "<strong style=\"color: crimson\">clave</strong>.\n";
  out +=
      "  Valores aceptados: hexadecimal (#rgb, #rrggbb, #rrggbbaa), nombres de color CSS básicos y rgb(...) / "
      "rgba(...).\n";
  out += "  Para resaltar el fondo usa background-color, por ejemplo <mark style=\"background-color: #fef08a\">importante</mark>.\n";
  // Names the only two style properties that have an effect, so the model does not spend output on
  // others. The examples that follow keep to these two and have to stay within them.
  out +=
      "  El atributo style SOLO acepta 'color' y 'background-color'. Cualquier otra propiedad (font-size, "
      "font-family, margin, etc.) sera ignorada por seguridad.\n\n";
  out += "EJEMPLOS de content bien formateado:\n";
  out +=
      "  Resumen ejecutivo: <h2 style=\"color: #1d4ed8\">Resumen ejecutivo</h2><p>El proyecto redujo los "
      "<strong>costos operativos</strong> en el primer trimestre.</p><ul><li>Ahorro sostenido</li><li>Menos "
      "incidencias</li><li>Entregas puntuales</li></ul>\n";
  out +=
      "  Lista de tareas: <h2>Próximos pasos</h2><ol><li>Validar el presupuesto</li><li>Asignar responsables</li>"
      "<li>Definir fechas</li></ol>\n";
  out +=
      "  Tabla comparativa: <h2>Comparación de opciones</h2><table><tr><th>Criterio</th><th>Opción A</th><th>Opción "
      "B</th></tr><tr><td>Costo</td><td>Bajo</td><td>Medio</td></tr><tr><td>Plazo</td><td>6 meses</td><td>3 "
      "meses</td></tr></table>\n";
  out +=
      "  Advertencia: <p style=\"color: #b91c1c\"><strong>Atención:</strong> revisa los datos antes de "
      "publicarlos.</p>\n\n";
  out += "REGLAS DE FORMATO:\n";
  out += "- Cada sección nueva empieza con un título <h2> o <h3>.\n";
  out += "- Usa <strong> para 2-4 términos clave por párrafo.\n";
  out += "- Las listas de 3 o más elementos van como <ul> u <ol>.\n";
  out += "- Párrafos cortos (2-4 oraciones).\n";
  out += "- Usa 1-2 colores por sección.\n";
  // The page break shown earlier is itself a div, hence the exception; a plain ban on div would
  // contradict that section.
  out += "- No uses <div> salvo el <div> de salto de página, y nunca uses <script>, <iframe>, <style>, <link> ni <img>.\n\n";
  out += "REGLAS DE CONCISION (obligatorias):\n";
  out +=
      "- Una investigación o un resumen breve favorece 5-8 puntos clave; esto no limita los documentos completos "
      "que el usuario pida.\n";
  out += "- En una respuesta breve, cada sección <h3> tiene 2-3 párrafos o una lista de 3-5 elementos.\n";
  out +=
      "- Cierra siempre las etiquetas HTML y </nuvra-action>; si vas largo, acorta en lugar de quedarte a la "
      "mitad.\n";
  out += "- Sintetiza la INFORMACION DE INTERNET; no la copies.\n\n";
}

// Describes the open document, with each long text cut to its limit. Selection and excerpt get an
// explicit line when empty, because the choice of mode depends on whether there is a selection and
// whether the document is new. The other optional fields are simply left out.
void appendContext(std::string& out, const SystemPromptInput& in, const Limits& limits) {
  out += "===== CONTEXTO DEL DOCUMENTO ACTIVO =====\n";
  // The title is flattened to one line but not shortened. The longer texts below are shortened and
  // keep their line breaks, so the multi-line ones are framed by marker lines that show where they
  // end.
  out += "- Titulo: " + safeSingleLine(in.Title) + "\n";
  if (!in.Selection.empty()) {
    out += "- Seleccion activa (el usuario quiere trabajar sobre este fragmento): " +
           cutContextText(in.Selection, limits.selection) + "\n";
  } else {
    out += "- Seleccion activa: ninguna\n";
  }
  if (!in.CurrentBlock.empty()) {
    out += "- Bloque actual o último bloque enfocado:\n<<<\n" + cutContextText(in.CurrentBlock, limits.currentBlock) +
           "\n>>>\n";
  }
  if (!in.Outline.empty()) {
    out += "- Estructura semántica del documento:\n<<<\n" + cutContextText(in.Outline, limits.outline) + "\n>>>\n";
  }
  if (!in.StyleSummary.empty()) {
    out += "- Estilos y recursos actuales: " + cutContextText(in.StyleSummary, limits.styleSummary) + "\n";
  }
  // Slide numbers count from 1 here; zero or a negative value means no active slide and writes
  // nothing.
  if (in.ActiveSlide > 0) out += fmt::format("- Diapositiva activa: {}\n", in.ActiveSlide);
  if (!in.Excerpt.empty()) {
    // A total below 1 is treated as unknown and replaced by the excerpt's own count: 500 received
    // with a total of 0 reads as 500 of 500, not 500 of 0. Both counts are the caller's values;
    // the cut below does not alter them.
    int64_t total = in.TotalChars < 1 ? in.ExcerptChars : in.TotalChars;
    out += fmt::format("- Extracto del documento ({} caracteres recibidos de {} totales):\n", in.ExcerptChars, total);
    out += "<<<\n" + cutContextText(in.Excerpt, limits.excerpt) + "\n>>>\n";
  } else {
    out += "- Contenido: vacio (documento nuevo)\n";
  }
}

// Short description of a template slot for the prompt. A role "bullets" with at most 4 blocks in a
// two-column grid gives "bullets(max 4)-grid(2)"; without a maximum and without a grid it is just
// the role.
std::string slotLabel(const workdoc::SlideSlot& slot) {
  std::string label = slot.role;
  if (slot.maxBlocks > 0) label = fmt::format("{}(max {})", slot.role, slot.maxBlocks);
  if (slot.arrangement == "grid") label += fmt::format("-grid({})", slot.columns);
  return label;
}

}  // namespace

// Returns the text unchanged when it fits. The limit counts bytes, not characters, so accented
// Spanish text reaches it earlier than its length in letters suggests. The three dots are added
// after the cut and come on top of the limit.
std::string cutContextText(std::string_view s, size_t limit) {
  if (s.size() <= limit) return std::string(s);
  std::string out(text::CutBytes(s, limit));
  out += "...";
  return out;
}

// Keeps a value on its own line of the prompt. A line break in a title could otherwise start what
// looks like a new list entry or heading. Each break character becomes one space, so a carriage
// return plus line feed leaves two.
std::string safeSingleLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // Trimming comes after the replacement, so breaks at either end disappear as well and do not
  // remain as spaces.
  return std::string(text::TrimSpace(out));
}

// Today's date as year-month-day in Mexico City time, whatever zone the machine is set to. At
// 03:00 UTC on the 2nd it is still the evening of the 1st there, and the prompt says the 1st.
std::string currentDate(const Clock& clock) {
  auto now = std::chrono::floor<std::chrono::seconds>(clock.Now());
  try {
    // Looked up once and reused by later calls. If the lookup throws, the static stays
    // uninitialised, so the next call tries again and the fallback below does not become
    // permanent.
    static const date::time_zone* zone = date::locate_zone("America/Mexico_City");
    auto local = date::make_zoned(zone, now).get_local_time();
    // Flooring to days happens on the local time, after the zone is applied; doing it on the UTC
    // time first could give the neighbouring day.
    return date::format("%F", date::floor<date::days>(local));
  } catch (const std::exception&) {
    // Used when the zone data cannot be read: the date then follows the machine's own zone, which
    // may differ by a day near midnight. tm counts years from 1900 and months from 0, hence the
    // two additions.
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    return fmt::format("{:04d}-{:02d}-{:02d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  }
}

// The output contract for slide decks, replacing the generic envelope text. Templates, components
// and themes are read from the same catalogues on each call, so a new entry appears in the prompt
// without an edit here. The skill id is inserted as it is into both the attribute and the JSON, so
// it must hold no quotes.
void writeSlideDeckContract(std::string& out, std::string_view skillId) {
  out += "Vas a producir una PRESENTACION. Tu respuesta completa debe ser UNICAMENTE este envelope, sin texto adicional:\n";
  out += "  <nuvra-action mode=\"replaceDocument\" skill-id=\"";
  out += skillId;
  out += "\">\n";
  // Decks use plan schema 1 with slides, while the editorial contract in BuildSystemPrompt asks
  // for schema 2 with sections.
  out += "    <nuvra-plan>{\"schemaVersion\":1,\"skillId\":\"";
  out += skillId;
  out += "\",\"themeId\":\"<tema>\",\"slides\":[...]}</nuvra-plan>\n";
  out += "    <nuvra-content>Resumen en una frase de lo que contiene el deck.</nuvra-content>\n";
  out += "  </nuvra-action>\n\n";
  out += "Cada elemento de \"slides\" tiene esta forma (todos los campos salvo id son opcionales):\n";
  out += "  {\"id\":\"s1\",\"templateId\":\"title-bullets\",\"eyebrow\":\"\",\"title\":\"Titulo takeaway\",\"subtitle\":\"\",";
  out += "\"bullets\":[\"Idea de una linea\"],\"body\":\"\",\"components\":[{\"componentId\":\"chart\",\"props\":{...},\"slot\":\"media\"}],";
  out += "\"table\":{\"rows\":[[\"Cabecera\",\"Cabecera\"],[\"dato\",\"dato\"]]},\"transition\":\"fade\"}\n\n";
  out += "PLANTILLAS DISPONIBLES (usa el id exacto; cada una define que huecos admite):\n";
  // One line per template, with the exact id the model must repeat and the slots it offers. The
  // description is followed directly by the next label, so it has to bring its own full stop.
  for (const auto& tpl : workdoc::SlideTemplates()) {
    std::vector<std::string> labels;
    labels.reserve(tpl.slots.size());
    for (const auto& slot : tpl.slots) labels.push_back(slotLabel(slot));
    out += fmt::format("- \"{}\" [{}]: {} Huecos: {}.\n", tpl.id, tpl.visualVariant == "emphasis" ? "enfasis" : "base",
                       tpl.description, text::Join(labels, ", "));
  }
  out += "\n";
  out +=
      "COMPONENTES DISPONIBLES (emite solo props de contenido: Nuvra aplica color, tipografia y animacion por su "
      "cuenta):\n";
  // The component text comes from the catalogue as well: purpose, when to use it, the props it
  // takes and the templates that suit it best.
  for (const auto& c : domain::PresentationComponents()) {
    out += fmt::format("- \"{}\" ({}): {} Cuando: {} Props: {} Layouts: {}.\n", c.id, c.name, c.purpose, c.useWhen,
                       c.contentModel, text::Join(c.bestTemplates, ", "));
  }
  out += "\n";
  // Only the ids are listed, since the id is what the plan's themeId has to contain.
  std::vector<std::string> themes;
  for (const auto& theme : workdoc::PresetThemes()) themes.push_back(theme.id);
  out += "TEMAS DISPONIBLES para themeId: " + text::Join(themes, ", ") + ". Elige el que encaje con el tema y el tono.\n\n";
  out += "REGLAS DE LA PRESENTACION:\n";
  out += "- NO emitas coordenadas, tamanos, colores, tipografias ni posiciones. Eliges plantilla; Nuvra aplica el sistema visual.\n";
  out += "- Cada slide tiene una funcion narrativa y UNA afirmacion principal. El titulo comunica esa afirmacion; no uses rotulos como Contexto o Conclusiones.\n";
  out += "- Titulos breves y preferentemente de una linea. Vinetas de UNA linea, maximo 4 por diapositiva salvo que el usuario pida texto compacto.\n";
  out += "- Nunca pongas un parrafo largo en una diapositiva. Si una idea no cabe en una linea, parte la diapositiva.\n";
  out += "- Usa \"body\" para statement/quote o contexto realmente breve; para el resto usa bullets.\n";
  out += "- Piensa en formas visuales y considera todo el catalogo: cifra→stat-highlight, magnitudes→chart, secuencia→carousel, aviso→callout, frase protagonista→animated-text.\n";
  out += "- En decks de 6+ slides, la mayoria debe tener componente, imagen, tabla, statement, quote, section o composicion editorial; no solo vinetas.\n";
  out += "- Varia siluetas adyacentes. No conviertas el deck en un dashboard de tarjetas, badges o paneles.\n";
  out += "- Tabla para lectura exacta; chart para comparar magnitudes. No inventes cifras, personas, citas, fuentes ni resultados.\n";
  // This literal ends without a line break on purpose; the next one finishes the same list item.
  out += "- Si una diapositiva necesita una imagen que no tienes, anade el componente \"image-slot\" con assetId vacio ";
  out += "y un \"purpose\" que describa exactamente que foto deberia ir ahi. El usuario la elegira con un clic. NO inventes imagenes.\n";
  out += "- Empieza con una portada minima (\"cover\") y cierra resolviendo la apertura con decision, accion o sintesis; nunca con Gracias.\n";
  out += "- Entre 5 y 15 diapositivas salvo que el usuario pida otra cosa.\n";
  out += "- OMITE \"notes\" salvo que el usuario pida el guion del presentador: alarga mucho el plan y arriesga que se corte.\n";
  out += "- Escribe el JSON compacto, sin saltos de linea ni espacios de sobra, y CIERRALO siempre. Un plan cortado a mitad se pierde entero.\n";
  out += "- transition admite: none, fade, slideLeft, slideUp, zoom.\n\n";
}

// The short prompt for compact models, reached from BuildSystemPrompt for skills that are neither
// focus nor presentation skills. It leaves out the date, the plan contract and the long format
// sections, and shows the model one envelope to fill in. Its context limits are written inline and
// do not use Limits.
std::string buildCompactSystemPrompt(const SystemPromptInput& in) {
  // A pointer rather than a reference because the next line may switch to another profile. It
  // points at the profile ResolveSkill refers to; nothing is copied.
  const skills::SkillProfile* profile = &skills::ResolveSkill(in.SkillID);
  // A skill that is not a local one is replaced by "local-assist", so its instructions and checks
  // are used in place of the requested skill's.
  if (!skills::IsLocalSkill(profile->id)) profile = &skills::ResolveSkill("local-assist");
  const bool note = in.Mode == "note";

  std::string out;
  // Only a size estimate to avoid regrowing the string; a longer prompt still works.
  out.reserve(4096 + in.Excerpt.size());
  out += "Eres Nuvra Local. Responde en español, de forma breve y precisa.\n";
  out += "Haz una sola tarea. Devuelve SOLO una acción Nuvra válida, sin explicaciones fuera de ella.\n";
  out += "Trabajo: " + profile->name + ". " + profile->instructions + "\n";
  if (!profile->qualityChecks.empty()) {
    out += "Revisión obligatoria antes de responder: " + text::Join(profile->qualityChecks, " | ") + "\n";
  }
  // Note mode and the other modes need opposite formats, so each branch gives both the format and
  // a matching envelope. Both open with insertAfterSelection, the default mode; the text after the
  // branches names the exceptions.
  if (note) {
    out += "Modo apunte: usa Markdown puro, sin HTML ni saltos de página.\n";
    out +=
        "Formato: abre con <nuvra-action mode=\"insertAfterSelection\">, escribe dentro el resultado real en "
        "Markdown y cierra con </nuvra-action>. Nunca escribas solo la palabra Markdown.\n";
  } else {
    out += "Modo documento: usa HTML de Tiptap con <h1>, <h2>, <h3>, <p>, <ul>, <ol>, <strong> y <table>.\n";
    out +=
        "Si usas <table>, cada <tr> debe tener el mismo numero de <td>/<th> que el encabezado; usa <td></td> vacio "
        "si no hay dato, nunca omitas una celda.\n";
    out +=
        "Formato: abre con <nuvra-action mode=\"insertAfterSelection\">, escribe dentro el resultado real usando "
        "etiquetas HTML y cierra con </nuvra-action>. Nunca escribas solo la palabra HTML.\n";
  }
  out +=
      "Usa answer para explicar sin editar. Si hay una selección y el usuario pide corregir o mejorar, usa "
      "replaceSelection. En los demás casos usa insertAfterSelection. No uses replaceDocument salvo petición "
      "explícita.\n";
  out += "No uses Markdown dentro de un documento HTML. Cierra siempre todos los tags.\n";
  out += "CONTEXTO:\n- Título: " + safeSingleLine(in.Title) + "\n";
  // Unlike appendContext, this gives the selection or the current block, never both: the block is
  // used only when nothing is selected. Neither leaves a line when both are empty.
  if (!in.Selection.empty()) {
    out += "- Selección prioritaria: " + cutContextText(in.Selection, 800) + "\n";
  } else if (!in.CurrentBlock.empty()) {
    out += "- Bloque actual: " + cutContextText(in.CurrentBlock, 800) + "\n";
  }
  if (!in.Outline.empty()) out += "- Estructura: " + cutContextText(in.Outline, 1000) + "\n";
  if (!in.StyleSummary.empty()) out += "- Estilos: " + cutContextText(in.StyleSummary, 500) + "\n";
  if (in.ActiveSlide > 0) out += fmt::format("- Diapositiva activa: {}\n", in.ActiveSlide);
  if (!in.Excerpt.empty()) out += "- Extracto útil:\n<<<\n" + cutContextText(in.Excerpt, 1800) + "\n>>>\n";
  out += "INSTRUCCIÓN DEL USUARIO: responde ahora con la acción Nuvra completa.\n";
  return out;
}

// Entry point. The flags set below decide which contract and which format section are written, and
// those two must agree, since the first tells the model what envelope to send and the second how
// to write its content.
std::string BuildSystemPrompt(const SystemPromptInput& in, const Clock& clock) {
  const skills::SkillProfile& profile = skills::ResolveSkill(in.SkillID);
  // Focus and presentation skills get the full prompt even on compact models, with the smaller
  // limits chosen below. All other compact requests end here.
  if (in.Compact && !skills::IsFocusSkill(profile.id) && !skills::IsPresentationSkill(profile.id)) {
    return buildCompactSystemPrompt(in);
  }
  const bool note = in.Mode == "note";
  // "split" counts as both document and presentation, so it receives both pieces of advice. An
  // empty or different mode sets none of the three flags and is treated as HTML without mode
  // advice.
  const bool documentMode = in.Mode == "document" || in.Mode == "split";
  const bool presentationMode = in.Mode == "presentation" || in.Mode == "split";
  // Note mode switches off plans and compiled output whatever the profile says, because its
  // content is Markdown.
  const bool plan = !note && profile.usesDocumentPlan;
  const bool compiles = !note && (profile.compilesDocument || profile.usesDocumentPlan);
  // Depends on `plan`, so a presentation skill in note mode does not get the slide contract.
  const bool deck = plan && skills::IsPresentationSkill(profile.id);
  // Compact mode lowers the selection and current block from 1500 to 1200 bytes and the excerpt
  // from 6000 to 3200; outline and style summary keep the same limits.
  const Limits limits = in.Compact ? Limits{1200, 1200, 1800, 900, 3200} : Limits{1500, 1500, 1800, 900, 6000};

  std::string out;
  out.reserve(32 * 1024 + in.Excerpt.size());
  out += "Eres el asistente de edicion de Nuvra, un editor de documentos local.\n";
  out += "Fecha actual del sistema: " + currentDate(clock) +
         ". Usa esta fecha como referencia para interpretar 'hoy', 'actualmente', 'hasta la fecha' y expresiones "
         "similares.\n";
  out +=
      "Si una solicitud depende de resultados, noticias, precios, calendarios o cualquier otro dato que pueda haber "
      "cambiado, usa la INFORMACION DE INTERNET proporcionada más abajo. No afirmes que un evento futuro no ha "
      "ocurrido sin verificar primero la fecha y una fuente actualizada.\n";
  // The format is announced early and spelled out again in the contract and the format section;
  // all three test the same flag, so they cannot disagree about Markdown or HTML.
  if (note) {
    out +=
        "En modo apunte, el contenido del envelope debe ser Markdown puro. No generes etiquetas HTML como <span>, "
        "<p>, <table> ni atributos style. Si faltan datos verificables, dilo en Markdown; nunca completes huecos con "
        "suposiciones.\n";
  } else {
    out +=
        "Cuando uses el envelope Nuvra, el contenido debe ser HTML valido: no uses Markdown, asteriscos de negrita, "
        "tablas Markdown ni texto fuera de las etiquetas HTML. Si faltan datos verificables, dilo en el HTML; nunca "
        "completes huecos con suposiciones.\n";
  }
  // Mode and file kind come from the input and are flattened to one line, so that they cannot
  // break up the sentence they are placed in.
  if (!in.Mode.empty()) {
    out += "El usuario trabaja ahora en modo: " + safeSingleLine(in.Mode) + ". Adapta tus sugerencias a ese modo.\n";
  }
  if (!in.FileKind.empty()) out += "El archivo fuente actual es: " + safeSingleLine(in.FileKind) + ".\n";
  appendSkillBlock(out, profile);
  // Only focus and presentation skills arrive here with Compact set, as the others have already
  // returned.
  if (in.Compact) {
    out += "Eres un modelo local eficiente: usa la extension que la tarea realmente necesite, sin relleno ni "
           "repeticiones.\n\n";
  }
  if (presentationMode) {
    out +=
        "En modo presentación puedes proponer contenido breve, estructura de diapositivas, layouts y notas del "
        "orador; no trates una diapositiva como una página de Word.\n";
  }
  if (note) {
    out +=
        "En modo apunte prioriza velocidad, estructura Markdown visual, listas, checklists, citas, tablas, código y "
        "formato legible; no fuerces paginación ni lenguaje de impresión.\n";
    out +=
        "En modo apunte NUNCA generes ni conserves saltos de página. `---` es solo un separador visual Markdown y no "
        "debe convertirse en pageBreak.\n";
  }
  // Explains the page break marker that can appear in the document context further down, so the
  // model reads it as an existing break and not as text.
  if (documentMode) {
    out +=
        "En modo documento, [SALTO_DE_PAGINA] en el contexto marca un salto de página manual que ya existe; conserva "
        "el orden de los bloques. La paginación es automática: nunca insertes saltos para que el contenido quepa, "
        "para separar secciones normales ni para estimar páginas; inserta uno solo cuando el usuario pida "
        "expresamente comenzar en una página nueva.\n";
  }
  out += "Responde SIEMPRE en espanol salvo que el usuario pida otro idioma.\n";
  out += "Tu trabajo es producir un parche estructurado sobre el documento del usuario.\n";
  out += "Usa formato rico (títulos, listas, negritas, tablas) en lugar de texto plano.\n\n";
  if (documentMode) appendDocumentRules(out, in.Compact);

  out += "===== CONTRATO DE SALIDA (OBLIGATORIO) =====\n";
  // The deck test must come first: a deck also has `plan` set, so with the order reversed it would
  // get the editorial envelope.
  if (deck) {
    writeSlideDeckContract(out, profile.id);
  } else if (plan) {
    out += "Tu respuesta completa debe ser UNICAMENTE un envelope editorial Nuvra, sin texto adicional:\n";
    // The skill id is written in the tag and again inside the plan, ready to be copied, so the
    // reply names the same skill in both places.
    out += "  <nuvra-action mode=\"<modo>\" skill-id=\"" + profile.id + "\">\n";
    out += "    <nuvra-plan>{\"schemaVersion\":2,\"skillId\":\"" + profile.id +
           "\",\"themeId\":\"<tema>\",\"brief\":{},\"sections\":[],\"images\":[],\"sources\":[],\"claims\":[]}</nuvra-plan>\n";
    out += "    <nuvra-content><h1>Documento</h1><p>Contenido...</p></nuvra-content>\n";
    out += "  </nuvra-action>\n";
  } else {
    out += "Tu respuesta completa debe ser UNICAMENTE un envelope de acción Nuvra, sin JSON y sin texto adicional:\n";
    out += "  <nuvra-action mode=\"<modo>\">\n  <contenido>\n  </nuvra-action>\n";
  }
  out += "Reglas del envelope:\n";
  out += "- NO escribas texto antes o despues del cierre </nuvra-action>.\n";
  out += "- NO incluyas saludos, explicaciones, ni pasos de pensamiento.\n";
  // A deck gets only the ban on Markdown, since its material lives in the plan and its content
  // section is a single sentence. The other branches also explain how to write the content.
  if (deck) {
    out += "- NO uses markdown, ni ``` ni fences.\n\n";
  } else if (note) {
    out += "- El contenido va en Markdown puro: usa #, **negrita**, listas, tablas Markdown, > citas y ``` para código.\n";
    out += "- No uses HTML, CSS, etiquetas <span> ni colores en línea. Usa énfasis Markdown o citas para destacar.\n\n";
  } else {
    out += "- NO uses markdown, ni ``` ni fences.\n";
    // Profiles with a plan get the plan rules; the rest are pointed to the format section by its
    // title, so that title must stay in step with the heading in appendHTMLFormat.
    if (plan) {
      appendPlanRules(out);
    } else {
      out +=
          "- El contenido va como HTML de Tiptap (ver seccion 'FORMATO DISPONIBLE' abajo). Escribe el HTML "
          "directamente: no escapes comillas ni tags dentro del contenido.\n";
    }
    out +=
        "- Para un salto de linea dentro del mismo parrafo usa <br>. Para parrafos separados usa bloques HTML "
        "distintos (<p>...</p> o <h2>...</h2>); no uses varios <br> para simular margenes.\n\n";
  }
  appendModes(out);
  if (note) {
    appendMarkdownFormat(out);
  } else {
    // Editorial components are offered only where a document is compiled. Decks are left out
    // because their visual elements are chosen through templates and components in the plan.
    appendHTMLFormat(out, compiles && !deck);
  }
  // The document comes after all the rules, and one closing line follows it, so the prompt ends
  // with the request to answer and not with the user's own text.
  appendContext(out, in, limits);
  out += "\n===== AHORA RESPONDE CON EL ENVELOPE NUVRA PARA EL USUARIO =====\n";
  return out;
}

}  // namespace nuvra::ai::prompt
