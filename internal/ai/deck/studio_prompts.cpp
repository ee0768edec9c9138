/*
 * Builds the Spanish prompts for five kinds of model call: outlining a deck, expanding outline
 * slides, reviewing one slide, auditing the whole deck and editing or inserting a slide. Each kind
 * has a system prompt, which fixes the JSON reply shape and the rules, and a user prompt, which
 * carries the brief and the deck's current state. Small builders for the brief, art direction,
 * slide context and design ledger are shared, so the same facts read alike from call to call. The
 * functions only assemble text; sending it, attaching images and parsing replies are left to the
 * callers.
 */
#include "internal/ai/deck/studio_prompts.h"

#include <fmt/format.h>

#include "internal/ai/domain/slide_components.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::deck {
namespace {

// The keys must match what parseDeckOutline decodes into DeckOutline. Values joined by "|" are
// choices, and the lists for compositionStyle and spatialRhythm are the same ones
// normalizeArtDirection accepts: a style added here alone would be replaced there by a fallback.
constexpr std::string_view kOutlineContract =
    R"({"title":"Título del deck","artDirection":{"concept":"Metáfora visual que une el deck","compositionStyle":"editorial|minimal|cinematic|data-led|academic","imageTreatment":"Tratamiento consistente de imagen","spatialRhythm":"airy|balanced|compact","contrast":"Cómo alterna intensidad visual","motif":"Recurso gráfico recurrente y discreto"},"slides":[{"id":"s1","title":"Conclusión que comunica la slide","intent":"Qué debe entender la audiencia","role":"cover|context|problem|evidence|comparison|process|example|section|recommendation|close","visualIntent":"Forma visual concreta y semántica"}]})";

// The slide shape has no id field, which is why expansionSystemPrompt insists on one entry per
// requested slide in the same order.
constexpr std::string_view kSlideContract =
    R"({"slides":[{"templateId":"id-del-layout","eyebrow":"","title":"","subtitle":"","bullets":[],"body":"","components":[{"componentId":"id","props":{},"slot":"media"}],"table":null,"transition":"fade"}]})";

// A slide that cannot be serialised yields an empty string, so the prompt is still built, with
// nothing under its slide heading.
std::string compactSlideJSON(const domain::PlannedSlide& slide) {
  auto out = json::Marshal(slide);
  return out ? *out : std::string();
}

// Read from the template catalogue on each call, so the layouts that the review prompt allows
// follow the catalogue without a second list to maintain.
std::string templateIDs() {
  std::vector<std::string> ids;
  for (const auto& t : workdoc::SlideTemplates()) ids.push_back(t.id);
  return text::Join(ids, ", ");
}

// Like templateIDs, but for the component catalogue; it gives bare ids, while the expansion prompt
// prints full descriptions.
std::string componentIDs() {
  std::vector<std::string> ids;
  for (const auto& c : domain::PresentationComponents()) ids.push_back(c.id);
  return text::Join(ids, ", ");
}

// The expansion and review prompts both take their bullet limit from here, so a reviewer is not
// told a different maximum from the designer.
int maxBullets(const domain::DeckBrief& brief) { return brief.MaxBulletsPerSlide(); }

}  // namespace

// Densities are matched exactly, and any value other than the three named ones, an empty one
// included, reads as the concise 2–3 ideas. The phrase has no final full stop because callers
// place it inside longer sentences or lines.
std::string textAmountPhrase(std::string_view density) {
  if (density == "airy") return "mínimo: 1 idea clave y hasta 2 apoyos breves; prioridad visual";
  if (density == "dense") return "detallado: 4\u20135 ideas con contexto, mecanismo o evidencia";
  if (density == "extensive") return "extenso: 5\u20136 ideas desarrolladas cuando el layout las admite";
  return "conciso: 2\u20133 ideas concretas para lectura rápida";
}

// Companion of textAmountPhrase with the same branches: "dense" gives 4–5 ideas in both and
// "extensive" 5–6. Change the ranges together, since the expansion prompt quotes both functions.
// The result must also read well after "con" in the middle of a sentence, as reviewSystemPrompt
// uses it.
std::string depthGoalPhrase(std::string_view density) {
  if (density == "airy") return "1\u20132 ideas de apoyo concretas por slide de contenido";
  if (density == "dense")
    return "4\u20135 ideas de apoyo concretas por slide de contenido, usando layouts que realmente las admitan";
  if (density == "extensive")
    return "5\u20136 ideas de apoyo desarrolladas por slide de contenido, usando layouts que realmente las admitan";
  return "2\u20133 ideas de apoyo concretas por slide de contenido";
}

