/*
 * Fetches a file over HTTP into a partial file and activates it once its size and digest hold.
 * DownloadVerifiedFile packs its arguments into a DownloadRequest for Download, which measures the
 * partial, asks for the rest, sorts the answer by status and streams the body through
 * ProgressWriter. The size check, the hash of the whole partial and the commit follow in that
 * order. Nothing but the partial file carries state from one attempt to the next, so whether a
 * failure keeps or discards it decides how the next attempt starts.
 */
#include "internal/ai/runtime/download.h"

#include <openssl/evp.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "internal/platform/http/client.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::runtime {
namespace {

namespace http = platform::http;
using SteadyClock = std::chrono::steady_clock;

constexpr size_t kCopyBuffer = 1 << 20;
constexpr size_t kErrorBodyBytes = 4096;
constexpr auto kProgressInterval = std::chrono::milliseconds(150);

// Copies body bytes into the partial file, counting them and reporting
// progress at most every 150 ms until the expected total is reached.
struct ProgressWriter {
  fs::StreamWriter& out;
  int64_t current = 0;
  int64_t total = 0;
  int64_t limit = 0;  // the expected size; nothing is written past it (0: none)
  const DownloadProgressFunc* onProgress = nullptr;
  SteadyClock::time_point lastEmit;

  Status Write(std::string_view data) {
    bool over = false;
    // An overrun is cut, not dropped: with a limit of 299990 and 300000 bytes arriving, 299990 are
    // written and then the call fails. The partial never grows past the expected size.
    if (limit > 0 && current + static_cast<int64_t>(data.size()) > limit) {
      data = data.substr(0, static_cast<size_t>(limit - current));
      over = true;
    }
    NUVRA_CHECK(out.Write(data));
    current += static_cast<int64_t>(data.size());
    if (over) return FailForUser("el servidor envió más de los {} bytes esperados", limit);
    if (onProgress && *onProgress) {
      auto now = SteadyClock::now();
      // Inside the interval a report is skipped unless the known total has been reached. With an
      // unknown total (0) only the clock decides.
      if (now - lastEmit < kProgressInterval && (total <= 0 || current < total)) return Ok();
      lastEmit = now;
      (*onProgress)({current, total});
    }
    return Ok();
  }
};

// Lowercases before testing the prefix, so "SHA256:AB" becomes "ab". A bare "sha256" without the
// colon is left alone and compared as a digest.
std::string NormalizeDigest(std::string_view expected) {
  std::string s = text::ToLower(text::TrimSpace(expected));
  if (s.size() >= 7 && s.starts_with("sha256:")) s.erase(0, 7);
  return s;
}

// Holds mostly references to the arguments of DownloadVerifiedFile, so it must not outlive that
// call. The restart in Download reuses the same request.
struct DownloadRequest {
  const Context& ctx;
  const http::Client& client;
  const std::string& url;
  const std::string& target;
  std::string_view digest;
  int64_t size;
  const DownloadProgressFunc& onProgress;
};

// The total that "Content-Range" names, when it names one.
std::optional<int64_t> RangeTotal(const http::Response& res) {
  std::string_view cr = text::TrimSpace(res.Header("Content-Range"));
  size_t slash = cr.rfind('/');
  if (cr.empty() || slash == std::string_view::npos) return std::nullopt;
  std::string_view tail = cr.substr(slash + 1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), v);
  if (ec != std::errc() || end != tail.data() + tail.size()) return std::nullopt;
  return v;
}

