/*
 * Checks the candidate pipeline stage by stage and then as a whole: ids, role filter, scoring,
 * generation, selection, top-up and geometry. Small builders supply slides with just the content a
 * rule looks at, and expected scores are written as the sums the scoring code adds up. Tests of
 * generateSlideCandidates and validateCandidateGeometry also run the real slide compiler and
 * placement, so a change to template capacity or placement can alter their results. The scoring,
 * selection and role tests need neither.
 */
#include "internal/ai/deck/candidates.h"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace nuvra::ai::deck {
namespace {

using domain::DeckArtDirection;
using domain::DeckOutlineSlide;
using domain::PlannedComponent;
using domain::PlannedSlide;
using ::testing::ElementsAre;

// Normalised because candidate generation expects its brief in that form.
domain::DeckBrief Brief() { return domain::DeckBrief{}.Normalize(); }

// The title is fixed and not empty, so a call without arguments gives a title-only slide. A table
// has a header and one data row and counts as one visual.
PlannedSlide Slide(std::vector<std::string> bullets = {}, std::string body = {}, std::vector<std::string> components = {},
                   bool table = false) {
  PlannedSlide s;
  s.id = "s1";
  s.title = "La adopción se duplica cuando el piloto es visible";
  s.bullets.items = std::move(bullets);
  s.body = std::move(body);
  for (auto& c : components) s.components.push_back(PlannedComponent{std::move(c), {}, {}});
  if (table) s.table = domain::PlannedTable{{{"Año", "Uso"}, {"2024", "12"}}};
  return s;
}

// Three is the one bullet count that three-points accepts, and it is also within the limit of
// side-title.
PlannedSlide ThreeBullets() { return Slide({"Primero llega el piloto", "Luego la evidencia", "Al final la escala"}); }

std::vector<std::string> Ids(const std::vector<DeckCompositionCandidate>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.id);
  return out;
}

// Collects template ids instead of recipes, so several recipes of one template count once.
// Geometry plays no part here.
std::set<std::string> TemplatesPassingRole(const PlannedSlide& slide, const DeckOutlineSlide& outline) {
  std::set<std::string> out;
  for (const auto& r : compositionRecipes()) {
    PlannedSlide c = slide;
    c.templateId = r.templateId;
    if (candidateMatchesRole(c, outline, r)) out.insert(r.templateId);
  }
  return out;
}

// Unique ids matter beyond this test: the sort breaks score ties by id, and the selection and
// top-up steps use ids to find duplicates.
TEST(CompositionRecipes, IdsAreUniqueAndNormalised) {
  ASSERT_EQ(compositionRecipes().size(), 39u);
  std::set<std::string> ids;
  for (const auto& r : compositionRecipes())
    ids.insert(compositionCandidateID(r.templateId, r.archetype, r.focalPoint, r.balance, r.rhythm, r.mediaTreatment));
  EXPECT_EQ(ids.size(), 39u);
  const auto& first = compositionRecipes().front();
  EXPECT_EQ(compositionCandidateID(first.templateId, first.archetype, first.focalPoint, first.balance, first.rhythm,
                                   first.mediaTreatment),
            "cover--editorial-opening--text--left--airy--none");
  // Spaces inside become dashes, outer spaces and dashes go, and the empty focal point remains as
  // an empty segment, hence the four dashes after "x".
  EXPECT_EQ(compositionCandidateID(" two words ", "-x-", "", "a b", "r", "m"), "two-words--x----a-b--r--m");
}

