#include "internal/pdf/http_fetcher.h"

namespace nuvra::pdf {

Result<FetchResult> HTTPFetcher::Fetch(const Context& ctx, const std::string& url, size_t maxBytes) const {
  NUVRA_TRY(auto response, client_.Get(ctx, url));
  FetchResult out;
  out.statusCode = response->statusCode;
  if (out.statusCode != 200) return out;  // the body of a refusal is not needed
  NUVRA_TRY(out.body, platform::http::ReadAtMost(response->Body(), maxBytes));
  return out;
}

}  // namespace nuvra::pdf