// mayRestart is true on the first call and false on the one recursive call, which bounds the
// restarts to one even if the server keeps answering 416.
Status Download(const DownloadRequest& r, bool mayRestart) {
  fs::FileSystem& files = fs::Local();
  NUVRA_CHECK(files.MkdirAll(fs::Dir(r.target), 0755));
  std::string partial = r.target + ".download";
  int64_t offset = 0;
  // Only a regular file counts as a partial; a missing one or another kind of file leaves the
  // offset at 0.
  if (auto st = files.Stat(partial); st && *st && (*st)->regular) offset = static_cast<int64_t>((*st)->size);
  // A partial file longer than the whole file could never be completed.
  if (r.size > 0 && offset > r.size) {
    (void)files.Remove(partial);
    offset = 0;
  }

  http::Headers headers = {{"User-Agent", "Nuvra-Desktop/1"}};
  if (offset > 0) headers.emplace_back("Range", fmt::format("bytes={}-", offset));
  auto sent = r.client.Get(r.ctx, r.url, std::move(headers));
  if (!sent) return Fail(Error::Wrap("descarga falló", std::move(sent).error()));
  std::unique_ptr<http::Response> res = std::move(*sent);

  int code = res->statusCode;
  // A partial that already has all 300000 of 300000 bytes asks for "bytes=300000-", which a server
  // answers with 416. That is no failure here: nothing is left to fetch, only to verify.
  bool complete = code == 416 && r.size > 0 && r.size == offset;
  bool resumed = false;
  if (!complete && code != 200 && code != 206) {
    if (code == 416 && offset > 0 && mayRestart) {
      // The file now served is shorter than what we hold: start over once.
      if (auto total = RangeTotal(*res); total && *total < offset) {
        // Lets go of this response before the second request is made; the total needed from it has
        // already been copied out.
        res.reset();
        (void)files.Remove(partial);
        return Download(r, false);
      }
    }
    auto body = http::ReadAtMost(res->Body(), kErrorBodyBytes);
    std::string text = body ? std::string(text::TrimSpace(*body)) : std::string();
    return Failf("descarga rechazada: {}: {}", res->status, text);
  }
  if (!complete) {
    // A 200 to a range request carries the file from its first byte. Appending it would corrupt
    // the partial, so the offset returns to 0 and the writer below is told not to keep the old
    // bytes.
    resumed = offset > 0 && code == 206;
    if (!resumed) offset = 0;
  }

  int64_t total = r.size > 0 ? r.size : ResponseTotal(*res, offset);
  if (r.onProgress) r.onProgress({offset, total});

  // Kept when the transfer breaks off, so that the next one resumes it.
  auto out = fs::StreamWriter::Resume(files, r.target, partial, 0644, complete || resumed);
  if (!out) return Fail(Error::Wrap("preparar archivo temporal", std::move(out).error()));
  if (!complete) {
    ProgressWriter w{.out = *out,
                     .current = offset,
                     .total = total,
                     .limit = r.size > 0 ? r.size : 0,
                     .onProgress = &r.onProgress,
                     .lastEmit = SteadyClock::now()};
    std::vector<char> buf(kCopyBuffer);
    for (;;) {
      auto n = res->Body().Read(buf.data(), buf.size());
      if (!n) return Fail(Error::Wrap("descargar archivo", std::move(n).error()));
      if (*n == 0) break;
      if (auto wrote = w.Write(std::string_view(buf.data(), *n)); !wrote)
        return Fail(Error::Wrap("descargar archivo", std::move(wrote).error()));
    }
    // Sent outside the throttle, so the caller gets the final count even if the last chunk fell
    // inside the interval.
    if (r.onProgress) r.onProgress({w.current, total});
  }
  // The response is released before the hashing below, which reads the whole file and needs no
  // connection.
  res.reset();

  auto onDisk = static_cast<int64_t>(out->Size());
  // Returns without Discard, so a body that ended early stays on disk for the next attempt to
  // resume.
  if (r.size > 0 && onDisk != r.size)
    return FailForUser("tamaño incompleto: se recibieron {} de {} bytes", onDisk, r.size);
  if (auto ok = VerifyFileSHA256(partial, r.digest); !ok) {
    // Wrong content cannot be mended by resuming, so the partial goes and the next attempt starts
    // from byte 0.
    out->Discard();
    return ok;
  }
  return out->Commit("activar archivo descargado");
}

}  // namespace

const http::Client& DefaultClient() {
  static const http::Client client;
  return client;
}

// Without a Content-Range total, offset 5 and length 25 give 30. A length of 0 or less gives 0
// even when an offset is known, since the remainder is not.
int64_t ResponseTotal(const http::Response& response, int64_t offset) {
  if (auto total = RangeTotal(response)) return *total;
  if (response.contentLength <= 0) return 0;
  return offset + response.contentLength;
}

Status DownloadVerifiedFile(const Context& ctx, const http::Client* client, const std::string& url,
                            const std::string& target, std::string_view expectedSHA256, int64_t expectedSize,
                            const DownloadProgressFunc& onProgress) {
  DownloadRequest r{ctx, client ? *client : DefaultClient(), url, target, expectedSHA256, expectedSize, onProgress};
  return Download(r, true);
}

Status VerifyFileSHA256(const std::string& path, std::string_view expected) {
  std::string want = NormalizeDigest(expected);
  if (want.empty()) return Fail(Error("Nuvra rechazó un archivo sin checksum", ErrorCode::kUserMessage));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  NUVRA_CHECK(fs::Local().ReadStream(path, [&](std::string_view chunk) {
    EVP_DigestUpdate(md.get(), chunk.data(), chunk.size());
    return Ok();
  }));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(md.get(), digest, &len);
  std::string got;
  // Two lower-case digits per byte give 64 characters, the form NormalizeDigest brings the
  // expected value to.
  for (unsigned i = 0; i < len; ++i) got += fmt::format("{:02x}", digest[i]);
  if (got != want) return FailForUser("checksum inválido: esperado {}, recibido {}", want, got);
  return Ok();
}

}  // namespace nuvra::ai::runtime
