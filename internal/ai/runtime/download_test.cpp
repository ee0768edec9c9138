/*
 * Runs the downloader against a loopback HTTP server and checks what ends up on disk, what was
 * requested and what was reported. DownloadTest owns a temporary directory, a patterned blob and a
 * FileServer; a test plants a partial file or changes the server's fields, calls Get, then
 * inspects the target, the partial and reports_. Server fields keep their values between calls
 * within one test, so a test that makes several transfers must set them again itself.
 * ResponseTotalTest needs no server and feeds a fake response instead.
 */
#include "internal/ai/runtime/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "internal/ai/runtime/test_util.h"
#include "internal/platform/http/client.h"
#include "internal/testing/loopback_server.h"

namespace nuvra::ai::runtime {
namespace {

using namespace std::chrono_literals;
using testutil::ReadFile;
using testutil::Sha256Hex;
using testutil::WriteFile;
namespace stdfs = std::filesystem;

// Serves one file with the range behaviour a test asks for.
class FileServer {
 public:
  // kHonour answers a range request with 206 or 416; kIgnore sends the whole file with 200 as if
  // no range had been asked for.
  enum class Range { kHonour, kIgnore };

  explicit FileServer(std::string blob) : blob_(std::move(blob)) {
    server_.server().Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(mu_);
      // Recorded before any early return, so refused requests show up too. A request without the
      // header adds an empty string.
      ranges.push_back(req.get_header_value("Range"));
      userAgent = req.get_header_value("User-Agent");
      std::string served = blob_.substr(0, std::min(blob_.size(), serveBytes));
      if (status != 0) {
        res.status = status;
        res.set_content(body, "text/plain");
        return;
      }
      std::string r = req.get_header_value("Range");
      if (!r.empty() && range == Range::kHonour) {
        // Skips the six characters of "bytes="; for "bytes=1000-" the number parser stops at the
        // dash and yields 1000.
        size_t from = std::stoull(r.substr(6));
        // A start equal to the size is already out of range, which is how a complete partial comes
        // to get a 416 that names the real size.
        if (from >= served.size()) {
          res.status = 416;
          res.set_header("Content-Range", fmt::format("bytes */{}", served.size()));
          return;
        }
        res.status = 206;
        res.set_header("Content-Range", fmt::format("bytes {}-{}/{}", from, served.size() - 1, served.size()));
        served = served.substr(from);
      }
      if (stallAfter > 0) {
        // Sends a first piece, then holds the connection until told.
        auto first = served.substr(0, stallAfter);
        // The provider runs after this handler has returned, so it holds its own copy of the
        // piece. mu_ is free by then, and a stalled transfer does not block the next request.
        res.set_chunked_content_provider("application/octet-stream", [this, first](size_t, httplib::DataSink& sink) {
          sink.write(first.data(), first.size());
          while (!release && !server_.Stopping()) server_.Sleep(5ms);
          sink.done();
          return true;
        });
        return;
      }
      // The library would apply the range itself; this server decides alone.
      const_cast<httplib::Request&>(req).ranges.clear();
      res.set_chunked_content_provider("application/octet-stream", [served](size_t, httplib::DataSink& sink) {
        sink.write(served.data(), served.size());
        sink.done();
        return true;
      });
    });
    server_.Start();
  }

  std::string Url() const { return server_.Url("/file"); }

  std::mutex mu_;
  std::vector<std::string> ranges;
  std::string userAgent;
  Range range = Range::kHonour;
  size_t serveBytes = std::string::npos;  // a shorter file than the blob
  int status = 0;                          // answer this status with `body`
  std::string body;
  size_t stallAfter = 0;
  std::atomic<bool> release{false};

 private:
  std::string blob_;
  testing::LoopbackServer server_;
};

