// Test stand-ins for the presentation studio: a model engine that answers
// each chat through a script (by call kind, told apart by the system text)
// and records every request, and an image resolver with fixed outcomes.
// Header-only.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "internal/ai/chat/fakes_for_test.h"
#include "internal/ai/deck/studio.h"

namespace nuvra::ai::deck::testing {

class ScriptedEngine : public chat::testing::FakeEngine {
 public:
  // Gets the request and its 0-based call number; a reply starting with
  // "ERR:" fails with the rest as its message.
  std::function<std::string(const domain::ChatRequest&, int)> respond;

  std::vector<domain::ChatRequest> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

  Result<domain::ChatResult> Chat(const Context&, const domain::ChatRequest& request) override {
    int n;
    {
      std::lock_guard lock(mu_);
      n = static_cast<int>(requests_.size());
      requests_.push_back(request);
    }
    std::string reply = respond ? respond(request, n) : std::string();
    if (reply.starts_with("ERR:")) return Fail(Error(reply.substr(4)));
    domain::ChatResult result;
    result.provider = request.provider;
    result.model = request.model;
    result.content = std::move(reply);
    return result;
  }

 private:
  std::mutex mu_;
  std::vector<domain::ChatRequest> requests_;
};

// Resolves every intent to a one-pixel PNG asset, except those whose query
// is listed in `failing`; records the intents.
struct FakeImageResolver {
  std::vector<std::string> failing;
  std::shared_ptr<std::vector<domain::ImageIntent>> seen = std::make_shared<std::vector<domain::ImageIntent>>();

  DeckImageResolver Func() const {
    auto failingCopy = failing;
    auto seenRef = seen;
    return [failingCopy, seenRef](const Context&, const websearch::MultiSearcher*,
                                  const domain::ImageIntent& intent) -> Result<media::ResolvedImage> {
      seenRef->push_back(intent);
      for (const auto& f : failingCopy)
        if (f == intent.query) return Fail(Error("no image"));
      media::ResolvedImage image;
      image.intent = intent;
      image.assetId = "ai-" + media::SafeAssetID(intent.id);
      image.asset.mime = "image/png";
      image.asset.storage = "embedded";
      image.asset.data =
          "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
      image.asset.license = "unverified";
      return image;
    };
  }
};

}  // namespace nuvra::ai::deck::testing