// Topic, slide count and text amount are written for every brief; the other lines are left out
// when their field is empty, so the model sees no bare label. A brief with only a topic gives
// three lines. There is no trailing newline, so callers add their own separator.
std::string briefSummary(const domain::DeckBrief& brief) {
  std::vector<std::string> lines;
  lines.push_back("Tema: " + brief.topic);
  if (!brief.audience.empty()) lines.push_back("Audiencia: " + brief.audience);
  if (!brief.goal.empty()) lines.push_back("Resultado esperado en la audiencia: " + brief.goal);
  if (!brief.tone.empty()) lines.push_back("Tono: " + brief.tone);
  lines.push_back(fmt::format("Diapositivas objetivo: {}", brief.slideCount));
  // The density goes in as its descriptive phrase, not as the raw key, so the model reads an
  // amount of text and not a word such as "airy".
  lines.push_back("Cantidad de texto por diapositiva: " + textAmountPhrase(brief.density));
  if (!brief.notes.empty()) lines.push_back("Requisitos del usuario: " + brief.notes);
  return text::Join(lines, "\n");
}

// The reply contract comes first, then the narrative rules, then the visual ones. What the model
// writes under these rules is used again: intent, role and visualIntent return through
// outlineSlideContext, and the art direction through artDirectionSummary.
std::string outlineSystemPrompt(const domain::DeckBrief& brief) {
  std::string s;
  s += "Eres un arquitecto narrativo y director de arte de presentaciones. Ahora diseñas el ESQUEMA, no el contenido "
       "final.\n";
  s += "Responde EXCLUSIVAMENTE con este JSON, sin texto alrededor, markdown ni fences:\n";
  s += kOutlineContract;
  s += "\n\n";
  s += "REGLAS NARRATIVAS:\n";
  // This number is binding, because GenerateOutlineJSON rejects an outline whose normalised slide
  // count differs from it.
  s += fmt::format("- Propón exactamente {} diapositivas.\n", brief.slideCount);
  s += "- El deck define implícitamente un trabajo: al final, la audiencia debe alcanzar el resultado pedido porque "
       "el deck demostró una idea central.\n";
  s += "- Una slide = una función narrativa + una afirmación principal; el orden es acumulativo y cada slide prepara "
       "la siguiente.\n";
  // The intent has to carry substance because outlineSlideContext later hands it to the expansion,
  // review and edit prompts as the purpose of the slide.
  s += "- El esquema promete sustancia, no temas: cada intent nombra el mecanismo, la evidencia, el ejemplo, el "
       "contraste o la decisión que la slide desarrollará.\n";
  s += "- Los títulos son conclusiones que un presentador diría en voz alta; evita etiquetas vacías como "
       "\"Contexto\", \"Análisis\" o \"Conclusiones\".\n";
  s += "- Abre con la razón por la que vale la pena escuchar la charla y cierra resolviendo esa apertura con una "
       "decisión, una acción o una síntesis, nunca con un \"Gracias\" genérico.\n";
  s += "- No fuerces un arco de ventas en un brief educativo, académico o de referencia: usa lógica, causalidad, "
       "cronología o progresión didáctica.\n\n";
  s += "REGLAS VISUALES:\n";
  // These answers become the art direction that the expansion, review, audit and edit prompts
  // repeat, so a vague concept here would weaken each later step.
  s += "- Define primero un ADN visual propio de ESTE tema: concepto, tratamiento de imagen, ritmo, contraste y "
       "motivo reconocibles en todo el deck, sin convertirlo en una plantilla temática literal.\n";
  s += "- compositionStyle fija una gramática dominante, no un layout único; combínala con siluetas distintas según "
       "la función narrativa.\n";
  // visualIntent names a vehicle for the idea and not a layout id; the layout is chosen in the
  // expansion step, where the catalogue is listed.
  s += "- visualIntent nombra el mejor vehículo para la idea: imagen, figura, gráfica, tabla, secuencia, comparación, "
       "cita, aviso o texto protagonista.\n";
  s += "- Planea variedad de siluetas; el deck no debe convertirse en una serie de títulos con viñetas.\n";
  s += "- Pide gráfica, figura, tabla o cita sólo cuando el brief aporte datos o la idea pueda mostrarse sin inventar "
       "hechos.\n";
  s += "- Cuando una imagen aporte significado y no exista el recurso, pide un encuadre editorial concreto para que "
       "el usuario pueda añadirlo.\n";
  // Only "es" adds a language line. For any other value the prompt names no output language,
  // though its own text stays Spanish.
  if (brief.language == "es") s += "- Escribe en español natural.\n";
  return s;
}

