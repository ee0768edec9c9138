// What composition needs from image resolution: one call that turns a plan's
// image intents into embedded assets, reporting each failure as an issue.
// The web-research package implements it; composition only calls it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/ai/domain/action.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::document {

// One image intent turned into an asset and the image block that shows it.
struct ResolvedImage {
  domain::ImageIntent intent;  // as requested
  std::string assetId;
  workdoc::Asset asset;
  workdoc::ImageBlock image;
};

struct ResolvedImages {
  std::map<std::string, ResolvedImage> byIntent;  // intent id -> resolved image
  std::vector<domain::PreflightIssue> issues;     // one "image_unresolved" per failure
};

// Resolves every image intent of a plan (none without a plan); never fails as
// a whole. Implementations must be safe for concurrent calls.
class ImageResolver {
 public:
  virtual ~ImageResolver() = default;
  virtual ResolvedImages ResolveImages(const Context& ctx, const domain::DocumentPlan* plan) const = 0;
};

}  // namespace nuvra::ai::document
