/*
 * Guards the component table against edits that would break its users. One test walks the rows and
 * checks version, name, JSON texts and template ids, then the order of the rows; the other runs
 * the lookup over matching and failing ids.
 */
#include "internal/ai/domain/slide_components.h"

#include <gtest/gtest.h>

#include "nuvra-shared/base/json.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::domain {
namespace {

TEST(PresentationComponents, TableOrderAndContent) {
  std::vector<std::string> ids;
  for (const auto& c : PresentationComponents()) {
    // Adds the component id to failure messages from this pass of the loop.
    SCOPED_TRACE(c.id);
    ids.push_back(c.id);
    EXPECT_EQ(c.version, 1);
    EXPECT_FALSE(c.name.empty());
    // Both texts are JSON objects that the prompts quote as they are.
    for (const auto* text : {&c.contentModel, &c.exampleJSON}) {
      auto parsed = json::Parse(*text);
      // Stops the test on broken JSON, since the next line dereferences the result.
      ASSERT_TRUE(parsed.has_value()) << *text;
      EXPECT_TRUE(parsed->is_object());
    }
    ASSERT_FALSE(c.bestTemplates.empty());
    for (const auto& t : c.bestTemplates) EXPECT_TRUE(workdoc::ResolveSlideTemplate(t)) << t;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"animated-text", "callout", "carousel", "chart", "image-slot",
                                           "stat-highlight"}));
  // Index 4 is image-slot, whose last template is its least preferred one.
  EXPECT_EQ(PresentationComponents()[4].bestTemplates.back(), "quote-media");
}

TEST(PresentationComponents, Lookup) {
  struct Case {
    const char* id;
    const char* want;  // nullptr: not found
  } cases[] = {{"chart", "chart"}, {" chart\n", "chart"}, {"Chart", nullptr}, {"", nullptr}, {"image-slot", "image-slot"}};
  for (const auto& c : cases) {
    const auto* found = FindPresentationComponent(c.id);
    if (!c.want) {
      EXPECT_EQ(found, nullptr) << c.id;
    } else {
      ASSERT_NE(found, nullptr) << c.id;
      EXPECT_EQ(found->id, c.want);
    }
  }
}

}  // namespace
}  // namespace nuvra::ai::domain
