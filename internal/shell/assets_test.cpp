/*
 * Checks the asset answers against a small hand-made set, and the embedding step against the files
 * on disk. The hand-made set covers path handling, status, types and headers through ServeAsset;
 * the set from SmokePageAssets is compared byte for byte with its source folder, so that test
 * needs the source tree at NUVRA_SOURCE_DIR when it runs.
 */
#include "internal/shell/assets.h"
#include "nuvra-shared/base/testing/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nuvra::shell {
AssetSet SmokePageAssets();

namespace {

// Deliberately usable only after sorting, since "index.html" comes before "assets/...". Each size
// is the text's length without the closing NUL, such as 15 for the first, and must follow any
// change to the text.
const EmbeddedFile kFiles[] = {
    {"index.html", "<!doctype html>", 15},
    {"assets/app-1a2b.js", "export {}", 9},
    {"assets/a b.css", "body{}", 6},
    {"sub/index.html", "sub", 3},
};
const AssetSet kAssets(kFiles, 4);

std::string Header(const AssetResponse& r, const std::string& name) {
  // Returns the first match; the fallback text keeps an absent header distinct from an empty one.
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "<none>";
}

TEST(ServeAsset, Paths) {
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* body;
  };
  // The last three fail in different ways: "%zz" has no hex digits, "%2" ends too early, and
  // "../index.html" decodes well but is no name in the set, as dot segments are not resolved.
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/assets/app-1a2b.js?v=3#x", 200, "text/javascript; charset=utf-8", "export {}"},
      {"/assets/a%20b.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/sub/", 200, "text/html; charset=utf-8", "sub"},
      {"/missing.js", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/assets/%zz.js", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/assets/%2", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/../index.html", 404, "text/plain; charset=utf-8", "404 page not found\n"},
  };
  for (const auto& c : cases) {
    AssetResponse r = ServeAsset(kAssets, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.contentType, c.type) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(Header(r, "Content-Type"), c.type) << c.path;
    EXPECT_EQ(Header(r, "Content-Security-Policy"), kContentSecurityPolicy) << c.path;
    EXPECT_EQ(Header(r, "X-Content-Type-Options"), "nosniff") << c.path;
  }
}

TEST(MimeTypeOf, Extensions) {
  EXPECT_EQ(MimeTypeOf("a/b.MJS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(MimeTypeOf("font.woff2"), "font/woff2");
  EXPECT_EQ(MimeTypeOf("x.wasm"), "application/wasm");
  EXPECT_EQ(MimeTypeOf("icon.SVG"), "image/svg+xml");
  EXPECT_EQ(MimeTypeOf("data.json"), "application/json");
  EXPECT_EQ(MimeTypeOf("cmaps/78-H.bcmap"), "application/octet-stream");
  EXPECT_EQ(MimeTypeOf("v1.2/LICENSE"), "application/octet-stream");
  EXPECT_EQ(MimeTypeOf("Makefile"), "application/octet-stream");
}

TEST(EmbeddedFolder, CarriesEveryFileByteForByte) {
  AssetSet set = SmokePageAssets();
  std::vector<std::string_view> paths = set.Paths();
  // Paths come back in byte order, so the list must be kept sorted; a file added to or removed
  // from the folder changes it too.
  EXPECT_EQ(paths, (std::vector<std::string_view>{"app.js", "data.json", "head.js", "index.html", "lib/greeting.mjs",
                                                  "lib/ids.mjs"}));
  for (auto p : paths) {
    std::ifstream in(std::string(NUVRA_SOURCE_DIR) + "/internal/shell/testdata/page/" + std::string(p),
                     std::ios::binary);
    std::stringstream disk;
    disk << in.rdbuf();
    const std::string_view* body = set.Find(p);
    // Stops the test here, because the next check dereferences the pointer.
    ASSERT_NE(body, nullptr) << p;
    EXPECT_EQ(*body, disk.str()) << p;
  }
}

}  // namespace
}  // namespace nuvra::shell
