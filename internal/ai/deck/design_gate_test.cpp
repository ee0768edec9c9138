/*
 * Tests the deck gate through its finding text, building decks that break one chosen rule while
 * passing the rules checked before it. That order matters throughout: the gate stops at its first
 * finding, so a deck that also broke an earlier rule would give another message. Threshold tests
 * sweep deck sizes and try both the exact limit and one step past it. Composed slides come from
 * the real candidate generator, because the gate checks their geometry.
 */
#include "internal/ai/deck/design_gate.h"

#include <gtest/gtest.h>

#include "internal/ai/deck/candidates.h"

namespace nuvra::ai::deck {
namespace {

using domain::PlannedComponent;
using domain::PlannedSlide;

// Minimums as the product states them, by deck size.
int MinLayouts(int n) { return n >= 12 ? 5 : n >= 8 ? 4 : n >= 5 ? 3 : 2; }
// The limits are written out again instead of being read from the gate, so a threshold changed on
// one side makes the sweeps fail.
int MinVisual(int n) { return (n + 1) / 2; }
int MinSignificant(int n) { return (3 * n + 3) / 4; }
int MaxUses(int n) { return (n + 2) / 3; }

PlannedSlide On(std::string templateId, std::vector<std::string> components = {}) {
  PlannedSlide s;
  s.id = "s";
  s.title = "Una conclusión";
  s.templateId = std::move(templateId);
  for (auto& c : components) s.components.push_back(PlannedComponent{std::move(c), {}, {}});
  return s;
}

// An empty string stands for a deck that passed.
std::string Finding(const std::vector<PlannedSlide>& deck) {
  Status s = validateDeckDesignQuality(deck);
  return s ? std::string() : s.error().Message();
}

// None of these names is on the gate's significant list, so slides on them become significant
// through their chart alone.
const std::vector<std::string> kVisualLayouts = {"media-right", "media-left", "two-column"};
const std::vector<std::string> kSignificantLayouts = {"statement", "quote", "section", "side-title", "three-points",
                                                      "cover"};
const std::vector<std::string> kPlainLayouts = {"title-bullets", "title-body", "title-only"};

// `visual` slides with a chart, then `significant` plain slides on significant
// layouts, then plain slides on ordinary layouts; each group cycles its list.
std::vector<PlannedSlide> Deck(int n, int visual, int significant, int layoutsLimit = 99) {
  // Deck(4, 2, 1) gives charts on media-right and media-left, then a bare statement slide, then a
  // bare title-bullets slide: 2 visual and 3 significant.
  std::vector<PlannedSlide> deck;
  for (int i = 0; i < n; ++i) {
    if (i < visual)
      deck.push_back(On(kVisualLayouts[i % std::min<int>(3, layoutsLimit)], {"chart"}));
    else if (i < visual + significant)
      deck.push_back(On(kSignificantLayouts[(i - visual) % kSignificantLayouts.size()]));
    else
      deck.push_back(On(kPlainLayouts[(i - visual - significant) % kPlainLayouts.size()]));
  }
  return deck;
}

TEST(DeckDesignGate, EmptyAndTinyDecks) {
  EXPECT_EQ(Finding({}), "no contiene slides");
  EXPECT_EQ(Finding({On("media-right", {"chart"})}), "sólo usa 1 layouts distintos; necesita al menos 2");
  EXPECT_EQ(Finding({On("media-right", {"chart"}), On("media-left", {"chart"})}), "");
  EXPECT_EQ(Finding({On("media-right", {"chart"}), On("media-right", {"chart"})}),
            "sólo usa 1 layouts distintos; necesita al menos 2");
  // This deck also lacks visual slides and overuses one layout, but the layout shortage is checked
  // first and is what gets reported.
  std::vector<PlannedSlide> six(6, On("title-bullets"));
  EXPECT_EQ(Finding(six), "sólo usa 1 layouts distintos; necesita al menos 3");
}

TEST(DeckDesignGate, LayoutThresholdsFrom1To30) {
  for (int n = 1; n <= 30; ++n) {
    const int need = MinLayouts(n);
    // Spreads n chart slides over k layouts in turn. With a chart on each slide, the visual and
    // significant checks cannot fail, which leaves the layout rules.
    auto Layouts = [n](int k) {
      std::vector<PlannedSlide> deck;
      const std::vector<std::string> all = {"media-right", "media-left", "two-column", "media-full", "media-top"};
      for (int i = 0; i < n; ++i) deck.push_back(On(all[i % k], {"chart"}));
      return deck;
    };
    // A single slide cannot show two layouts, so size 1 has no passing case here.
    if (n >= need) {
      EXPECT_EQ(Finding(Layouts(need)), "") << n;
    }
    // Too few layouts would often break the usage cap as well, but the variety check runs before
    // it.
    EXPECT_EQ(Finding(Layouts(std::min(need - 1, n))),
              fmt::format("sólo usa {} layouts distintos; necesita al menos {}", std::min(need - 1, n), need))
        << n;
  }
}

TEST(DeckDesignGate, VisualAndSignificantThresholdsFrom2To30) {
  for (int n = 2; n <= 30; ++n) {
    const int v = MinVisual(n), s = MinSignificant(n);
    // With no plain slides left, this meets the visual minimum exactly. The next deck swaps one
    // chart slide for a significant one, so only the visual count falls short.
    EXPECT_EQ(Finding(Deck(n, v, n - v)), "") << n;
    EXPECT_EQ(Finding(Deck(n, v - 1, n - v + 1)),
              fmt::format("sólo {} de {} slides usan imagen, componente, gráfica o tabla; necesita al menos {}", v - 1,
                          n, v))
        << n;
    // Now the significant minimum is met exactly. For n = 8, v is 4 and s is 6, so the deck has 4
    // chart slides, 2 significant ones and 2 plain ones.
    EXPECT_EQ(Finding(Deck(n, v, s - v)), "") << n;
    // Keeps the group size passed to Deck from going negative.
    if (s - v - 1 >= 0) {
      EXPECT_EQ(Finding(Deck(n, v, s - v - 1)),
                fmt::format("sólo {} de {} slides tienen una composición visual significativa; necesita al menos {}",
                            s - 1, n, s))
          << n;
    }
  }
}

TEST(DeckDesignGate, MostUsesOfOneLayoutFrom5To30) {
  // The remaining slides rotate over eight layouts so that none of these reaches the cap before
  // media-right does.
  const std::vector<std::string> others = {"media-left", "two-column",       "media-full", "media-top",
                                           "hero-media-right", "hero-media-left", "media-pair", "quote-media"};
  for (int n = 5; n <= 30; ++n) {
    auto WithUses = [&](int k) {
      std::vector<PlannedSlide> deck;
      for (int i = 0; i < n; ++i) deck.push_back(On(i < k ? "media-right" : others[(i - k) % others.size()], {"chart"}));
      return deck;
    };
    const int most = MaxUses(n);
    EXPECT_EQ(Finding(WithUses(most)), "") << n;
    // Variety must still hold here. At n = 5 the cap is 2, so three slides share media-right and
    // two take other layouts, which gives exactly the 3 layouts needed.
    EXPECT_EQ(Finding(WithUses(most + 1)),
              fmt::format("el layout \"media-right\" aparece {} veces; el máximo para este deck es {}", most + 1, most))
        << n;
  }
  // Below five slides there is no cap.
  EXPECT_EQ(Finding({On("media-right", {"chart"}), On("media-right", {"chart"}), On("media-right", {"chart"}),
                     On("media-left", {"chart"})}),
            "");
}

TEST(DeckDesignGate, WhatCountsAsVisualAndAsLayout) {
  // Unknown component ids are not visual; unknown templates add no layout.
  EXPECT_EQ(Finding({On("media-right", {"hologram"}), On("media-left", {" chart "}), On("two-column")}),
            "sólo 1 de 3 slides usan imagen, componente, gráfica o tabla; necesita al menos 2");
  // A table makes the slide visual without any component.
  PlannedSlide table = On("two-column");
  table.table = domain::PlannedTable{};
  // Now two visual slides pass; the hologram slide is not significant either.
  EXPECT_EQ(Finding({On("media-right", {"hologram"}), On("media-left", {" chart "}), table}),
            "sólo 2 de 3 slides tienen una composición visual significativa; necesita al menos 3");
  // All three slides are visual, and the padded media-left is trimmed to a known id, so it is the
  // one layout counted.
  EXPECT_EQ(Finding({On("mystery", {"chart"}), On("mystery", {"chart"}), On(" media-left ", {"chart"})}),
            "sólo usa 1 layouts distintos; necesita al menos 2");
}

// A candidate-composed slide that passes the geometry check, with its
// archetype renamed (the archetype does not move blocks).
PlannedSlide Composed(std::vector<std::string> components, std::vector<std::string> bullets, std::string archetype,
                      std::string templateId) {
  // The template starts empty, and the loop below picks the candidate that landed on the requested
  // one.
  PlannedSlide s = On("", std::move(components));
  s.bullets.items = std::move(bullets);
  auto cs = generateSlideCandidates({}, s, domain::DeckOutlineSlide{}, domain::DeckArtDirection{},
                                    domain::DeckBrief{}.Normalize());
  for (auto& c : cs) {
    if (c.slide.templateId != templateId) continue;
    c.slide.composition->archetype = std::move(archetype);
    return c.slide;
  }
  // Records a failure without stopping, so the helper still has a slide to return.
  ADD_FAILURE() << "no candidate on " << templateId;
  return s;
}

// Six slides need at least (6 + 1) / 2 = 3 composed ones before these checks apply, and then three
// distinct archetypes.
TEST(DeckDesignGate, ArchetypesAndRhythmApplyOnlyToCandidateComposedDecks) {
  PlannedSlide a1 = Composed({"chart"}, {"Un dato"}, "uno", "media-right");
  // The copy keeps the template, so a1 and a2 form an adjacent pair even though their archetypes
  // differ.
  PlannedSlide a2 = a1;
  a2.composition->archetype = "dos";
  PlannedSlide b1 = Composed({"image-slot"}, {}, "tres", "hero-media-right");
  PlannedSlide b2 = b1;
  PlannedSlide c = On("big-number", {"stat-highlight"});
  PlannedSlide d = On("media-full", {"image-slot"});
  // Two adjacent pairs on the same template, three composed slides with three archetypes.
  EXPECT_EQ(Finding({a1, a2, b1, b2, c, d}),
            "hay 2 repeticiones adyacentes de la misma silueta; el ritmo global admite como máximo una");
  // Only two composed slides: archetype and rhythm checks are skipped.
  PlannedSlide plainB = On("hero-media-right", {"image-slot"});
  // The two adjacent pairs are still there, yet the gate returns Ok before it looks at them.
  EXPECT_EQ(Finding({a1, a2, plainB, plainB, c, d}), "");
  // Three composed slides but two archetypes.
  PlannedSlide b3 = b1;
  // Reusing an archetype leaves two distinct ones. The deck also has two adjacent pairs, but the
  // archetype count is checked first.
  b3.composition->archetype = "uno";
  EXPECT_EQ(Finding({a1, a2, b3, On("hero-media-right", {"image-slot"}), c, d}),
            "el deck sólo usa 2 arquetipos compositivos; necesita al menos 3");
}

TEST(DeckDesignGate, SameSilhouette) {
  PlannedSlide x = On("media-right"), y = On("media-left");
  EXPECT_FALSE(sameSilhouette(x, y));
  // The templates differ, so the match has to come from equal archetype and balance.
  x.composition = domain::PlannedComposition{"", "split", "", "left", "", ""};
  y.composition = domain::PlannedComposition{"", "split", "", "left", "", ""};
  EXPECT_TRUE(sameSilhouette(x, y));
  y.composition->balance = "right";
  EXPECT_FALSE(sameSilhouette(x, y));
  // Two empty archetypes do not match, even with equal balances.
  x.composition->archetype = y.composition->archetype = "";
  y.composition->balance = "left";
  EXPECT_FALSE(sameSilhouette(x, y));
  // Padding is kept in the comparison: equal padded ids match, while a padded id differs from the
  // bare one.
  EXPECT_TRUE(sameSilhouette(On(" a"), On(" a")));
  EXPECT_FALSE(sameSilhouette(On("a"), On(" a")));
}

// One slide on an unknown template would also fail layout variety, so the geometry message proves
// which check runs first.
TEST(DeckDesignGate, GeometryOfComposedSlidesComesFirst) {
  PlannedSlide broken = On("no-such-template", {"chart"});
  // The spaces reappear in the expected message, because the gate quotes the title untrimmed.
  broken.title = " Título ";
  // The non-empty candidate id is what makes the gate check this slide's geometry.
  broken.composition = domain::PlannedComposition{"x", "a", "", "", "", ""};
  EXPECT_EQ(Finding({broken}),
            "la composición de \" Título \" no superó el preflight geométrico: la plantilla necesitó reparación");
}

}  // namespace
}  // namespace nuvra::ai::deck
