/*
 * Pins down how versions are ordered, how manifest and artifact addresses are built, and which
 * release a manifest yields. Most tests walk a table of inputs and expected results, naming the
 * input when a row fails. Manifests are JSON literals passed through the real parser, so the
 * selection tests cover parsing as well, and nothing is fetched.
 */
#include "internal/updater/manifest.h"

#include <gtest/gtest.h>

#include "internal/updater/version.h"

namespace nuvra::updater {
namespace {

TEST(UpdaterVersion, NormaliseAndOrder) {
  EXPECT_EQ(NormalizeVersion("  v2.0.1 "), "2.0.1");
  EXPECT_EQ(NormalizeVersion("V1.0"), "1.0");
  EXPECT_EQ(NormalizeVersion("vv1"), "v1");  // only one "v" goes

  // 1.10.0 above 1.9.9 and beta.2 below beta.10 show that parts compare as numbers, not text. A
  // missing part counts as zero, a pre-release ranks below its release, a word ranks above a
  // number in the pre-release part, and build data does not count.
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1.2.4", "1.2.4", 0},     {"1.2.5", "1.2.4", 1},         {"1.10.0", "1.9.9", 1},
      {"v2.0.0", "1.99.99", 1},  {"1.2", "1.2.0", 0},           {"1.3.0-beta.1", "1.3.0", -1},
      {"1.3.0-beta.2", "1.3.0-beta.10", -1}, {"1.3.0-alpha", "1.3.0-1", 1}, {"1.3.0+build.7", "1.3.0", 0},
      {"1.2.3", "1.2.4", -1},
  };
  for (const auto& c : cases) {
    auto got = CompareVersions(c.a, c.b);
    ASSERT_TRUE(got) << c.a << " vs " << c.b << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.a << " vs " << c.b;
  }
  // Besides plain words, a fourth number, an empty pre-release after the dash and a leading sign
  // are refused.
  for (const char* bad : {"", "latest", "1.x", "1.2.3.4", "1.2.3-", "-1.0"}) {
    auto got = CompareVersions(bad, "1.0.0");
    EXPECT_FALSE(got) << bad;
  }
  EXPECT_EQ(CompareVersions("latest", "1.0.0").error().Message(), "invalid version \"latest\"");
}

TEST(UpdaterEndpoint, QueryParametersAndPlaceholders) {
  // The second row already has a query, so its parameters join with '&', and its empty channel
  // adds nothing. In the last row the '&' inside the channel must be escaped, or it would start
  // another parameter.
  struct Case {
    const char* address;
    const char* channel;
    const char* want;
  } cases[] = {
      {"https://u.example/v1/latest", "stable",
       "https://u.example/v1/latest?platform=linux&arch=amd64&version=1.2.4&channel=stable"},
      {"https://u.example/v1/latest?key=a", "", "https://u.example/v1/latest?key=a&platform=linux&arch=amd64&version=1.2.4"},
      {"https://u.example/{{platform}}/{{arch}}/latest.json", "beta",
       "https://u.example/linux/amd64/latest.json?version=1.2.4&channel=beta"},
      {"https://u.example/r?v={{version}}&c={{channel}}", "a b&c", "https://u.example/r?v=1.2.4&c=a%20b%26c&platform=linux&arch=amd64"},
  };
  for (const auto& c : cases) {
    auto e = Endpoint::New(c.address, c.channel);
    ASSERT_TRUE(e) << c.address;
    EXPECT_EQ(e->ManifestURL("linux", "amd64", "1.2.4"), c.want);
  }
  // Covers a missing scheme, schemes other than http and https, and an empty host; the message
  // must quote the address as given.
  for (const char* bad : {"", "ftp://u.example/x", "u.example/latest", "https:///nohost", "file:///etc/passwd"}) {
    auto e = Endpoint::New(bad, "stable");
    ASSERT_FALSE(e) << bad;
    EXPECT_EQ(e.error().Message(), "invalid update address \"" + std::string(bad) + "\"");
  }
}

TEST(UpdaterURL, ArtifactAddressesResolveAgainstTheManifest) {
  // The base carries a query of its own, which must not show up in the resolved addresses.
  const std::string base = "https://u.example/v1/desktop/latest?platform=linux";
  // The last row climbs higher than the base is deep and must stop at the root. The row with
  // "#frag" shows that fragments are dropped and that ".." is resolved in absolute addresses too.
  struct Case {
    const char* ref;
    const char* want;
  } cases[] = {
      {"nuvra.tar.gz", "https://u.example/v1/desktop/nuvra.tar.gz"},
      {"../files/nuvra.tar.gz?sig=1", "https://u.example/v1/files/nuvra.tar.gz?sig=1"},
      {"/dl/nuvra.tar.gz", "https://u.example/dl/nuvra.tar.gz"},
      {"//cdn.example/a/b.zip", "https://cdn.example/a/b.zip"},
      {"http://cdn.example/x/../b.zip#frag", "http://cdn.example/b.zip"},
      {"../../../../up.tgz", "https://u.example/up.tgz"},
  };
  for (const auto& c : cases) {
    auto got = ResolveURL(base, c.ref);
    ASSERT_TRUE(got) << c.ref;
    EXPECT_EQ(*got, c.want) << c.ref;
  }
  // A foreign scheme must fail and not be taken for a path relative to the base.
  EXPECT_FALSE(ResolveURL(base, "file:///etc/passwd"));
  EXPECT_FALSE(ResolveURL(base, "javascript:alert(1)"));
}

// On a parse error this records the failure and returns an empty manifest, so the calling test
// continues without dereferencing an error.
Manifest Parsed(std::string_view text) {
  auto m = ParseManifest(text);
  EXPECT_TRUE(m) << (m ? "" : m.error().Message());
  return m ? *m : Manifest{};
}

TEST(UpdaterManifest, SelectsTheReleaseAndArtifactForThisMachine) {
  Target target{"1.2.4", "stable", "linux", "amd64"};
  const std::string url = "https://u.example/v1/latest?x=1";

  // The first artifact fails on platform and the second on arch, so the third is chosen, through
  // the x86_64 alias. The capitals in "V1.3.0" and "Stable" check that case does not matter.
  Manifest m = Parsed(R"({"schemaVersion":1,"version":"V1.3.0","channel":"Stable","name":"Nuvra 1.3",
    "notes":"Mejoras","publishedAt":"2026-03-01T03:30:00-06:00","metadata":{"k":1},
    "artifacts":[{"platform":"darwin","arch":"amd64","url":"mac.zip"},
                 {"platform":"Linux","arch":"arm64","url":"arm.tar.gz"},
                 {"platform":"linux","arch":"x86_64","url":"files/nuvra-1.3.0.tar.gz","digest":"abc"}]})");
  auto r = SelectRelease(m, target, url);
  // Two levels are tested: the call succeeded, and it offers a release.
  ASSERT_TRUE(r && *r) << (r ? "none" : r.error().Message());
  EXPECT_EQ((*r)->version, "1.3.0");
  // 03:30 at six hours behind UTC is 09:30 UTC.
  EXPECT_EQ((*r)->publishedAt, "2026-03-01T09:30:00Z");
  EXPECT_EQ((*r)->artifact.url, "https://u.example/v1/files/nuvra-1.3.0.tar.gz");
  EXPECT_EQ((*r)->artifact.filename, "nuvra-1.3.0.tar.gz");
  EXPECT_EQ((*r)->artifact.filetype, "tar.gz");
  EXPECT_EQ((*r)->metadata["k"], 1);