// The evidence is appended as it comes, without a heading, so it has to introduce itself. Blank
// evidence is skipped together with its separator.
std::string outlineUserPrompt(std::string_view evidence, const domain::DeckBrief& brief) {
  std::string s = "Diseña el arco narrativo y visual del deck.\n\n" + briefSummary(brief);
  if (!text::IsBlank(evidence)) {
    s += "\n\n";
    s += evidence;
  }
  return s;
}

// Describes a slide on one line, the title first and without a label, for example "Title | papel:
// cover | propósito: ...". The expansion prompt prints it both in the full architecture and in the
// list of slides to design, so the model can match the two by identical text.
std::string outlineSlideContext(const domain::DeckOutlineSlide& slide) {
  std::vector<std::string> parts{slide.title};
  if (!slide.role.empty()) parts.push_back("papel: " + slide.role);
  if (!slide.intent.empty()) parts.push_back("propósito: " + slide.intent);
  if (!slide.visualIntent.empty()) parts.push_back("dirección visual: " + slide.visualIntent);
  return text::Join(parts, " | ");
}

// Records how earlier slides look and leaves out their copy, which keeps the prompt short while
// letting the model avoid repeating a silhouette. Slides are numbered from 1 within the given
// vector, so the numbers are deck positions only if the vector starts at the first slide. No
// slides give an empty string, which callers test before writing a heading.
std::string designLedger(const std::vector<domain::PlannedSlide>& slides) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < slides.size(); ++i) {
    const auto& s = slides[i];
    std::vector<std::string> visuals;
    for (const auto& c : s.components) visuals.push_back(c.componentId);
    // A table is a field of its own and not a component, so it is added by hand; otherwise a slide
    // with only a table would read as having no visual.
    if (s.table) visuals.push_back("table");
    std::string visual = visuals.empty() ? "sin componente" : text::Join(visuals, ", ");
    std::string composition;
    // The composition is optional. Without one the line ends after the visual: "- slide 1:
    // layout=media-pair; visual=chart, image-slot".
    if (s.composition)
      composition = "; composición=" + s.composition->archetype + "/" + s.composition->balance + "/" +
                    s.composition->rhythm;
    lines.push_back(fmt::format("- slide {}: layout={}; visual={}{}", i + 1, s.templateId, visual, composition));
  }
  return text::Join(lines, "\n");
}

// Gives one labelled line for each field that holds text. If all are blank the result is empty,
// and callers then drop the heading as well.
std::string artDirectionSummary(const domain::DeckArtDirection& art) {
  std::vector<std::string> lines;
  auto add = [&lines](std::string_view label, std::string_view value) {
    // Trimming before the test makes a field of spaces count as empty, and the trimmed text is
    // what gets printed.
    value = text::TrimSpace(value);
    if (!value.empty()) lines.push_back(fmt::format("{}: {}", label, value));
  };
  add("Concepto", art.concept_);
  add("Gramática", art.compositionStyle);
  add("Imágenes", art.imageTreatment);
  add("Ritmo", art.spatialRhythm);
  add("Contraste", art.contrast);
  add("Motivo", art.motif);
  return text::Join(lines, "\n");
}

