// HTML from outside (assistant replies, fetched pages, editor content) parsed
// with gumbo in bounded time and memory: parse errors are not recorded (gumbo
// copies the open-element stack for each one), and markup nested deeper than
// kMaxNesting is refused before and after parsing, since the tree builder's
// scope checks cost the depth for every tag and tree walks recurse.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::html {

constexpr size_t kMaxNesting = 512;

struct GumboTreeDeleter {
  void operator()(GumboOutput* o) const;
};
using GumboTree = std::unique_ptr<GumboOutput, GumboTreeDeleter>;

// Fails with "el HTML anida elementos a más de 512 niveles" for deeper markup.
Result<GumboTree> Parse(std::string_view html, GumboOptions options = kGumboDefaultOptions);

// How deep the tree of `html` may nest, read from its tags without parsing:
// elements whose end tag may be left out, void and raw-text elements do not
// count. Stops counting past `stopAt`.
size_t EstimatedNesting(std::string_view html, size_t stopAt);

// The depth of the deepest node under `root` (root alone is 1).
size_t TreeDepth(const GumboNode* root);

}  // namespace nuvra::html
