/*
 * Checks how a deck brief is cleaned up and how the deck types look as JSON. The brief tests build
 * a value, call Normalize and compare the returned copy, then derive the bullet limit from its
 * density. The JSON test compares whole strings, so a change in field order or in which empty
 * fields are left out fails it.
 */
#include "internal/ai/domain/deck.h"

#include <gtest/gtest.h>

namespace nuvra::ai::domain {
namespace {

TEST(DeckBrief, NormalizeSlideCount) {
  // Zero and negative counts become 8; other counts are clamped to the range 3 to 30, so 1 gives 3
  // and 31 gives 30.
  const std::pair<int64_t, int64_t> cases[] = {{0, 8}, {1, 3}, {3, 3}, {30, 30}, {31, 30}, {-5, 8}, {12, 12}};
  for (auto [in, want] : cases) {
    EXPECT_EQ(DeckBrief{.slideCount = in}.Normalize().slideCount, want) << in;
  }
}

TEST(DeckBrief, NormalizeTextsLanguageAndDensity) {
  DeckBrief in{.topic = "  Tema ", .audience = " a ", .goal = " g ", .tone = " t ", .themeId = " clean-light ",
               .density = "Dense", .notes = " n "};
  DeckBrief out = in.Normalize();
  EXPECT_EQ(out.topic, "Tema");
  EXPECT_EQ(out.audience, "a");
  EXPECT_EQ(out.goal, "g");
  EXPECT_EQ(out.tone, "t");
  EXPECT_EQ(out.notes, "n");
  // Unlike the free texts above, the theme id keeps its spaces.
  EXPECT_EQ(out.themeId, " clean-light ");
  EXPECT_EQ(out.language, "es");
  // Density is matched by exact case and spacing, so "Dense" falls back to "balanced" instead of
  // matching "dense".
  EXPECT_EQ(out.density, "balanced");
  EXPECT_EQ(in.topic, "  Tema ");  // the receiver is unchanged

  EXPECT_EQ(DeckBrief{.language = " en "}.Normalize().language, " en ");
  EXPECT_EQ(DeckBrief{.density = " dense "}.Normalize().density, "balanced");
  for (const char* d : {"airy", "balanced", "dense", "extensive"}) {
    EXPECT_EQ(DeckBrief{.density = d}.Normalize().density, d);
  }
}

TEST(DeckBrief, MaxBullets) {
  EXPECT_EQ(DeckBrief{.density = "extensive"}.Normalize().MaxBulletsPerSlide(), 6);
  EXPECT_EQ(DeckBrief{.density = "airy"}.Normalize().MaxBulletsPerSlide(), 2);
  EXPECT_EQ(DeckBrief{.density = "dense"}.Normalize().MaxBulletsPerSlide(), 5);
  EXPECT_EQ(DeckBrief{.density = "whatever"}.Normalize().MaxBulletsPerSlide(), 3);
  // Without Normalize an unknown density still yields 3, the same limit as "balanced".
  EXPECT_EQ(DeckBrief{.density = "Dense"}.MaxBulletsPerSlide(), 3);
}

TEST(DeckJSON, Forms) {
  // An empty art direction and an empty slide list are still written, as {} and [].
  EXPECT_EQ(*json::Marshal(DeckOutline{.title = "T"}), R"({"title":"T","artDirection":{},"slides":[]})");
  DeckOutline o{.title = "T"};
  o.artDirection.concept_ = "mapa";
  o.slides = {{.id = "s1", .title = "t", .visualIntent = "chart"}};
  EXPECT_EQ(*json::Marshal(o),
            R"({"title":"T","artDirection":{"concept":"mapa"},"slides":[{"id":"s1","title":"t","visualIntent":"chart"}]})");
  EXPECT_EQ(*json::Marshal(DeckBrief{}), R"({"topic":""})");
  EXPECT_EQ(*json::Marshal(DeckStudioRequest{}), R"({"provider":"","model":"","brief":{"topic":""}})");
  EXPECT_EQ(*json::Marshal(DeckGenerationReport{}), R"({"slideCount":0})");

  auto req = json::Unmarshal<DeckEditRequest>(
      R"({"provider":"openai","model":"m","brief":{"topic":"x"},"document":{"schemaVersion":2,"kind":"presentation",)"
      R"("metadata":{"title":"D"},"layout":{},"blocks":[]},"selectedSlideIndex":2,"instruction":"i"})");
  ASSERT_TRUE(req) << req.error().Message();
  EXPECT_EQ(req->document.kind, "presentation");
  EXPECT_EQ(req->selectedSlideIndex, 2);
}

}  // namespace
}  // namespace nuvra::ai::domain
