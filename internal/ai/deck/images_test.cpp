/*
 * Checks how image slots are resolved, with a fake resolver in place of the network save for one
 * run on the default one. The tests build slides by hand, run them through the studio and compare
 * the returned slides, assets, warnings and counters, often along with the intents the fake
 * recorded. Expected slides are mostly a copy of the input with the few changed props set, so a
 * prop lost on the way shows up too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/deck/fakes_for_test.h"
#include "internal/ai/deck/studio.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::deck {
namespace {

using domain::PlannedComponent;
using domain::PlannedSlide;
using Props = std::map<std::string, json::Value>;
using ::testing::ElementsAre;

PlannedComponent Component(std::string componentId, Props props = {}) {
  return PlannedComponent{std::move(componentId), std::move(props), {}};
}

PlannedSlide ImageSlide(std::string id, std::string title, std::string templateId, std::vector<PlannedComponent> components) {
  PlannedSlide s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.templateId = std::move(templateId);
  s.components = std::move(components);
  return s;
}

// Serialized text lets whole slides, nested props included, be compared in one EXPECT_EQ.
std::string JSON(const std::vector<PlannedSlide>& slides) { return *json::Marshal(slides); }

// The order in the constructor matters: Func() copies the failing list, so a query added
// afterwards would still resolve. The list of seen intents is shared instead, which is why
// f.resolver.seen shows what the studio asked for.
struct ImagesFixture {
  testing::FakeImageResolver resolver;
  Studio studio;
  explicit ImagesFixture(std::vector<std::string> failing = {}) {
    resolver.failing = std::move(failing);
    studio.resolveImage = resolver.Func();
  }
  DeckImages Run(const std::vector<PlannedSlide>& slides, const std::set<std::string>& deckAssets = {}) {
    // Taken before the call, so that each test using Run also proves that the input isn't
    // modified.
    auto before = JSON(slides);
    auto out = studio.resolveDeckImages(Context::Background(), slides, deckAssets);
    EXPECT_EQ(JSON(slides), before) << "the input slides changed";
    EXPECT_EQ(out.slides.size(), slides.size());
    return out;
  }
};

// Two ways for a component to be passed over: a callout isn't an image slot even with a purpose,
// and s2 already holds asset-7. The blanks around the component id and the asset id are trimmed
// for the comparison only; the JSON check shows that they stay in the slide.
TEST(ResolveDeckImages, NothingToResolveLeavesTheDeckAlone) {
  std::vector<PlannedSlide> deck = {
      ImageSlide("s1", "Portada", "cover", {Component("callout", {{"text", "hola"}, {"purpose", "foto de playa"}})}),
      ImageSlide("s2", "Datos", "media-right",
            {Component(" image-slot ", {{"assetId", " asset-7 "}, {"purpose", "mapa"}, {"alt", "Mapa"}})}),
      ImageSlide("s3", "Vacía", "title-only", {}),
  };
  ImagesFixture f;
  auto out = f.Run(deck, {"asset-7"});
  EXPECT_EQ(JSON(out.slides), JSON(deck));
  EXPECT_TRUE(out.assets.empty());
  EXPECT_TRUE(out.warnings.empty());
  EXPECT_EQ(out.requested, 0);
  EXPECT_EQ(out.resolved, 0);
  EXPECT_TRUE(f.resolver.seen->empty());
}

// The last three cases land on the default framing: an id without a rule of its own, one that
// differs only in case, and an empty one.
TEST(ResolveDeckImages, FramingAndRatioFollowTheTemplate) {
  constexpr const char* kVertical = "encuadre vertical o casi cuadrado; sujeto principal hacia el centro";
  struct Case {
    const char* templateId;
    const char* hint;
    const char* ratio;
  } cases[] = {
      {"media-top", "encuadre horizontal panorámico", "16:9"},
      {"media-full", "encuadre horizontal panorámico", "16:9"},
      {"media-left", kVertical, "4:3"},
      {"media-right", kVertical, "4:3"},
      {"quote-media", kVertical, "4:5"},
      {"hero-media-left", kVertical, "4:5"},
      {"hero-media-right", kVertical, "4:5"},
      {"media-pair", "encuadre editorial limpio", "4:3"},
      {"Media-Top", "encuadre editorial limpio", "4:3"},
      {"", "encuadre editorial limpio", "4:3"},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case keeps the recorded intents at one, so front() is the case's
    // own.
    ImagesFixture f;
    f.Run({ImageSlide("s1", "Título", c.templateId, {Component("image-slot", {{"purpose", "paneles solares"}})})});
    ASSERT_EQ(f.resolver.seen->size(), 1u) << c.templateId;
    const auto& intent = f.resolver.seen->front();
    EXPECT_EQ(intent.purpose, std::string("paneles solares · ") + c.hint) << c.templateId;
    EXPECT_EQ(intent.aspectRatio, c.ratio) << c.templateId;
  }
}

// The props cover the fallbacks for alt: given text is trimmed, while blank text and the number 3
// both give way to the purpose. The blank asset id on the second slot counts as none, so that slot
// is requested too.
TEST(ResolveDeckImages, ResolvedSlotsGetTheirAssets) {
  std::vector<PlannedSlide> deck = {
      ImageSlide("s3", "Dos imágenes", "media-pair",
            {Component("image-slot", {{"purpose", "  techo con paneles "}, {"alt", " Techo solar "}, {"caption", "c"}}),
             Component("image-slot", {{"purpose", "granja solar"}, {"alt", "   "}, {"assetId", "  "}}),
             Component("stat-highlight", {{"value", "40%"}})}),
      ImageSlide("s4", "Otra", "media-top",
            {Component("callout", {{"text", "x"}}), Component("image-slot", {{"purpose", "inversor"}, {"alt", 3}})}),
  };
  ImagesFixture f;
  auto out = f.Run(deck);

  std::vector<std::string> ids, queries, alts;
  for (const auto& intent : *f.resolver.seen) {
    ids.push_back(intent.id);
    queries.push_back(intent.query);
    alts.push_back(intent.alt);
    EXPECT_EQ(intent.sourceUrl + intent.caption + intent.placement, "");
  }
  // There is no s4-image-1, since the callout takes the first place on that slide.
  EXPECT_THAT(ids, ElementsAre("s3-image-1", "s3-image-2", "s4-image-2"));
  EXPECT_THAT(queries, ElementsAre("techo con paneles", "granja solar", "inversor"));
  EXPECT_THAT(alts, ElementsAre("Techo solar", "granja solar", "inversor"));
  EXPECT_EQ(f.resolver.seen->front().purpose, "techo con paneles · encuadre editorial limpio");

  // All old props stay; only "assetId" is written.
  auto want = deck;
  want[0].components[0].props["assetId"] = "ai-s3-image-1";
  want[0].components[1].props["assetId"] = "ai-s3-image-2";
  want[1].components[1].props["assetId"] = "ai-s4-image-2";
  EXPECT_EQ(JSON(out.slides), JSON(want));
  std::vector<std::string> assetIds;
  for (const auto& [id, asset] : out.assets) {
    assetIds.push_back(id);
    EXPECT_EQ(asset.mime, "image/png");
  }
  EXPECT_THAT(assetIds, ElementsAre("ai-s3-image-1", "ai-s3-image-2", "ai-s4-image-2"));
  EXPECT_TRUE(out.warnings.empty());
  EXPECT_EQ(out.requested, 3);
  EXPECT_EQ(out.resolved, 3);
}

// The queries "nada" and "tampoco" fail, so three requests give one asset and two warnings, and
// the slide in between is still resolved.
TEST(ResolveDeckImages, FailedRequestsWarnAndKeepTheSlot) {
  std::vector<PlannedSlide> deck = {
      ImageSlide("s1", "Uno", "media-left", {Component("image-slot", {{"purpose", "nada"}, {"alt", "A"}, {"fit", "cover"}})}),
      ImageSlide("s2", "Dos", "media-left", {Component("image-slot", {{"purpose", "sol"}})}),
      ImageSlide("s3", "Tres \"citado\"", "media-left", {Component("image-slot", {{"purpose", "tampoco"}, {"assetId", 9}})}),
  };
  ImagesFixture f({"nada", "tampoco"});
  auto out = f.Run(deck);
  EXPECT_EQ(out.requested, 3);
  EXPECT_EQ(out.resolved, 1);
  EXPECT_THAT(out.warnings,
              ElementsAre("No se encontró una imagen verificable para \"Uno\"; el hueco sigue disponible para elegirla "
                          "manualmente.",
                          "No se encontró una imagen verificable para \"Tres \\\"citado\\\"\"; el hueco sigue disponible "
                          "para elegirla manualmente."));
  // A failed slot keeps its props as they came, including "fit", which plays no part in the
  // request.
  EXPECT_EQ(out.slides[0].components[0].props, deck[0].components[0].props);
  EXPECT_EQ(out.slides[2].components[0].props, deck[2].components[0].props);
  EXPECT_EQ(out.slides[1].components[0].props.at("assetId"), "ai-s2-image-1");
  EXPECT_EQ(out.assets.size(), 1u);

  // The real resolver without a searcher fails every request, and each still counts.
  Studio bare;
  auto plain = bare.resolveDeckImages(Context::Background(), {deck[1]});
  EXPECT_EQ(plain.requested, 1);
  EXPECT_EQ(plain.resolved, 0);
  EXPECT_THAT(plain.warnings, ElementsAre(::testing::HasSubstr("\"Dos\"")));
  EXPECT_EQ(JSON(plain.slides), JSON({deck[1]}));
}

// A blank purpose and a numeric one both read as empty. That check comes before the counter and
// the resolver, hence requested stays 0 and no intent is recorded.
TEST(ResolveDeckImages, SlotWithoutPurposeWarnsUncounted) {
  std::vector<PlannedSlide> deck = {
      ImageSlide("s1", "Sin \"foto\"", "media-top", {Component("image-slot", {{"purpose", "  "}, {"alt", "x"}})}),
      ImageSlide("s2", "Número", "media-top", {Component("image-slot", {{"purpose", 12}})}),
  };
  ImagesFixture f;
  auto out = f.Run(deck);
  EXPECT_THAT(out.warnings,
              ElementsAre("La diapositiva \"Sin \\\"foto\\\"\" pidió una imagen sin describirla; se dejó el hueco editable.",
                          "La diapositiva \"Número\" pidió una imagen sin describirla; se dejó el hueco editable."));
  EXPECT_EQ(JSON(out.slides), JSON(deck));
  EXPECT_EQ(out.requested, 0);
  EXPECT_TRUE(f.resolver.seen->empty());
}

// The model may write an asset id of its own into a slot; only an id of an
// asset the deck holds means the slot is filled.
TEST(ResolveDeckImages, AssetIdsOutsideTheDeckAreRequests) {
  // Four slots, four outcomes: the first id is in the deck and stays, the second is invented but
  // its purpose resolves, the third has a purpose that fails, and the last has no purpose to ask
  // with.
  std::vector<PlannedSlide> deck = {
      ImageSlide("s1", "Uno", "media-top",
            {Component("image-slot", {{"purpose", "faro"}, {"assetId", "ai-s1-image-1"}}),
             Component("image-slot", {{"purpose", "puerto"}, {"assetId", "foto-inventada"}})}),
      ImageSlide("s2", "Dos", "media-top",
            {Component("image-slot", {{"purpose", "niebla"}, {"assetId", "otra-inventada"}, {"alt", "Niebla"}}),
             Component("image-slot", {{"assetId", "tercera-inventada"}})}),
  };
  ImagesFixture f({"niebla"});
  auto out = f.Run(deck, {"ai-s1-image-1"});

  auto want = deck;
  want[0].components[1].props["assetId"] = "ai-s1-image-2";
  // Both unfilled slots lose their invented id, so neither points at an asset that isn't there.
  want[1].components[0].props.erase("assetId");
  want[1].components[1].props.erase("assetId");
  EXPECT_EQ(JSON(out.slides), JSON(want));
  // Only "puerto" and "niebla" reach the resolver; "faro" is filled and the fourth slot stops at
  // its empty purpose.
  EXPECT_EQ(out.requested, 2);
  EXPECT_EQ(out.resolved, 1);
  ASSERT_EQ(out.assets.size(), 1u);
  EXPECT_TRUE(out.assets.contains("ai-s1-image-2"));
  EXPECT_THAT(out.warnings,
              ElementsAre(::testing::StartsWith("No se encontró una imagen verificable para \"Dos\""),
                          ::testing::StartsWith("La diapositiva \"Dos\" pidió una imagen sin describirla")));
}

}  // namespace
}  // namespace nuvra::ai::deck
