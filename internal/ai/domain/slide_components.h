// The built-in table of slide components that slide plans may use: which
// components exist, what content each takes and on which templates it works
// best. Constant data built once; read from any thread, never changed. The
// web interface keeps its own registry that renders them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::ai::domain {

struct PresentationComponentDescriptor {
  std::string id;  // the `componentId` of a slide plan
  int64_t version = 0;  // of the content model, stamped on component blocks
  std::string name;      // Spanish display name
  std::string category;  // Spanish grouping for people
  std::string purpose;
  std::string useWhen;
  std::string contentModel;  // JSON showing the props, alternatives separated by "|"
  std::string exampleJSON;   // JSON of one realistic set of props
  std::vector<std::string> bestTemplates;  // slide template ids, best first
};

// animated-text, callout, carousel, chart, image-slot, stat-highlight, in this order.
const std::vector<PresentationComponentDescriptor>& PresentationComponents();

// The row whose id equals `id` once surrounding white space is trimmed
// (letter case counts), or nullptr.
const PresentationComponentDescriptor* FindPresentationComponent(std::string_view id);

}  // namespace nuvra::ai::domain
