// Composition's image resolution bound to the shared web searcher: a plan's
// image intents become embedded assets through the media resolver.
// Immutable; safe for concurrent turns.
#pragma once

#include <memory>

#include "internal/ai/document/images.h"
#include "internal/websearch/public_url.h"
#include "internal/websearch/searcher.h"

namespace nuvra::ai::chat {

class SearcherImageResolver : public document::ImageResolver {
 public:
  // The searcher may be absent: then only images with their own address resolve.
  explicit SearcherImageResolver(std::shared_ptr<const websearch::MultiSearcher> searcher,
                                 websearch::PublicNetwork network = {})
      : searcher_(std::move(searcher)), network_(std::move(network)) {}

  document::ResolvedImages ResolveImages(const Context& ctx, const domain::DocumentPlan* plan) const override;

 private:
  std::shared_ptr<const websearch::MultiSearcher> searcher_;
  websearch::PublicNetwork network_;
};

}  // namespace nuvra::ai::chat