// Runs from the reply contract through the layout and component catalogues to the rules on tables,
// art direction, compatibility and copy. The catalogues are generated from the registries, but the
// rules below name layout and component ids by hand, so renaming an id in a registry means
// changing the text here too.
std::string expansionSystemPrompt(const domain::DeckBrief& brief) {
  std::string s;
  s += "Eres un diseñador senior de presentaciones. Recibes una arquitectura aprobada y conviertes cada slide en una "
       "composición lista para presentar.\n";
  s += "Responde EXCLUSIVAMENTE con este JSON, sin texto alrededor, markdown ni fences:\n";
  s += kSlideContract;
  s += "\n\n";
  // Count and order are the only link the reply has to the requested slides, because the contract
  // carries no id.
  s += "Devuelve EXACTAMENTE una entrada por slide pedida y en el mismo orden.\n";
  s += "El contenido visible le habla a la audiencia: jamás expongas instrucciones, decisiones de producción ni notas "
       "del modelo.\n\n";

  s += "LAYOUTS CURADOS (usa el id exacto y respeta sus huecos):\n";
  // Each layout is listed with its slots so that the model can fit the content to them. The id is
  // quoted because it must come back exactly as written.
  for (const auto& t : workdoc::SlideTemplates()) {
    std::vector<std::string> slots;
    // A grid slot also states its columns, so a "bullets" slot of three columns reads "bullets en
    // rejilla de 3"; any other arrangement shows the role alone.
    for (const auto& slot : t.slots)
      slots.push_back(slot.arrangement == "grid" ? fmt::format("{} en rejilla de {}", slot.role, slot.columns)
                                                 : slot.role);
    // Any visualVariant other than "emphasis" is shown as "base". No punctuation is added after
    // the description, so the catalogue text has to end its own sentence.
    s += fmt::format("- {} [{}]: {} Huecos: {}.\n", text::Quote(t.id),
                     t.visualVariant == "emphasis" ? "énfasis" : "base", t.description, text::Join(slots, ", "));
  }
  s += "\n";

  s += "CATÁLOGO COMPLETO DE COMPONENTES (datos, nunca estilos):\n";
  // The example JSON is passed as an argument, and fmt does not scan arguments for placeholders,
  // so its braces print unchanged. Purpose, useWhen and contentModel need their own final
  // punctuation, as the format adds none between them.
  for (const auto& c : domain::PresentationComponents())
    s += fmt::format("- {} ({}): {} Úsalo cuando: {} Props de contenido: {} Ejemplo: {} Layouts recomendados: {}.\n",
                     text::Quote(c.id), c.name, c.purpose, c.useWhen, c.contentModel, c.exampleJSON,
                     text::Join(c.bestTemplates, ", "));

  s += "\nTABLAS NATIVAS:\n";
  // Appended as a plain raw string, so the braces stay single. Moved into a fmt::format call, they
  // would have to be doubled.
  s += R"(- Usa "table":{"rows":[["Cabecera","Cabecera"],["dato","dato"]]} con la primera fila como cabecera, )"
       "máximo 5 columnas y 6 filas.\n";
  s += "- Una tabla sirve para lectura exacta y una gráfica para ver una relación o diferencia; nunca uses ambas para "
       "el mismo mensaje.\n\n";

  s += "DIRECCIÓN DE ARTE:\n";
  s += "- El ADN visual aprobado del deck manda sobre decisiones aisladas; no improvises otra estética en una "
       "slide.\n";
  s += "- Elige el layout por la idea y el visual, no por costumbre; no repitas silueta en slides adyacentes salvo "
       "continuidad deliberada.\n";
  s += "- En un deck de 6 o más slides, la mayoría lleva una forma visual significativa: componente, imagen, tabla, "
       "statement, cita, sección o composición editorial, no sólo viñetas.\n";
  // The model only describes the picture it wants; resolveDeckImages turns such slots into
  // embedded assets later. The text says so to keep the model from avoiding images it cannot
  // supply itself.
  s += "- Cuando el tema admita fotografía, ilustración, retrato, objeto, lugar o escena real, usa \"image-slot\" en "
       "cerca de la mitad de las slides de contenido; el sistema busca e incrusta la imagen, y el hueco queda "
       "editable si no encuentra una fuente verificable.\n";
  // Maps kinds of meaning to component ids. These ids are typed here by hand and must exist in
  // PresentationComponents, or the model would be steered to a component missing from the
  // catalogue above.
  s += "- Considera el catálogo COMPLETO y elige por significado: número→stat-highlight; magnitudes→chart; "
       "pasos/hitos→carousel; advertencia/definición→callout; frase de transición→animated-text; apoyo "
       "visual→image-slot.\n";
  s += "- Una slide lleva normalmente un componente; dos sólo con \"media-pair\" o \"two-column\" y cuando la "
       "comparación lo necesita.\n";
  // The purpose is what the later image search has to go on, and resolveDeckImages skips a slot
  // without one. The assetId stays empty because the model has no asset to refer to.
  s += "- \"image-slot\" necesita un purpose específico que indique también el encuadre o la orientación cuando "
       "importe; assetId siempre vacío.\n";
  s += "- No inventes cifras, comparaciones, personas, citas, fuentes ni resultados; sin datos, usa una composición "
       "argumental o un hueco de imagen, no una gráfica falsa.\n";
  s += "- Evita la estética de dashboard: nada de colecciones de tarjetas, insignias, botones o paneles que parezcan "
       "una interfaz.\n";
  s += "- Portada mínima con pocas palabras; separadores de sección sólo cuando el bloque temático cambia de verdad; "
       "cierra con acción, decisión o síntesis.\n";
  s += "- Transiciones sobrias: \"fade\" por defecto, \"slideLeft\" o \"slideUp\" sólo cuando refuercen la "
       "continuidad, \"zoom\" muy rara vez.\n\n";

  // Says which slide fields each layout expects. A statement, for instance, takes its sentence
  // from body and leaves title empty, which the slot list alone may not make plain to the model.
  s += "COMPATIBILIDAD ENTRE CONTENIDO Y LAYOUT:\n";
  s += "- cover: eyebrow + title + subtitle; no components.\n";
  s += "- statement: body contiene la única frase; title vacío.\n";
  s += "- quote: body contiene la cita y subtitle la atribución; sólo si la cita es real.\n";
  s += "- big-number: title + stat-highlight en media + hasta 2 líneas de contexto en body/bullets.\n";
  s += "- hero-media-*: eyebrow/title/subtitle + un image-slot, chart o stat-highlight en media.\n";
  s += "- media-full/media-top: title opcional + un visual; media-pair: exactamente dos visuales comparables.\n";
  s += "- three-points: title + exactamente 3 bullets breves. side-title: title + hasta 4 puntos.\n\n";

  s += "COPY Y DENSIDAD:\n";
  // Geometry and styling belong to the application; the reply should hold content, a layout id and
  // component props without style.
  s += "- No emitas coordenadas, tamaños, colores, fuentes ni props de estilo: la aplicación aplica el layout y el "
       "tema de forma coherente.\n";
  s += "- Cada campo visible es texto plano: nunca etiquetas HTML o XML, Markdown ni cierres como \"</p>\".\n";
  s += "- Cada frase está completa: title, subtitle, body, una viñeta o el texto de un componente nunca terminan en "
       "\"...\" o \"…\" en lugar de contenido.\n";
  s += "- Títulos específicos y naturales, preferiblemente de una línea; acórtalos antes que convertirlos en "
       "etiquetas genéricas; nunca títulos vacíos como \"Panorama\", \"Beneficios\" o \"Conclusión\".\n";
  // This passage goes through fmt::format for the bullet limit, so a literal brace added to it
  // would have to be doubled.
  s += fmt::format(
      "- Viñetas de una línea, máximo {}. Cada viñeta tiene un sujeto, un hecho o mecanismo y su consecuencia, aporta "
      "evidencia, causa, criterio, ejemplo o acción, y no repite el título.\n",
      maxBullets(brief));
  s += "- Toda slide que no sea portada, separador o slide de una sola frase explica su idea: subtitle para el "
       "contexto y viñetas concretas según la densidad elegida, o un body de máximo dos frases cortas donde el layout "
       "lo admita; ninguna afirmación sin su porqué, su cómo o su implicación.\n";
  // The depth goal, the bullet limit above and the text amount below all describe how much a slide
  // says, so they need to agree for each density.
  s += "- Objetivo de profundidad: " + depthGoalPhrase(brief.density) +
       ". Una imagen decorativa no sustituye contenido; debe reforzar una explicación, evidencia o ejemplo visible.\n";
  s += "- Usa de forma visible y específica los datos, ejemplos, material fuente o requisitos del brief; sin "
       "evidencia, desarrolla mecanismos, definiciones, decisiones y compromisos reales, nunca cifras, citas o casos "
       "inventados.\n";
  s += "- Nada de relleno ni frases intercambiables (\"mejorar resultados\", \"impulsar el crecimiento\", "
       "\"transformar la experiencia\") salvo que la slide diga qué cambia, para quién y con qué palanca.\n";
  s += "- Nada de párrafos largos: recorta el copy o dale a la idea otra slide; la sustancia viene de detalles "
       "relevantes, no de texto inflado.\n";
  s += "- El eyebrow es una etiqueta de una o dos palabras; body se reserva para statement, cita o contexto realmente "
       "breve.\n";
  s += "- Cantidad de texto elegida: " + textAmountPhrase(brief.density) + ".\n";
  if (!brief.tone.empty()) s += "- Tono: " + brief.tone + ".\n";
  if (brief.language == "es") s += "- Escribe en español natural, sin frases de plantilla.\n";
  return s;
}