// The i / 13 term shifts the letters every 13 bytes: byte 13 is 'o', where i * 7 alone would give
// 'n'. The pattern repeats only every 338 bytes, and the resume offsets 1000 and 5000 are no
// multiples of that, so bytes appended from the wrong position change the content and the digest.
std::string Blob(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

class DownloadTest : public ::testing::Test {
 protected:
  // The initialisers depend on the order in which the members are declared: server_ copies blob_,
  // target_ needs dir_, and partial_ needs target_. The suffix must match the one Download
  // appends.
  DownloadTest() : blob_(Blob(300000)), server_(blob_), target_(dir_ / "models/m.gguf"), partial_(target_ + ".download") {}

  // Clears the earlier reports first, so front() and back() describe the latest transfer only.
  Status Get(std::string_view digest, int64_t size, const Context& ctx = Context::Background()) {
    reports_.clear();
    return DownloadVerifiedFile(ctx, nullptr, server_.Url(), target_, digest, size,
                                [this](const DownloadProgress& p) { reports_.push_back(p); });
  }
  int64_t Size() const { return static_cast<int64_t>(blob_.size()); }

  testutil::TempDir dir_;
  std::string blob_;
  FileServer server_;
  std::string target_, partial_;
  std::vector<DownloadProgress> reports_;
};

// With 1000 bytes planted, the request must start at byte 1000 and the first report must already
// count them. The matching digest proves that the remainder was appended at the right place.
TEST_F(DownloadTest, ResumesWithRangeAndAppends) {
  WriteFile(partial_, blob_.substr(0, 1000));
  { auto st = Get(Sha256Hex(blob_), Size()); ASSERT_TRUE(st) << st.error().Message(); }
  EXPECT_EQ(ReadFile(target_), blob_);
  EXPECT_FALSE(stdfs::exists(partial_));
  EXPECT_EQ(server_.ranges.back(), "bytes=1000-");
  EXPECT_EQ(server_.userAgent, "Nuvra-Desktop/1");
  ASSERT_GE(reports_.size(), 2u);
  EXPECT_EQ(reports_.front().downloaded, 1000);
  EXPECT_EQ(reports_.front().total, Size());
  EXPECT_EQ(reports_.back().downloaded, Size());
  // Compares the full permission set with 0644, the mode Download gives the writer.
  EXPECT_EQ(stdfs::status(target_).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read |
                stdfs::perms::others_read);
}

// The 26 planted bytes make the client ask for "bytes=26-", but the answer is a 200 with the whole
// file. The first report of 0 shows that the offset was dropped.
TEST_F(DownloadTest, RestartsWhenTheServerIgnoresTheRange) {
  server_.range = FileServer::Range::kIgnore;
  WriteFile(partial_, "garbage that must not stay");
  { auto st = Get(Sha256Hex(blob_), Size()); ASSERT_TRUE(st) << st.error().Message(); }
  EXPECT_EQ(ReadFile(target_), blob_);
  EXPECT_EQ(reports_.front().downloaded, 0);
}

// The request for "bytes=300000-" gets a 416 while the size matches, so the body loop and its
// closing report are skipped. That leaves exactly one report, the opening one.
TEST_F(DownloadTest, ExactSizePartialAndA416IsActivatedWithoutWriting) {
  WriteFile(partial_, blob_);
  { auto st = Get("sha256:" + Sha256Hex(blob_), Size()); ASSERT_TRUE(st) << st.error().Message(); }
  EXPECT_EQ(ReadFile(target_), blob_);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].downloaded, Size());
  EXPECT_EQ(reports_[0].total, Size());
}

// Without an expected size, a 416 cannot confirm that the partial is complete. The server's total
// of 300000 is not less than the 300000 bytes held either, so no restart follows and the partial
// is left for a later attempt.
TEST_F(DownloadTest, A416WithoutExpectedSizeIsRejectedAndKeepsThePartial) {
  WriteFile(partial_, blob_);
  auto st = Get(Sha256Hex(blob_), 0);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("descarga rechazada: 416 ")) << st.error().Message();
  EXPECT_EQ(ReadFile(partial_), blob_);
  EXPECT_FALSE(stdfs::exists(target_));
}

