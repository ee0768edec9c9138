// Image resolution: each image a document or deck plan asks for becomes an
// embedded asset with the image block that shows it. The address is the one
// the model gave, or the preview image a source page publishes (found by a
// free-first web search and evidence fetching); the download goes to public
// hosts only, is capped at 8 MiB and is checked for format and size. Error
// texts are Spanish, except the public-address refusals. No shared state;
// calls may run concurrently.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/domain/action.h"
#include "internal/websearch/public_url.h"
#include "internal/websearch/searcher.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::media {

struct ResolvedImage {
  domain::ImageIntent intent;  // as requested
  std::string assetId;         // "ai-" + SafeAssetID(intent.id)
  workdoc::Asset asset;        // embedded, licence "unverified"
  workdoc::ImageBlock image;   // sized in points for the page
};

struct ResolvedImages {
  std::map<std::string, ResolvedImage> images;  // by intent id
  std::vector<domain::PreflightIssue> issues;   // one "image_unresolved" warning per failure
};

// Resolves every image of the plan in order; never fails as a whole. The plan
// and the searcher may be absent.
ResolvedImages ResolveImages(const Context& ctx, const domain::DocumentPlan* plan,
                             const websearch::MultiSearcher* searcher, const websearch::PublicNetwork& network = {});

nuvra::Result<ResolvedImage> ResolveImage(const Context& ctx, const websearch::MultiSearcher* searcher,
                                          const domain::ImageIntent& intent,
                                          const websearch::PublicNetwork& network = {});

// Trimmed, lower-cased, only a-z, 0-9, "-" and "_" kept; "image" when empty.
std::string SafeAssetID(std::string_view id);

struct PointSize {
  double widthPt = 0;
  double heightPt = 0;
};
// Fits the image into 420x300 points (468x260 for a cover), never enlarging.
PointSize FitImagePoints(int64_t widthPx, int64_t heightPx, std::string_view purpose);

struct DownloadedImage {
  std::string bytes;
  std::string mime;  // "image/png", "image/jpeg", "image/webp" or "image/gif"
  int64_t widthPx = 0;
  int64_t heightPx = 0;
};
// One public-only download with the format, byte and pixel limits.
nuvra::Result<DownloadedImage> DownloadPublicImage(const Context& ctx, std::string_view address,
                                                   const websearch::PublicNetwork& network = {});

}  // namespace nuvra::ai::media
