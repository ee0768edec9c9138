/*
 * Holds the table of slide components and looks rows up by id. The rows are built on the first
 * call that needs them and then stay in one static vector, which the lookup scans from the front.
 * Callers get references and pointers into that vector, not copies, so its rows must never move or
 * change after they are built.
 */
#include "internal/ai/domain/slide_components.h"

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::domain {

namespace {

// Rows are filled by position in the order of the descriptor's fields, so a field added or moved
// in the struct must be added or moved in each row here. Several neighbouring fields are strings,
// and swapping two of them would still compile. The row order is what callers see, and the
// template lists go from best to least suited.
std::vector<PresentationComponentDescriptor> BuildComponents() {
  return {
      {"animated-text", 1, "Texto animado", "texto",
       "Una frase muy corta que aparece palabra por palabra y funciona como protagonista visual.",
       "Portada alternativa, transición narrativa o afirmación memorable; nunca para un párrafo.",
       R"({"text":"frase corta","align":"left|center|right","bold":true})",
       R"({"text":"La ventaja ya cambió de manos","align":"center","bold":true})",
       {"media-full", "hero-media-right", "hero-media-left"}},
      {"callout", 1, "Aviso", "énfasis", "Destaca una definición, advertencia, recomendación o idea clave.",
       "Una idea necesita más jerarquía que una viñeta, pero no merece una slide completa.",
       R"({"icon":"emoji breve","title":"título corto","body":"una o dos frases"})",
       R"({"icon":"⚠️","title":"Riesgo principal","body":"La adopción cae si el primer valor tarda más de una semana."})",
       {"media-right", "media-left", "two-column", "side-title"}},
      {"carousel", 1, "Carrusel", "secuencia", "Presenta de tres a seis pasos, hitos o casos uno por uno.",
       "El orden importa y mostrar todos los elementos a la vez saturaría la slide.",
       R"({"slides":[{"title":"hito o paso","body":"explicación breve"}],"autoplayMs":0})",
       R"({"slides":[{"title":"Descubrir","body":"Validar la necesidad."},{"title":"Probar","body":"Medir el comportamiento."},{"title":"Escalar","body":"Automatizar lo que funcionó."}],"autoplayMs":0})",
       {"media-full", "media-right", "media-left"}},
      {"chart", 1, "Gráfica", "datos", "Compara magnitudes numéricas por categoría con barras.",
       "Existen entre dos y ocho valores reales comparables; no inventar datos para justificarla.",
       R"({"title":"qué se compara","data":[{"label":"categoría","value":123}]})",
       R"({"title":"Conversión por canal","data":[{"label":"Orgánico","value":34},{"label":"Pago","value":21},{"label":"Partners","value":46}]})",
       {"media-full", "media-right", "media-left", "hero-media-right"}},
      {"image-slot", 1, "Imagen", "media",
       "Solicita un encuadre editorial que el sistema buscará, verificará y embeberá automáticamente.",
       "Una fotografía, ilustración, retrato, objeto, lugar o captura aportaría significado; no usar como relleno "
       "decorativo.",
       R"({"assetId":"","purpose":"descripción concreta de la imagen necesaria","alt":"texto alternativo","fit":"cover|contain","radius":12})",
       R"({"assetId":"","purpose":"Retrato horizontal del equipo trabajando en el prototipo","alt":"Equipo reunido alrededor de un prototipo","fit":"cover","radius":12})",
       {"hero-media-right", "hero-media-left", "media-right", "media-left", "media-full", "media-top", "media-pair",
        "quote-media"}},
      {"stat-highlight", 1, "Dato destacado", "datos", "Convierte una cifra central en el foco visual de la slide.",
       "Un porcentaje, cantidad o métrica real resume el argumento.",
       R"({"value":87,"prefix":"","suffix":"%","label":"descripción breve","align":"center"})",
       R"({"value":87,"prefix":"","suffix":"%","label":"de los usuarios completa la activación","align":"center"})",
       {"big-number", "media-full", "hero-media-right"}},
  };
}

}  // namespace

const std::vector<PresentationComponentDescriptor>& PresentationComponents() {
  // A function-local static is initialised once even when several threads make the first call
  // together. The vector is const from then on, so readers need no lock.
  static const std::vector<PresentationComponentDescriptor> table = BuildComponents();
  return table;
}

const PresentationComponentDescriptor* FindPresentationComponent(std::string_view id) {
  // A view into the caller's text is enough, because it is used only for the comparisons below and
  // does not leave the function. For example, " chart\n" is compared as "chart".
  std::string_view want = text::TrimSpace(id);
  // The loop must bind by reference: the address of a copy would dangle after return, while this
  // one points into the static table and stays valid until the program ends.
  for (const auto& c : PresentationComponents())
    if (c.id == want) return &c;
  // An unknown or blank id ends here, since no row has an empty id.
  return nullptr;
}

}  // namespace nuvra::ai::domain