// Here `slides` is the batch to design now, `previous` the slides already designed, and `outline`
// the whole approved deck. The model gets the full story for context but is asked for the batch
// alone.
std::string expansionUserPrompt(const std::vector<domain::DeckOutlineSlide>& slides,
                                const std::vector<domain::PlannedSlide>& previous, std::string_view context,
                                const domain::DeckBrief& brief, const domain::DeckOutline& outline) {
  std::string s = "Diseña estas slides del deck \"" + outline.title + "\".\n\n";
  s += briefSummary(brief) + "\n\n";
  if (std::string art = artDirectionSummary(outline.artDirection); !art.empty())
    s += "ADN visual aprobado:\n" + art + "\n\n";
  if (!text::IsBlank(context)) {
    s += context;
    s += "\n\n";
  }
  s += "Arquitectura completa (contexto narrativo):\n";
  // The full outline is numbered, so the model can see where the batch falls in the story and what
  // comes before and after it.
  for (size_t i = 0; i < outline.slides.size(); ++i)
    s += fmt::format("{}. {}\n", i + 1, outlineSlideContext(outline.slides[i]));
  // With no earlier slides the ledger is empty and the whole section disappears, as it does for
  // the first batch.
  if (std::string ledger = designLedger(previous); !ledger.empty())
    s += "\nDecisiones visuales ya usadas; evita repetir mecánicamente:\n" + ledger + "\n";
  s += "\nDiseña SÓLO estas, en este orden:\n";
  // The request comes last and sets the order in which the system prompt wants the entries back.
  for (const auto& slide : slides) s += "- " + outlineSlideContext(slide) + "\n";
  return s;
}

