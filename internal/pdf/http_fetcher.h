// The managed download over the application's HTTP client.
#pragma once

#include "internal/pdf/exporter.h"
#include "internal/platform/http/client.h"

namespace nuvra::pdf {

class HTTPFetcher : public Fetcher {
 public:
  // A client with no time-out of its own: the caller's context bounds it.
  HTTPFetcher() = default;
  explicit HTTPFetcher(platform::http::Client client) : client_(std::move(client)) {}
  Result<FetchResult> Fetch(const Context& ctx, const std::string& url, size_t maxBytes) const override;

 private:
  platform::http::Client client_;
};

}  // namespace nuvra::pdf
