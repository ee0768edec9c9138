// Verified resumable downloads: bytes arrive in "<target>.download" beside
// the target, an interrupted download resumes with a range request, and the
// target is replaced by rename only once the file's size and SHA-256 match.
// Runs on the caller's task; two downloads to one target must not overlap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::platform::http {
class Client;
class Response;
}  // namespace nuvra::platform::http

namespace nuvra::ai::runtime {

struct DownloadProgress {
  int64_t downloaded = 0;  // bytes on disk, resumed ones included
  int64_t total = 0;       // whole file; 0 when unknown
};
using DownloadProgressFunc = std::function<void(const DownloadProgress&)>;

// The client without time limits used for model and runtime files.
const platform::http::Client& DefaultClient();

// Downloads `url` into `target`. `client` may be null (DefaultClient);
// `expectedSize` 0 or less means unknown; `onProgress` may be empty and is
// called on this task, at most once per 150 ms while bytes arrive, and once
// at the start and the end. The context bounds the whole transfer.
Status DownloadVerifiedFile(const Context& ctx, const platform::http::Client* client, const std::string& url,
                            const std::string& target, std::string_view expectedSHA256, int64_t expectedSize,
                            const DownloadProgressFunc& onProgress);

// Accepts upper-case hexadecimal and a "sha256:" prefix; an empty digest is
// refused without reading the file.
Status VerifyFileSHA256(const std::string& path, std::string_view expected);

// The whole file's size as the response tells it: the total of
// "Content-Range", else offset plus content length, else 0.
int64_t ResponseTotal(const platform::http::Response& response, int64_t offset);

}  // namespace nuvra::ai::runtime