// The two sizes take different paths. With the size known, the overlong partial is removed before
// any request; with 0, the 416 naming 300000 bytes reveals it and triggers the single restart.
TEST_F(DownloadTest, APartialLongerThanTheFileStartsOverOnce) {
  for (int64_t expected : {Size(), int64_t{0}}) {
    SCOPED_TRACE(expected);
    // Removes the result of the first pass, which would otherwise satisfy the content check of the
    // second.
    stdfs::remove(target_);
    WriteFile(partial_, blob_ + "extra bytes from an older, larger file");
    { auto st = Get(Sha256Hex(blob_), expected); ASSERT_TRUE(st) << st.error().Message(); }
    EXPECT_EQ(ReadFile(target_), blob_);
  }
}

// The rule behind partialStays: failures of length, too short or too long, come before the digest
// check and keep the partial, while a digest that is empty or does not match discards it.
TEST_F(DownloadTest, FailuresKeepOrDropThePartialAsTheyShould) {
  struct Case {
    const char* name;
    size_t serveBytes;
    std::string digest;
    int64_t size;
    std::string error;
    bool partialStays;
  } cases[] = {
      {"short body", 1000, Sha256Hex(blob_), Size(),
       fmt::format("tamaño incompleto: se recibieron 1000 de {} bytes", Size()), true},
      {"empty digest", std::string::npos, "  ", Size(), "Nuvra rechazó un archivo sin checksum", false},
      {"wrong digest", std::string::npos, std::string(64, 'a'), Size(),
       fmt::format("checksum inválido: esperado {}, recibido {}", std::string(64, 'a'), Sha256Hex(blob_)), false},
      // "sha256" without its colon is no prefix: compared as it is.
      {"six-letter name", std::string::npos, "sha256", 0,
       fmt::format("checksum inválido: esperado sha256, recibido {}", Sha256Hex(blob_)), false},
      {"more than promised", std::string::npos, Sha256Hex(blob_), Size() - 10,
       fmt::format("descargar archivo: el servidor envió más de los {} bytes esperados", Size() - 10), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves 1000 bytes behind; without this removal the next one would resume them
    // instead of starting clean.
    stdfs::remove(partial_);
    server_.serveBytes = c.serveBytes;
    auto st = Get(c.digest, c.size);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.error);
    EXPECT_EQ(stdfs::exists(partial_), c.partialStays);
    EXPECT_FALSE(stdfs::exists(target_));
  }
  // Depends on "more than promised" being the last case, since its partial is the one still on
  // disk here.
  EXPECT_EQ(stdfs::file_size(partial_), static_cast<uintmax_t>(Size() - 10));  // never past the promise
}

// Upper-cases the prefix and the hexadecimal digits together, so both steps of the digest
// normalisation are needed for a match.
TEST_F(DownloadTest, UpperCaseDigestWithPrefixAndAnEmptyFile) {
  std::string upper = "SHA256:" + Sha256Hex(blob_);
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  { auto st = Get(upper, Size()); ASSERT_TRUE(st) << st.error().Message(); }

  // The first transfer renamed its partial away, so this request carries no range. Size 0 means
  // unknown, which skips the size check and lets an empty body be committed on its digest alone.
  server_.serveBytes = 0;
  stdfs::remove(target_);
  { auto st = Get(Sha256Hex(""), 0); ASSERT_TRUE(st) << st.error().Message(); }
  EXPECT_EQ(stdfs::file_size(target_), 0u);
}

