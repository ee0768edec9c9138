/*
 * Runs the media resolver with the bound searcher and network, then repackages its images and
 * issues into the document layer's own result type.
 */
#include "internal/ai/chat/image_resolver.h"

#include "internal/ai/media/resolve.h"

namespace nuvra::ai::chat {

document::ResolvedImages SearcherImageResolver::ResolveImages(const Context& ctx,
                                                              const domain::DocumentPlan* plan) const {
  media::ResolvedImages resolved = media::ResolveImages(ctx, plan, searcher_.get(), network_);
  document::ResolvedImages out;
  // `resolved` is a local, so fields can be moved out; the map key is copied.
  for (auto& [id, image] : resolved.images) {
    out.byIntent.emplace(id, document::ResolvedImage{std::move(image.intent), std::move(image.assetId),
                                                     std::move(image.asset), std::move(image.image)});
  }
  out.issues = std::move(resolved.issues);
  return out;
}

}  // namespace nuvra::ai::chat