TEST(CandidateRoleFilter, Table) {
  DeckOutlineSlide none;
  // The spaces and capitals in " Cover " and "CITA" check that the filter normalises both fields
  // before it compares them.
  DeckOutlineSlide cover{"s1", "t", "", " Cover ", ""};
  DeckOutlineSlide section{"s1", "t", "", "section", ""};
  DeckOutlineSlide quote{"s1", "t", "", "", "Una CITA de la autora"};
  struct Case {
    const char* name;
    PlannedSlide slide;
    DeckOutlineSlide outline;
    std::set<std::string> want;
  };
  // Each set must match in full, so a template that passes by mistake also fails the case. A body
  // of one space counts as no text. Two components and a table make three visuals, so media-pair
  // drops out while the other image templates stay. A quotation adds its own template to those the
  // content already allows and takes none away.
  std::vector<Case> cases = {
      {"three bullets", ThreeBullets(), none, {"title-bullets", "side-title", "three-points"}},
      {"five bullets", Slide({"a", "b", "c", "d", "e"}), none, {"title-bullets"}},
      {"body only", Slide({}, "Una sola frase que sostiene la slide."), none, {"statement", "title-body", "side-title"}},
      {"title only", Slide(), none, {"title-only"}},
      {"cover role, title only", Slide(), cover, {"cover", "title-only"}},
      {"section role, title only", Slide(), section, {"section", "title-only"}},
      {"image without text", Slide({}, " ", {"image-slot"}), none,
       {"media-full", "media-top", "hero-media-right", "hero-media-left"}},
      {"image with text", Slide({"a"}, "", {"image-slot"}), none, {"media-right", "media-left", "two-column"}},
      {"stat with body", Slide({}, "Contexto breve.", {"stat-highlight"}), none,
       {"media-right", "media-left", "two-column", "big-number"}},
      {"two visuals, no text", Slide({}, "", {"chart", "image-slot"}), none,
       {"media-full", "media-top", "media-pair", "hero-media-right", "hero-media-left"}},
      {"two components and a table", Slide({}, "", {"chart", "image-slot"}, true), none,
       {"media-full", "media-top", "hero-media-right", "hero-media-left"}},
      {"quotation without visual", Slide({}, "La cita."), quote, {"statement", "title-body", "side-title", "quote"}},
      {"quotation with visual", Slide({}, "La cita.", {"image-slot"}), quote,
       {"media-right", "media-left", "two-column", "quote-media"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TemplatesPassingRole(c.slide, c.outline), c.want) << c.name;

  // A template without a rule is accepted here; rejecting ids the compiler does not know is the
  // job of the geometry check.
  CompositionRecipe unknown{"not-a-template", "a", "b", "c", "d", "e"};
  EXPECT_TRUE(candidateMatchesRole(ThreeBullets(), none, unknown));
}

// Calls the scorer directly with hand-built compositions, so the numbers do not depend on which
// recipes exist or fit.
TEST(CandidateScoring, Scenarios) {
  DeckOutlineSlide none;
  DeckArtDirection empty;
  PlannedSlide big = Slide({}, "Contexto breve.", {"stat-highlight"});
  big.templateId = "big-number";
  big.composition = domain::PlannedComposition{"", "data-spotlight", "data", "center", "airy", "none"};
  auto [bigScore, bigReasons] = scoreCompositionCandidate({}, big, none, empty);
  // 68 for having a visual plus 22 for the stat on its own template.
  EXPECT_EQ(bigScore, 90);
  EXPECT_THAT(bigReasons, ElementsAre("da al recurso visual una zona real", "convierte la cifra en el foco"));

  // Everything at once: chart data bonus, contrast, cinematic DNA, rhythm and treatment bonuses, a change of
  // silhouette but a repeated archetype.
  PlannedSlide chart = Slide({"a"}, "", {"chart"});
  chart.templateId = "media-right";
  chart.composition = domain::PlannedComposition{"", "cinematic-editorial", "media", "left", "airy", "bleed"};
  // The intent contains both "compar" and "secuen", but media-right is on neither list of
  // templates for those bonuses, so they add nothing to the sum below.
  DeckOutlineSlide comparing{"s2", "t", "Comparar dos periodos", "", "Secuencia"};
  DeckArtDirection art{"Editorial nocturno", "Cinematic", "Fotos a sangre", "Airy y amplio", "", ""};
  PlannedSlide previous = Slide();
  // Another template with the same archetype: the change of template earns 8 and the repeated
  // archetype takes it back.
  previous.templateId = "title-bullets";
  previous.composition = domain::PlannedComposition{"", "cinematic-editorial", "", "", "", ""};
  // Two earlier slides are passed, but the scorer reads just the last one.
  auto [score, reasons] = scoreCompositionCandidate({Slide(), previous}, chart, comparing, art);
  // In order: visual, chart, cinematic, editorial, rhythm, bleed, new template, repeated
  // archetype. The total is 113. The rhythm, bleed and archetype steps have no entry in the
  // reasons.
  EXPECT_EQ(score, 68 + 14 + 10 + 10 + 5 + 6 + 8 - 8);
  EXPECT_THAT(reasons, ElementsAre("da al recurso visual una zona real", "reserva superficie legible para los datos",
                                   "encaja con el ADN cinematográfico", "encaja con el ADN editorial",
                                   "cambia la silueta respecto a la slide anterior"));

  PlannedSlide framed = Slide({}, "", {"image-slot"});
  framed.templateId = "hero-media-left";
  framed.composition = domain::PlannedComposition{"", "cinematic-split", "text", "right", "balanced", "contained"};
  // The text names both contained images and a frame, yet the bonus of 6 is given once.
  DeckArtDirection contained{"", "", "Imágenes CONTENIDAS en marco", "", "", ""};
  auto [imgScore, imgReasons] = scoreCompositionCandidate({}, framed, none, contained);
  EXPECT_EQ(imgScore, 68 + 12 + 6);
  EXPECT_THAT(imgReasons, ElementsAre("da al recurso visual una zona real", "usa la imagen como evidencia editorial"));

  PlannedSlide carousel = Slide({}, "", {"carousel"});
  carousel.templateId = "media-top";
  carousel.composition = domain::PlannedComposition{"", "cinematic-panorama", "media", "center", "airy", "bleed"};
  DeckOutlineSlide sequence{"s3", "t", "", "", "secuencia de hitos"};
  auto [seqScore, seqReasons] = scoreCompositionCandidate({}, carousel, sequence, empty);
  // 68 for the visual, 12 for a carousel on media-top and 8 for the sequence named in the visual
  // intent.
  EXPECT_EQ(seqScore, 68 + 12 + 8);
  EXPECT_THAT(seqReasons, ElementsAre("da al recurso visual una zona real", "da continuidad visual a la secuencia",
                                      "refuerza la progresión"));
}

// No previous slide and no art direction leave the candidates tied at 60, so the ids alone decide
// the order. That is also why the centred title-bullets recipe represents its template: "center"
// sorts before "left".
TEST(SlideCandidates, FirstSlideWithThreeBullets) {
  auto cs = generateSlideCandidates({}, ThreeBullets(), DeckOutlineSlide{}, DeckArtDirection{}, Brief());
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_THAT(Ids(cs), ElementsAre("side-title--asymmetric-editorial--text--asymmetric--balanced--none",
                                   "three-points--horizontal-sequence--text--center--balanced--none",
                                   "title-bullets--evidence-stack--text--center--compact--none"));
  for (const auto& c : cs) {
    EXPECT_EQ(c.score, 60) << c.id;
    EXPECT_THAT(c.reasons, ElementsAre("conserva una jerarquía legible")) << c.id;
    ASSERT_TRUE(c.slide.composition);
    EXPECT_EQ(c.slide.composition->candidateId, c.id);
    EXPECT_EQ(c.slide.title, ThreeBullets().title);
  }
  EXPECT_EQ(cs[0].slide.templateId, "side-title");
}

TEST(SlideCandidates, SecondSlideAfterTitleBulletsPrefersANewSilhouette) {
  // This slide has a template but no composition, so the deduction for a repeated archetype cannot
  // apply.
  PlannedSlide previous = Slide({"x"});
  previous.templateId = "title-bullets";
  std::vector<DeckCompositionCandidate> all;
  for (const auto& r : compositionRecipes()) {
    if (r.templateId != "title-bullets") continue;
    PlannedSlide c = ThreeBullets();
    c.templateId = r.templateId;
    c.composition = domain::PlannedComposition{"", r.archetype, r.focalPoint, r.balance, r.rhythm, r.mediaTreatment};
    auto [score, reasons] = scoreCompositionCandidate({previous}, c, DeckOutlineSlide{}, DeckArtDirection{});
    // 60 - 22, with the fallback reason, as a deduction brings none of its own.
    EXPECT_EQ(score, 38);
    EXPECT_THAT(reasons, ElementsAre("conserva una jerarquía legible"));
  }
  // side-title and three-points reach 60 + 8 = 68. The third place goes to title-bullets despite
  // its 38, because the selection takes one candidate per template first.
  auto cs = generateSlideCandidates({previous}, ThreeBullets(), DeckOutlineSlide{}, DeckArtDirection{}, Brief());
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].score, 68);
  EXPECT_THAT(cs[0].reasons, ElementsAre("cambia la silueta respecto a la slide anterior"));
  EXPECT_EQ(cs[1].score, 68);
  EXPECT_EQ(cs[2].slide.templateId, "title-bullets");
  EXPECT_EQ(cs[2].score, 38);
}