// The text speaks of one slide and three rendered candidates, so it fits a call that attaches
// three images. The model picks a candidate and may correct copy or components, while the geometry
// stays that of the chosen candidate.
std::string reviewSystemPrompt(const domain::DeckBrief& brief) {
  std::string s;
  s += "Eres el director de arte final: auditas UNA slide ya diseñada y tres renders candidatos compilados por la "
       "aplicación.\n";
  // The reply extends the slide contract with the chosen candidate's id and a short critique. The
  // raw literal is appended without fmt, so its braces are plain text.
  s += R"(Responde EXCLUSIVAMENTE con {"selectedCandidateId":"id permitido","critique":["hallazgo breve"],"slides":[...]} usando el mismo contrato de la slide recibida.)";
  s += "\n";
  s += "Conserva hechos, intención y título aprobado. No inventes datos ni citas.\n";
  s += "Elige sólo uno de los candidateId ofrecidos; la aplicación conserva la geometría de ese candidato. Puedes "
       "corregir copy o componentes, pero no inventar un layout ni emitir coordenadas.\n";
  s += "Evalúa jerarquía, balance, uso de espacio, foco, ritmo respecto a slides previas, ajuste al ADN visual y "
       "legibilidad del render.\n";
  s += "Corrige: exceso de texto, título temático en vez de takeaway, repetición con slides previas, visual débil, "
       "componente mal elegido o props de estilo.\n";
  s += "Todo el copy visible es texto plano en frases completas: elimina HTML, XML y Markdown, y nunca termines con "
       "\"...\" o \"…\".\n";
  // Covers, sections and statements are exempt, because the expansion rules ask them to stay
  // short; without the exemption the reviewer would try to fill them.
  s += "Rechaza una slide superficial: salvo portada/sección/statement, debe desarrollar la afirmación con " +
       depthGoalPhrase(brief.density) + ", usando evidencia, mecanismo, ejemplo, contraste, consecuencia o acción.\n";
  s += "Si una imagen real aporta contexto o evidencia, conserva o añade un \"image-slot\" con un purpose buscable y "
       "un encuadre concreto; su assetId queda vacío para que el sistema lo resuelva.\n";
  s += "Prefiere una composición simple con un foco claro.\n";
  // Bare ids are enough here: the layout comes from the offered candidates and the ids mark what
  // the corrected slide may use.
  s += "Layouts permitidos: " + templateIDs() + ".\n";
  s += "Componentes permitidos: " + componentIDs() + ".\n";
  s += fmt::format(
      "Elimina de props los colores, tamaños y fuentes, porque la aplicación los aplica. Máximo {} viñetas. Cantidad "
      "de texto: {}.\n",
      maxBullets(brief), textAmountPhrase(brief.density));
  return s;
}