// A pipe where the partial file goes is refused at once, never waited on.
TEST_F(DownloadTest, APipeInPlaceOfThePartialIsRefused) {
  // Download creates this directory itself, but the pipe has to be in place before it runs.
  stdfs::create_directories(stdfs::path(partial_).parent_path());
  ASSERT_EQ(::mkfifo(partial_.c_str(), 0600), 0);
  auto st = Get(Sha256Hex(blob_), Size());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "preparar archivo temporal: open " + partial_ + ": not a regular file");
  EXPECT_FALSE(stdfs::exists(target_));
}

// The status is checked before any file is opened for writing, so the message consists of the
// status line and the trimmed body.
TEST_F(DownloadTest, RejectionCarriesStatusAndTrimmedBody) {
  server_.status = 404;
  server_.body = "  no such model  \n";
  auto st = Get(Sha256Hex(blob_), Size());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "descarga rechazada: 404 Not Found: no such model");
}

TEST_F(DownloadTest, CancelledMidTransferResumesLater) {
  server_.stallAfter = 5000;
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Waits until all 5000 bytes of the first piece are on disk, so the cancellation strikes during
  // the body read and not during the connection. The "descargar archivo: " prefix checked below
  // belongs to that step.
  std::thread canceller([&, cancel = cancel] {
    while (!stdfs::exists(partial_) || stdfs::file_size(partial_) < 5000) std::this_thread::sleep_for(2ms);
    cancel();
  });
  auto st = Get(Sha256Hex(blob_), Size(), ctx);
  // Joined before the first ASSERT, because an early return with a joinable std::thread would
  // terminate the whole test program.
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().IsCanceled()) << st.error().Message();
  EXPECT_TRUE(st.error().Message().starts_with("descargar archivo: ")) << st.error().Message();
  EXPECT_EQ(stdfs::file_size(partial_), 5000u);

  // Ends the stalling so that the second transfer can finish; it picks up the 5000 bytes that the
  // cancelled one left.
  server_.stallAfter = 0;
  { auto st = Get(Sha256Hex(blob_), Size()); ASSERT_TRUE(st) << st.error().Message(); }
  EXPECT_EQ(server_.ranges.back(), "bytes=5000-");
  EXPECT_EQ(reports_.front().downloaded, 5000);
  EXPECT_EQ(ReadFile(target_), blob_);
}

// The request fails before any response arrives, so the digest "x" is never compared, and the
// empty callback is never called.
TEST_F(DownloadTest, UnreachableServerFailsAsTransport) {
  auto st = DownloadVerifiedFile(Context::Background(), nullptr,
                                 fmt::format("http://127.0.0.1:{}/file", testutil::FreePort()), target_, "x", 0, {});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("descarga falló: ")) << st.error().Message();
}

// ResponseTotal reads only the headers and contentLength, so an empty body is enough to make the
// class concrete.
class FakeResponse : public platform::http::Response {
 public:
  platform::http::Reader& Body() override { return body_; }

 private:
  platform::http::StringReader body_{""};
};

// In the first row the header's 5000 wins over offset plus length, which would be 200. The "*" row
// falls back to 40 + 10 = 50, and lengths of -1 and 0 give 0 despite the offset of 5.
TEST(ResponseTotalTest, Table) {
  struct Case {
    const char* contentRange;
    int64_t contentLength, offset, want;
  } cases[] = {
      {"bytes 100-199/5000", 100, 100, 5000},
      {" bytes 0-9/10 ", 10, 0, 10},
      {"bytes 0-9/*", 10, 40, 50},
      {"", 25, 5, 30},
      {"", -1, 5, 0},
      {"", 0, 5, 0},
  };
  for (const auto& c : cases) {
    FakeResponse res;
    // An empty string in the table stands for a response without the header, not for a header with
    // an empty value.
    if (*c.contentRange) res.headers.emplace_back("Content-Range", c.contentRange);
    res.contentLength = c.contentLength;
    EXPECT_EQ(ResponseTotal(res, c.offset), c.want) << c.contentRange;
  }
}

}  // namespace
}  // namespace nuvra::ai::runtime