// Starts from a template and a composition outside the recipe table, both of which generation
// replaces on its own copies.
TEST(SlideCandidates, CallersSlideIsUntouched) {
  PlannedSlide slide = ThreeBullets();
  slide.templateId = "mine";
  slide.composition = domain::PlannedComposition{"keep", "a", "b", "c", "d", "e"};
  const PlannedSlide before = slide;
  auto cs = generateSlideCandidates({}, slide, DeckOutlineSlide{}, DeckArtDirection{}, Brief());
  ASSERT_FALSE(cs.empty());
  EXPECT_EQ(slide.templateId, before.templateId);
  EXPECT_EQ(slide.composition->candidateId, "keep");
  EXPECT_EQ(slide.bullets, before.bullets);
}

// Content is the same for all of these and there is no composition, so tests can vary just the id,
// template and score.
DeckCompositionCandidate Candidate(std::string id, std::string templateId, int score) {
  DeckCompositionCandidate c;
  c.id = std::move(id);
  c.slide = ThreeBullets();
  c.slide.templateId = std::move(templateId);
  c.score = score;
  c.reasons = {"r"};
  return c;
}

TEST(DistinctCandidates, PrefersNewTemplatesThenFillsByOrder) {
  std::vector<DeckCompositionCandidate> cs = {Candidate("a1", "a", 9), Candidate("a2", "a", 8),
                                              Candidate("b1", "b", 7), Candidate("a3", "a", 6)};
  // The first pass takes a1 and b1, one per template, and the second adds a2 as the next in input
  // order. a2 follows b1 even though it scores higher.
  EXPECT_THAT(Ids(selectDistinctCandidates(cs, 3)), ElementsAre("a1", "b1", "a2"));
  EXPECT_THAT(Ids(selectDistinctCandidates(cs, 2)), ElementsAre("a1", "b1"));
  // With room for all four the input comes back in its own order, without the template pass.
  EXPECT_THAT(Ids(selectDistinctCandidates(cs, 4)), ElementsAre("a1", "a2", "b1", "a3"));
}

