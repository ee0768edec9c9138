#include "internal/websearch/public_url.h"

#include <gtest/gtest.h>

#include "internal/testing/loopback_server.h"
#include "internal/websearch/test_network.h"

namespace nuvra::websearch {
namespace {

using platform::http::IPAddress;

TEST(PublicAddressTest, NonPublicTable) {
  struct Case {
    const char* ip;
    bool nonPublic;
  } cases[] = {
      {"127.0.0.1", true},        {"127.255.1.2", true},     {"::1", true},
      {"10.1.2.3", true},         {"172.16.0.1", true},      {"172.31.255.255", true},
      {"172.32.0.1", false},      {"192.168.1.1", true},     {"fc00::1", true},
      {"fd12:3456::1", true},     {"169.254.169.254", true}, {"fe80::1", true},
      {"febf::1", true},          {"fec0::1", false},        {"0.0.0.0", true},
      {"0.1.2.3", true},          {"::", true},              {"100.64.0.1", true},
      {"100.127.255.255", true},  {"100.128.0.1", false},    {"198.18.0.1", true},
      {"198.19.255.255", true},   {"198.20.0.1", false},     {"224.0.0.1", true},
      {"239.255.255.250", true},  {"240.0.0.1", true},       {"255.255.255.255", true},
      {"ff02::1", true},          {"::ffff:127.0.0.1", true}, {"::ffff:10.0.0.5", true},
      {"::ffff:8.8.8.8", false},  {"64:ff9b::10.0.0.1", true}, {"64:ff9b::a9fe:a9fe", true},
      {"64:ff9b::8.8.8.8", false}, {"8.8.8.8", false},        {"93.184.216.34", false},
      {"2606:4700::1111", false}, {"2001:4860:4860::8888", false},
  };
  for (const auto& c : cases) {
    auto ip = IPAddress::Parse(c.ip);
    // ASSERT ends the test here, because the next line dereferences the parsed address.
    ASSERT_TRUE(ip) << c.ip;
    EXPECT_EQ(IsNonPublicAddress(*ip), c.nonPublic) << c.ip;
  }
}

// The address is judged as text alone, so internal.corp passes whatever it would resolve to. %25
// is the URL form of the percent sign before an IPv6 zone, so that row means fe80::1 in zone eth0.
TEST(PublicAddressTest, ValidatePublicURLTable) {
  struct Case {
    const char* url;
    const char* want;  // "" when allowed
  } cases[] = {
      {"https://example.com/a", ""},
      {"HTTP://example.com", ""},
      {"ftp://example.com/file", "source URL must be public HTTP(S)"},
      {"https:///path-only", "source URL must be public HTTP(S)"},
      {"mailto:a@example.com", "source URL must be public HTTP(S)"},
      {"http://LOCALHOST:8080/x", "local source URL is not allowed"},
      {"http://169.254.10.1/meta", "private source URL is not allowed"},
      {"http://127.0.0.1/", "private source URL is not allowed"},
      {"http://[::1]:80/", "private source URL is not allowed"},
      {"http://[::ffff:192.168.0.1]/", "private source URL is not allowed"},
      {"http://0.0.0.0/", "private source URL is not allowed"},
      {"http://100.64.1.1/", "private source URL is not allowed"},
      {"http://[fe80::1%25eth0]/", "private source URL is not allowed"},
      {"http://224.0.0.1/", ""},  // multicast is refused when dialling
      {"http://internal.corp/", ""},  // names are judged by their addresses
      {"http://[::1/", "parse \"http://[::1/\": bad IPv6 address"},
  };
  for (const auto& c : cases) {
    auto st = ValidatePublicURL(c.url);
    if (*c.want == 0) {
      EXPECT_TRUE(st) << c.url << ": " << st.error().Message();
    } else {
      ASSERT_FALSE(st) << c.url;
      EXPECT_EQ(st.error().Message(), c.want) << c.url;
    }
  }
}

class PublicClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = srv.server();
    // Location is relative: from /hop/3 the value 2 leads to /hop/2, so /hop/n lands after exactly
    // n redirects.
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) return res.set_content("landed", "text/plain");
      res.status = 302;
      res.set_header("Location", std::to_string(n - 1));
    });
    s.Get("/to-private", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://10.0.0.5/secret");
    });
    s.Get("/to-private-name", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", testing::TestURL("private.test", srv.port(), "/secret"));
    });
    srv.Start();
  }
  std::string Get(std::string_view host, std::string_view path, const PublicNetwork& net) {
    auto client = NewPublicHTTPClient({}, net);
    auto resp = client.Get(Context::Background(), testing::TestURL(host, srv.port(), path));
    if (!resp) return "error: " + resp.error().Message();
    return std::string(*platform::http::ReadAll((*resp)->Body()));
  }
  nuvra::testing::LoopbackServer srv;
};

// /hop/3 takes three redirects, which is the limit; /hop/4 would need a fourth. The middle of the
// message is left unchecked, so the test does not fix which hop the error names.
TEST_F(PublicClientTest, FollowsAtMostThreeRedirects) {
  auto net = testing::LoopbackNetwork();
  EXPECT_EQ(Get("page.test", "/hop/3", net), "landed");
  std::string tooMany = Get("page.test", "/hop/4", net);
  EXPECT_TRUE(tooMany.starts_with("error: Get \"")) << tooMany;
  EXPECT_TRUE(tooMany.ends_with("\": too many redirects")) << tooMany;
}

TEST_F(PublicClientTest, RefusesPrivateDestinations) {
  auto net = testing::LoopbackNetwork();
  std::string prefix = "error: Get \"" + testing::TestURL("page.test", srv.port(), "");
  // The literal address is refused while the redirect is judged, so the error names the page that
  // redirected; a name refused on connecting is reported under its own address, as below.
  EXPECT_EQ(Get("page.test", "/to-private", net), prefix + "/to-private\": private source URL is not allowed");
  // The next hop is refused when its name resolves to a private address.
  EXPECT_EQ(Get("page.test", "/to-private-name", net),
            "error: Get \"" + testing::TestURL("private.test", srv.port(), "/secret") +
                "\": source host resolves to a private network");
  EXPECT_EQ(Get("private.test", "/hop/0", net),
            "error: Get \"" + testing::TestURL("private.test", srv.port(), "/hop/0") +
                "\": source host resolves to a private network");

  // Without the test's own exception, the loopback server itself is refused.
  PublicNetwork strict = net;
  strict.testOnlyAllowed.clear();
  EXPECT_EQ(Get("page.test", "/hop/0", strict),
            "error: Get \"" + testing::TestURL("page.test", srv.port(), "/hop/0") +
                "\": source host resolves to a private network");
}

TEST_F(PublicClientTest, OneNonPublicAddressRefusesTheHost) {
  PublicNetwork net = testing::LoopbackNetwork();
  net.resolve = [](const Context&, std::string_view) -> nuvra::Result<std::vector<IPAddress>> {
    return std::vector<IPAddress>{*IPAddress::Parse("127.0.0.1"), *IPAddress::Parse("::ffff:192.168.0.9")};
  };
  EXPECT_NE(Get("page.test", "/hop/0", net).find("source host resolves to a private network"), std::string::npos);
}

}  // namespace
}  // namespace nuvra::websearch