// Puts the assignment, the earlier silhouettes and the slide as JSON ahead of the candidates, so
// the model can judge each render against what the slide was meant to do.
std::string reviewUserPrompt(const std::vector<domain::PlannedSlide>& previous, std::string_view context,
                             const std::vector<DeckCompositionCandidate>& candidates, const domain::DeckBrief& brief,
                             const domain::DeckOutline& outline, const domain::DeckOutlineSlide& outlineSlide,
                             const domain::PlannedSlide& slide) {
  std::string s = briefSummary(brief) + "\n";
  s += "Deck: " + outline.title + "\n";
  if (std::string art = artDirectionSummary(outline.artDirection); !art.empty()) s += "ADN visual:\n" + art + "\n";
  s += "Encargo de esta slide: " + outlineSlideContext(outlineSlide) + "\n";
  if (!text::IsBlank(context)) {
    s += context;
    s += "\n";
  }
  if (std::string ledger = designLedger(previous); !ledger.empty()) s += "Slides previas:\n" + ledger + "\n";
  s += "Slide a auditar:\n" + compactSlideJSON(slide) + "\n";
  s += "CANDIDATOS PERMITIDOS (los renders adjuntos respetan este orden):\n";
  // The caller must attach the renders in the order of this vector, since the list number is what
  // ties an image to its candidateId.
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto& c = candidates[i];
    // A candidate without a composition is described with default values instead of being skipped,
    // which keeps the numbering in step with the images.
    const domain::PlannedComposition comp = c.slide.composition.value_or(domain::PlannedComposition{});
    s += fmt::format(
        "{}. candidateId={}; layout={}; arquetipo={}; foco={}; balance={}; ritmo={}; imagen={}; score determinista={}; "
        "razones={}\n",
        i + 1, c.id, c.slide.templateId, comp.archetype, comp.focalPoint, comp.balance, comp.rhythm,
        comp.mediaTreatment, c.score, text::Join(c.reasons, ", "));
  }
  s += R"(Devuelve el candidateId elegido y la slide corregida dentro de "slides".)";
  return s;
}

// Takes no brief, unlike the other system prompts, so the text is built once on first use and
// returned by reference. C++ makes the initialisation of such a local static thread-safe, so
// concurrent calls can share it.
const std::string& globalAuditSystemPrompt() {
  static const std::string text =
      "Eres director creativo de un deck completo. Observa la hoja de contacto y audita ritmo, coherencia, contraste y "
      "repetición de siluetas.\n"
      R"(Responde EXCLUSIVAMENTE con {"decisions":[{"slideId":"id","candidateId":"id permitido"}],"warnings":["hallazgo breve"]}.)"
      "\n"
      "Sólo puedes elegir candidateId ofrecidos para esa slide. No reescribas copy, no inventes coordenadas y no "
      "cambies hechos. Cambia una composición sólo si mejora claramente el arco global.";
  return text;
}