// The base is left and balanced with no media. The first two triples, centre and airy, then left
// and compact, are both new ids and fill the list to three, so the other two are not tried.
TEST(CandidateVariants, TopsUpFromTheBestCandidate) {
  PlannedSlide slide = Slide({"Primero", "Segundo"});
  slide.templateId = "title-bullets";
  slide.composition = domain::PlannedComposition{"title-bullets--evidence-stack--text--left--balanced--none",
                                                 "evidence-stack", "text", "left", "balanced", "none"};
  DeckCompositionCandidate best;
  best.id = slide.composition->candidateId;
  best.slide = slide;
  best.score = 70;
  best.reasons = {"conserva una jerarquía legible"};

  auto one = fillCandidateVariants({best}, Brief());
  ASSERT_EQ(one.size(), 3u);
  EXPECT_THAT(Ids(one), ElementsAre(best.id, "title-bullets--evidence-stack--text--center--airy--none",
                                    "title-bullets--evidence-stack--text--left--compact--none"));
  // The deduction is 3 times the number of candidates already listed: 70 - 3, then 70 - 6.
  EXPECT_EQ(one[1].score, 67);
  EXPECT_EQ(one[2].score, 64);
  EXPECT_EQ(one[2].reasons, best.reasons);
  EXPECT_EQ(one[1].slide.composition->candidateId, one[1].id);
  EXPECT_EQ(one[1].slide.composition->balance, "center");

  // The compact variant is already present: it is skipped and the third triple fills in.
  DeckCompositionCandidate compact = best;
  // Changing the id is enough, because duplicates are found by the candidate's id and not by its
  // composition.
  compact.id = "title-bullets--evidence-stack--text--left--compact--none";
  // Centre and airy is still a free id and takes the third place. Two candidates were listed
  // before it, so it scores 70 - 6 = 64.
  auto two = fillCandidateVariants({best, compact}, Brief());
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[2].id, "title-bullets--evidence-stack--text--center--airy--none");
  EXPECT_EQ(two[2].score, 64);

  // Empty input has no best candidate to derive from, and a list of three has no free place; both
  // come back unchanged.
  EXPECT_TRUE(fillCandidateVariants({}, Brief()).empty());
  std::vector<DeckCompositionCandidate> three = {best, compact, Candidate("x", "x", 1)};
  EXPECT_EQ(fillCandidateVariants(three, Brief()).size(), 3u);
}