  // Empty platform and arch match anything.
  r = SelectRelease(Parsed(R"({"version":"2.0.0","artifacts":[{"url":"https://c.example/a.zip"}]})"), target, url);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->artifact.filetype, "zip");
  EXPECT_TRUE((*r)->publishedAt.empty());

  // Not newer, or another channel: nothing to offer.
  for (const char* text : {R"({"version":"1.2.4","artifacts":[{"url":"a.zip"}]})",
                           R"({"version":"v1.2.3","artifacts":[{"url":"a.zip"}]})",
                           R"({"version":"9.0.0","channel":"beta","artifacts":[{"url":"a.zip"}]})"}) {
    // The third manifest is newer than 1.2.4, so only its channel can rule it out.
    r = SelectRelease(Parsed(text), target, url);
    // Having nothing to offer is a success with an empty value, unlike the errors in the table
    // below.
    ASSERT_TRUE(r) << text;
    EXPECT_FALSE(*r) << text;
  }

  // The rows with a readable version use 2.0.0, which is newer than the target, so selection gets
  // past the version check and reaches the field under test. An address of one space counts as
  // missing.
  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {R"({"version":"2.0.0","artifacts":[{"platform":"windows","url":"a.zip"}]})", "no update artifact for linux/amd64"},
      {R"({"version":"2.0.0","artifacts":[{"platform":"linux","url":" "}]})", "update artifact has no url"},
      {R"({"version":"2.0.0","publishedAt":"yesterday","artifacts":[{"url":"a.zip"}]})", "invalid publishedAt \"yesterday\""},
      {R"({"version":"soon","artifacts":[{"url":"a.zip"}]})", "invalid version \"soon\""},
  };
  for (const auto& b : bad) {
    r = SelectRelease(Parsed(b.text), target, url);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().Message(), b.message);
  }
}

TEST(UpdaterManifest, RefusesNewerSchemasAndMissingVersions) {
  EXPECT_EQ(ParseManifest(R"({"schemaVersion":2,"version":"9.9.9"})").error().Message(),
            "unsupported release manifest schemaVersion 2");
  // The version is not empty in the text; it becomes empty once the spaces and the "v" are
  // removed.
  EXPECT_EQ(ParseManifest(R"({"schemaVersion":1,"version":" v "})").error().Message(), "release manifest has no version");
  // A web page in place of JSON must be an error, not an empty manifest.
  EXPECT_FALSE(ParseManifest("<html>"));
}

}  // namespace
}  // namespace nuvra::updater