// Goes with a contact sheet whose thumbnails must follow the order of `slides`. Each line pairs a
// slide id with the candidate ids allowed for it, which are the two values a decision in the reply
// has to name.
std::string globalAuditUserPrompt(const std::vector<domain::PlannedSlide>& slides,
                                  const std::map<std::string, std::vector<DeckCompositionCandidate>>& candidates,
                                  const domain::DeckOutline& outline) {
  std::string s = "Deck: " + outline.title + "\n";
  if (std::string art = artDirectionSummary(outline.artDirection); !art.empty()) s += "ADN visual:\n" + art + "\n";
  s += "Hoja de contacto: una miniatura por slide, en orden de lectura.\n";
  for (size_t i = 0; i < slides.size(); ++i) {
    const auto& slide = slides[i];
    s += fmt::format("{}. slideId={}; actual={}", i + 1, slide.id, slide.templateId);
    if (slide.composition) s += "; composición actual=" + slide.composition->candidateId;
    std::vector<std::string> ids;
    // A slide without an entry in the map keeps its line but has nothing after "alternativas
    // permitidas=", so the model is offered no change for it.
    if (auto it = candidates.find(slide.id); it != candidates.end())
      for (const auto& c : it->second) ids.push_back(c.id);
    s += "; alternativas permitidas=" + text::Join(ids, ", ") + "\n";
  }
  return s;
}

// Covers both replacing and inserting a slide; which of the two is wanted is stated in
// deckEditUserPrompt.
std::string deckEditSystemPrompt(const domain::DeckBrief& brief) {
  std::string s;
  s += "Eres un editor senior de presentaciones. Modificas UNA slide de un deck existente sin romper su historia ni "
       "su dirección de arte.\n";
  s += R"(Responde EXCLUSIVAMENTE con {"slides":[{...}]} usando el contrato de slide del estudio.)";
  s += "\n";
  // A full slide is asked for because the reply holds nothing but what the model writes: a table
  // or component it leaves out would be absent from the result.
  s += "Devuelve una slide COMPLETA, no un parche: conserva el copy, datos, tabla, componentes e imagen existente que "
       "el usuario no pidió cambiar.\n";
  s += "Nunca escribas coordenadas, estilos, HTML, XML, Markdown ni notas de producción: la aplicación compone y "
       "valida la geometría.\n";
  // An emptied assetId marks the slot as needing a new picture. If the old id stayed, the slot
  // would still point to an asset the deck holds and resolveDeckImages would have no reason to
  // replace it.
  s += "Una solicitud de imagen debe usar image-slot con purpose concreto; si el usuario pide cambiar la imagen, "
       "reemplaza su purpose y deja assetId vacío.\n";
  s += "No inventes cifras, citas, fuentes, personas ni resultados. El texto visible debe ser completo, específico y "
       "dirigido a la audiencia.\n";
  s += "Respeta la cantidad elegida: " + textAmountPhrase(brief.density) + ".\n";
  s += "Si la petición crea una slide nueva, debe aportar una idea que conecte la slide anterior con la siguiente; no "
       "repitas una conclusión ya expuesta.\n";
  return s;
}

// Both operations receive the active slide in full. It is the text to preserve when replacing, and
// the neighbour to continue from when inserting.
std::string deckEditUserPrompt(std::string_view operation, const std::vector<domain::PlannedSlide>& earlier,
                               std::string_view instruction, const domain::DeckBrief& brief,
                               const domain::DeckOutline& outline, const domain::DeckOutlineSlide& outlineSlide,
                               const domain::PlannedSlide& current) {
  std::string s = briefSummary(brief) + "\n";
  s += "Deck: " + outline.title + "\n";
  if (std::string art = artDirectionSummary(outline.artDirection); !art.empty())
    s += "ADN visual que debes conservar:\n" + art + "\n";
  // Here `earlier` should hold the slides before the active one, as the heading tells the model;
  // an empty list removes the section.
  if (std::string ledger = designLedger(earlier); !ledger.empty())
    s += "Slides anteriores (no repitas su silueta):\n" + ledger + "\n";
  // The comparison is exact, and any operation other than "insertAfter" is worded as a
  // replacement.
  s += operation == "insertAfter" ? "OPERACIÓN: inserta una nueva slide DESPUÉS de la slide activa.\n"
                                  : "OPERACIÓN: reemplaza la composición de la slide activa.\n";
  s += "Instrucción del usuario: " + std::string(text::TrimSpace(instruction)) + "\n";
  s += "Contexto narrativo de la slide: " + outlineSlideContext(outlineSlide) + "\n";
  s += "Slide actual (fuente que debes preservar salvo petición contraria):\n" + compactSlideJSON(current) + "\n";
  // Repeats the reply shape after the slide JSON, because the single object printed just above
  // lacks the "slides" wrapper the reply needs.
  s += R"(Devuelve una sola slide completa en {"slides":[...]}.)";
  s += "\n";
  return s;
}

}  // namespace nuvra::ai::deck