TEST(CandidateGeometry, CompilerRepairsAndEmptySlides) {
  PlannedSlide unknown = ThreeBullets();
  unknown.templateId = "no-such-layout";
  // The compiled content carries a different template id than the slide asked for, which the check
  // reports as a repair.
  EXPECT_EQ(validateCandidateGeometry(unknown, Brief()).error().Message(), "la plantilla necesitó reparación");

  PlannedSlide ok = ThreeBullets();
  ok.templateId = "title-bullets";
  EXPECT_TRUE(validateCandidateGeometry(ok, Brief()));

  PlannedSlide padded = ok;
  // A leading space is enough to fail, since template ids are compared exactly.
  padded.templateId = " title-bullets";
  EXPECT_FALSE(validateCandidateGeometry(padded, Brief()));
}

// A missing height stands for a block that reaches down to the bottom edge.
workdoc::PresentationExtraBlock Placed(double x, double y, double w, std::optional<double> h) {
  workdoc::PresentationExtraBlock b;
  b.frame = workdoc::BlockFrame{x, y, w, h, std::nullopt, std::nullopt};
  return b;
}

TEST(CandidateGeometry, CanvasAndOverlapEdges) {
  using Blocks = std::vector<workdoc::PresentationExtraBlock>;
  struct Case {
    const char* name;
    Blocks blocks;
    std::string want;  // empty: passes
  };
  workdoc::PresentationExtraBlock frameless;
  // Case values sit just either side of the limits. A block at y = 30 without a height ends at
  // 100, so it meets one starting at 99.8 but not one starting at 100. An overlap of 0.1 stays
  // below the margin of 0.15 and 0.2 exceeds it, though it has to do so on both axes. In the last
  // case block 2 ends at x = 110, yet the overlap of blocks 1 and 3 is reported, because the pairs
  // of block 1 are finished first.
  std::vector<Case> cases = {
      {"right edge within tolerance", {Placed(60, 0, 40.0005, 10)}, ""},
      {"right edge beyond tolerance", {Placed(60, 0, 40.002, 10)}, "el bloque 1 quedó fuera del lienzo"},
      {"no height reaches the bottom", {Placed(0, 30, 10, std::nullopt), Placed(0, 99.8, 10, 0.2)},
       "los bloques 1 y 2 se solapan"},
      {"no height stops at the bottom", {Placed(0, 30, 10, std::nullopt), Placed(0, 100, 10, 0.001)}, ""},
      {"no height from y 100 is empty", {Placed(0, 100, 10, std::nullopt)}, "el bloque 1 quedó fuera del lienzo"},
      {"negative x", {Placed(-0.1, 0, 10, 10)}, "el bloque 1 quedó fuera del lienzo"},
      {"zero width", {Placed(0, 0, 0, 10)}, "el bloque 1 quedó fuera del lienzo"},
      {"bottom beyond tolerance", {Placed(0, 90, 10, 10.01)}, "el bloque 1 quedó fuera del lienzo"},
      {"touching edges", {Placed(0, 0, 50, 50), Placed(50, 0, 50, 50)}, ""},
      {"overlap 0.1 both ways", {Placed(0, 0, 50, 50), Placed(49.9, 49.9, 50, 50)}, ""},
      {"overlap 0.2 both ways", {Placed(0, 0, 50, 50), Placed(49.8, 49.8, 50, 50)}, "los bloques 1 y 2 se solapan"},
      {"overlap 0.2 one way only", {Placed(0, 0, 50, 50), Placed(49.8, 50, 50, 50)}, ""},
      {"frameless later block is not compared", {Placed(0, 0, 50, 50), frameless}, "el bloque 2 quedó fuera del lienzo"},
      {"overlaps of block 1 before the canvas of block 2",
       {Placed(0, 0, 50, 50), Placed(60, 0, 50, 10), Placed(10, 10, 10, 10)}, "los bloques 1 y 3 se solapan"},
  };
  for (const auto& c : cases) {
    Status got = validatePlacedGeometry(c.blocks);
    // A passing status maps to an empty string, so error() is read on failures alone and one
    // comparison covers both outcomes.
    EXPECT_EQ(got ? std::string() : got.error().Message(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace nuvra::ai::deck
