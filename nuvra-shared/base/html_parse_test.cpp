/*
 * Feeds Parse markup built by repetition and compares the outcome with the exact refusal message,
 * or with an empty string where it should parse. Deeply nested input is set against input with
 * thousands of tags that stays shallow, so a limit on size or tag count could not pass for one on
 * depth.
 */
#include "nuvra-shared/base/html_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvra::html {
namespace {

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The 300 tables get past the scan, which counts 300, and are refused by the tree check, as table,
// tbody, tr and td make 1200 levels. The 500 divs fit: with document, html, body and the text they
// reach 504.
TEST(HTMLParse, DeepMarkupIsRefusedWideMarkupIsNot) {
  const std::string refused = "el HTML anida elementos a más de 512 niveles";
  struct Case {
    const char* name;
    std::string html;
    bool parses;
  } cases[] = {
      {"10,000 nested divs", Repeat("<div>", 10000), false},
      {"40,000 nested spans", Repeat("<span>x", 40000), false},
      {"7,000 nested tables", Repeat("<table><tr><td>", 7000), false},
      {"divs written as self-closing", Repeat("<div/>", 2000), false},
      {"300 nested tables nest four levels each", Repeat("<table><tr><td>", 300), false},
      {"500 nested divs", Repeat("<div>", 500) + "x" + Repeat("</div>", 500), true},
      {"closed divs side by side", Repeat("<div><b>x</b></div>", 20000), true},
      {"40,000 unclosed list items", "<ul>" + Repeat("<li>x", 40000), true},
      {"unclosed paragraphs and cells", Repeat("<p>x", 20000) + "<table>" + Repeat("<tr><td>x", 5000), true},
      {"tags inside a script", "<script>" + Repeat("<div>", 5000) + "</script><p>x</p>", true},
      {"many self-closed svg paths", "<svg>" + Repeat("<path d=\"M0 0\"/>", 5000) + "</svg>", true},
      {"a comment full of tags", "<!--" + Repeat("<div>", 5000) + "-->", true},
      {"stray end tags", Repeat("<div></span>", 500), true},
  };
  for (const auto& c : cases) {
    auto tree = Parse(c.html);
    EXPECT_EQ(tree ? "" : tree.error().Message(), c.parses ? "" : refused) << c.name;
    if (tree) {
      EXPECT_TRUE((*tree)->document);
    }
  }
}

}  // namespace
}  // namespace nuvra::html
