/*
 * Fills the image slots of a planned deck. It walks a copy of the slides, turns each open slot
 * into an image intent, and writes the id of the resolved asset into the slot's props while the
 * asset itself goes into a map under that same id, so a caller needs both halves of the result. A
 * slot that can't be filled costs a warning and the walk goes on.
 */
#include <fmt/format.h>

#include "internal/ai/deck/studio.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::deck {

namespace {

// A missing key, a value that isn't a string and blank text all give an empty string, so {"alt",
// 3} reads as no alt.
std::string textProp(const std::map<std::string, json::Value>& props, const std::string& key) {
  auto it = props.find(key);
  if (it == props.end() || !it->second.is_string()) return {};
  return std::string(text::TrimSpace(it->second.get_ref<const std::string&>()));
}

struct Framing {
  const char* hint;
  const char* ratio;
};

// Ids match exactly, case included; others get the editorial framing.
Framing framingFor(std::string_view templateId) {
  constexpr const char* kVertical = "encuadre vertical o casi cuadrado; sujeto principal hacia el centro";
  if (templateId == "media-top" || templateId == "media-full") return {"encuadre horizontal panorámico", "16:9"};
  if (templateId == "media-left" || templateId == "media-right") return {kVertical, "4:3"};
  if (templateId == "quote-media" || templateId == "hero-media-left" || templateId == "hero-media-right") {
    return {kVertical, "4:5"};
  }
  return {"encuadre editorial limpio", "4:3"};
}

}  // namespace

DeckImages Studio::resolveDeckImages(const Context& ctx, const std::vector<domain::PlannedSlide>& slides,
                                     const std::set<std::string>& deckAssets) const {
  DeckImages out;
  out.slides = slides;
  for (auto& slide : out.slides) {
    for (size_t i = 0; i < slide.components.size(); ++i) {
      auto& component = slide.components[i];
      if (text::TrimSpace(component.componentId) != "image-slot") continue;
      std::map<std::string, json::Value> props = component.props;
      // An asset id counts only when it names an asset the deck holds; any
      // other is a request still to resolve.
      if (std::string assetId = textProp(props, "assetId"); !assetId.empty()) {
        if (deckAssets.contains(assetId)) continue;
        // Dropped from the slot right away, so that one which then fails or has no purpose doesn't
        // keep an id without an asset.
        props.erase("assetId");
        component.props = props;
      }
      std::string purpose = textProp(props, "purpose");
      if (purpose.empty()) {
        out.warnings.push_back(fmt::format(
            "La diapositiva {} pidió una imagen sin describirla; se dejó el hueco editable.", text::Quote(slide.title)));
        continue;
      }
      Framing framing = framingFor(slide.templateId);
      domain::ImageIntent intent;
      // The number is the component's place on the slide, counted over all components: an image
      // behind a callout on s4 becomes s4-image-2.
      intent.id = fmt::format("{}-image-{}", slide.id, i + 1);
      intent.query = purpose;
      intent.purpose = purpose + " · " + framing.hint;
      intent.alt = textProp(props, "alt");
      if (intent.alt.empty()) intent.alt = purpose;
      intent.aspectRatio = framing.ratio;

      ++out.requested;
      auto image = resolveImage ? resolveImage(ctx, web.get(), intent)
                                : media::ResolveImage(ctx, web.get(), intent, network);
      if (!image) {
        out.warnings.push_back(fmt::format(
            "No se encontró una imagen verificable para {}; el hueco sigue disponible para elegirla manualmente.",
            text::Quote(slide.title)));
        continue;
      }
      props["assetId"] = image->assetId;
      component.props = std::move(props);
      out.assets[image->assetId] = image->asset;
      ++out.resolved;
    }
  }
  return out;
}

}  // namespace nuvra::ai::deck
