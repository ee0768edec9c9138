/*
 * Checks parsing, resolving and encoding by comparing exact text, mostly after a round trip
 * through ParseURL and String. The error and reference cases are tables, so a new case is one more
 * row. Some expected strings are libcurl's own wording or hex case and so depend on that library
 * as well as on this code.
 */
#include "internal/platform/http/url.h"

#include <gtest/gtest.h>

namespace nuvra::platform::http {
namespace {

TEST(URLTest, ParsesPartsAndRoundTrips) {
  auto u = ParseURL("HTTPS://user@[::1]:8443/a%20b/c?x=1&y=2#frag");
  ASSERT_TRUE(u) << u.error().Message();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->Hostname(), "::1");
  EXPECT_EQ(u->Port(), "8443");
  EXPECT_EQ(u->rawQuery, "x=1&y=2");
  EXPECT_EQ(u->fragment, "frag");
  EXPECT_EQ(u->String(), "https://user@[::1]:8443/a%20b/c?x=1&y=2#frag");

  auto mail = ParseURL("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->opaque, "someone@example.com");
  EXPECT_EQ(mail->Hostname(), "");
  // The raw space is encoded while parsing, so String gives back valid text rather than the input.
  EXPECT_EQ(ParseURL("http://example.com/a b")->String(), "http://example.com/a%20b");
}

TEST(URLTest, ParseErrors) {
  // An empty want marks an input that must parse. The reasons for the IPv6, port and host name
  // rows come from libcurl, with the first letter lowered by CurlError.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"http://[::1/x", "parse \"http://[::1/x\": bad IPv6 address"},
      {"http://host:abc/", "parse \"http://host:abc/\": port number was not a decimal number between 0 and 65535"},
      {"http://exa mple.com/", "parse \"http://exa mple.com/\": bad hostname"},
      {"http://host/%zz", "parse \"http://host/%zz\": invalid URL escape \"%zz\""},
      {":nothing", "parse \":nothing\": missing protocol scheme"},
      {"a:b/c", ""},  // an opaque address, not an error
      {"1a:b", "parse \"1a:b\": first path segment in URL cannot contain colon"},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    if (*c.want == 0) {
      EXPECT_TRUE(u) << c.in;
    } else {
      ASSERT_FALSE(u) << c.in;
      EXPECT_EQ(u.error().Message(), c.want);
    }
  }
}

TEST(URLTest, ResolvesReferences) {
  auto base = *ParseURL("https://site.example/news/2024/story.html?id=3");
  // For "../b.png" the last segment "story.html" goes first, then ".." climbs from "/news/2024/"
  // to "/news/". The "data:" row has its own scheme and comes back as it is.
  struct Case {
    const char* ref;
    const char* want;
  } cases[] = {
      {"img/a.png", "https://site.example/news/2024/img/a.png"},
      {"../b.png", "https://site.example/news/b.png"},
      {"/c.png", "https://site.example/c.png"},
      {"//cdn.example/d.png", "https://cdn.example/d.png"},
      {"http://other.example/./e/../f.png", "http://other.example/f.png"},
      {"", "https://site.example/news/2024/story.html?id=3"},
      {"?q=2", "https://site.example/news/2024/story.html?q=2"},
      {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
      {"#top", "https://site.example/news/2024/story.html?id=3#top"},
      {"a b.png", "https://site.example/news/2024/a%20b.png"},
  };
  for (const auto& c : cases) {
    auto ref = ParseURL(c.ref);
    ASSERT_TRUE(ref) << c.ref;
    EXPECT_EQ(base.ResolveReference(*ref).String(), c.want) << c.ref;
  }
}

TEST(URLTest, FileAddresses) {
  EXPECT_EQ(FileURL("/tmp/nuvra-pdf-1/document.html"), "file:///tmp/nuvra-pdf-1/document.html");
  // The lower-case "%c3%b1" shows that libcurl encoded the path; the fallback through
  // EscapeKeeping would write "%C3%B1".
  EXPECT_EQ(FileURL("/tmp/año 2/a#b?.html"), "file:///tmp/a%c3%b1o%202/a%23b%3f.html");
  auto u = ParseURL(FileURL("/tmp/año 2/a#b?.html"));
  ASSERT_TRUE(u);
  EXPECT_EQ(*PathUnescape(u->path), "/tmp/año 2/a#b?.html");
}

TEST(URLTest, QueryDecodingAndFormEncoding) {
  // "bad=%zz" must vanish without harming its neighbours, and the encoded "=" in the first value
  // must not split it.
  auto q = ParseQuery("uddg=https%3A%2F%2Fa.example%2Fx%3Fy%3D1&rut=abc&bad=%zz&k=a+b&k=c");
  EXPECT_EQ(QueryFirst(q, "uddg"), "https://a.example/x?y=1");
  EXPECT_EQ(QueryFirst(q, "rut"), "abc");
  EXPECT_EQ(q.count("bad"), 0u);
  EXPECT_EQ(q["k"], (std::vector<std::string>{"a b", "c"}));
  // "q" is listed first but "kl" is written first, since the map sorts its keys.
  EXPECT_EQ(EncodeQuery({{"q", {"café con leche & pan"}}, {"kl", {"mx-es"}}}),
            "kl=mx-es&q=caf%C3%A9+con+leche+%26+pan");
  EXPECT_FALSE(QueryUnescape("100%"));
}

}  // namespace
}  // namespace nuvra::platform::http
