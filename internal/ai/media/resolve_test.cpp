/*
 * Tests the header readers on hand-built images and the resolver on files from a loopback HTTP
 * server. The byte builders produce just enough of each format for its size to be read, with no
 * pixel data that would decode. The server fixture holds a table from path to type and body, which
 * a test fills before it asks for a download and may change between two calls. Resolver tests pass
 * a network made for loopback, since the default one refuses local addresses. Expected error texts
 * are compared in full almost everywhere, so a change of wording in the resolver shows up here.
 */
#include "internal/ai/media/resolve.h"

#include <gtest/gtest.h>

#include <mutex>

#include "internal/ai/media/image_header.h"
#include "internal/testing/loopback_server.h"
#include "internal/websearch/test_network.h"
#include "nuvra-shared/base/base64.h"

namespace nuvra::ai::media {
namespace {

using websearch::testing::LoopbackNetwork;
using websearch::testing::TestURL;

// Most significant byte first, the order PNG uses: 1600 (0x0640) becomes 00 00 06 40. GIF and WebP
// store their sizes the other way round, hence the LE helpers.
std::string BE32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string LE16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string LE24(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16)}; }

// The string lengths are given explicitly because the pieces contain zero bytes, which would end a
// plain literal early. The checksum after IHDR is four zero bytes, so a decoder that verified it
// would reject every PNG made here.
std::string Png(uint32_t w, uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + BE32(13) + "IHDR" + BE32(w) + BE32(h) + std::string("\x08\x06\0\0\0", 5) +
         BE32(0) + std::string(16, '\0');
}
std::string Gif(uint32_t w, uint32_t h) { return "GIF89a" + LE16(w) + LE16(h) + std::string(8, '\0'); }
// Both segment lengths count their own two bytes: 0x0010 is 2 + "JFIF" + 10 fill bytes, and 0x0011
// is 2 + 1 precision byte + 4 size bytes + 10 fill bytes. The decoder has to step over the first
// segment by that length to reach the frame header.
std::string Jpeg(uint32_t w, uint32_t h) {
  std::string app0 = std::string("\xff\xe0", 2) + std::string("\x00\x10", 2) + "JFIF" + std::string(10, '\0');
  // A JPEG frame header stores the height before the width, so swapping these two would swap the
  // decoded sizes.
  std::string sof = std::string("\xff\xc2\x00\x11\x08", 5) + char(h >> 8) + char(h) + char(w >> 8) + char(w) +
                    std::string(10, '\x01');
  return std::string("\xff\xd8", 2) + app0 + sof + std::string("\xff\xd9", 2);
}
// The RIFF and chunk length fields stay zero and the payload is padded to at least 12 bytes, so
// these files can be decoded only by a reader that goes by position and not by the stored lengths.
std::string WebP(std::string_view fourcc, std::string payload) {
  payload.resize(std::max<size_t>(payload.size(), 12), '\0');
  std::string body = "WEBP" + std::string(fourcc) + std::string(4, '\0') + payload;
  return "RIFF" + std::string(4, '\0') + body;
}

// The three WebP forms store sizes differently. VP8X holds each side minus one in 24 bits, so 1999
// reads as 2000. VP8L packs two 14-bit values, also minus one: the bytes 3f c0 3f 00 are
// 0x003fc03f, whose low 14 bits are 63 and next 14 are 255, giving 64x256. VP8 holds the sides
// themselves after a three-byte start code.
TEST(ImageHeaderTest, DecodesSizesBySignature) {
  struct Case {
    std::string data;
    int64_t w, h;
  } cases[] = {
      {Png(1600, 900), 1600, 900},
      {Gif(320, 200), 320, 200},
      {Jpeg(640, 480), 640, 480},
      {WebP("VP8X", std::string(4, '\0') + LE24(1999) + LE24(999)), 2000, 1000},
      {WebP("VP8L", "\x2f" + std::string{char(0x3f), char(0xc0), char(0x3f), char(0x00)}), 64, 256},
      {WebP("VP8 ", std::string("\x10\x00\x00\x9d\x01\x2a", 6) + LE16(300) + LE16(150)), 300, 150},
  };
  for (const auto& c : cases) {
    auto s = DecodeImageSize(c.data);
    ASSERT_TRUE(s) << s.error().Message();
    EXPECT_EQ(s->width, c.w);
    EXPECT_EQ(s->height, c.h);
  }
  EXPECT_FALSE(DecodeImageSize("<svg></svg>"));
  // Twenty bytes end right after the width (8 signature, 4 length, 4 type, 4 width), so the height
  // is missing.
  EXPECT_FALSE(DecodeImageSize(Png(1, 1).substr(0, 20)));
  // Start and end markers with no frame header between them: a valid signature alone is not
  // enough.
  EXPECT_FALSE(DecodeImageSize(std::string("\xff\xd8\xff\xd9", 4)));
}

// The sniffed type comes from the bytes alone, while ParseMediaType reads a header value: it
// lower-cases the type, drops the parameters and gives nothing when a part is empty or contains a
// space.
TEST(ImageHeaderTest, SniffingAndMediaTypes) {
  EXPECT_EQ(SniffContentType(Png(1, 1)), "image/png");
  EXPECT_EQ(SniffContentType(Jpeg(1, 1)), "image/jpeg");
  EXPECT_EQ(SniffContentType(Gif(1, 1)), "image/gif");
  EXPECT_EQ(SniffContentType(WebP("VP8X", "")), "image/webp");
  EXPECT_EQ(SniffContentType("  <!doctype html><html>"), "text/html; charset=utf-8");
  EXPECT_EQ(SniffContentType("hola"), "text/plain; charset=utf-8");
  EXPECT_EQ(SniffContentType(std::string("\x01\x02\x03", 3)), "application/octet-stream");
  EXPECT_EQ(ParseMediaType("Image/PNG; charset=binary"), "image/png");
  EXPECT_EQ(ParseMediaType(""), std::nullopt);
  EXPECT_EQ(ParseMediaType("image/"), std::nullopt);
  EXPECT_EQ(ParseMediaType("a b/c"), std::nullopt);
}

// Pixels count as 0.75 points, then one scale factor fits both sides. 1600x900 is 1200x675 points;
// 420/1200 = 0.35 is the tighter limit and gives 420x236.25. As a cover the height is tighter,
// 260/675, which gives 462.22x260. 200x100 already fits and stays at 150x75. 600x2000 is 450x1500
// and shrinks by 0.2.
TEST(ResolveRulesTest, FitImagePoints) {
  struct Case {
    int64_t w, h;
    const char* purpose;
    double wantW, wantH;
  } cases[] = {
      {1600, 900, "contenido", 420, 236.25}, {1600, 900, "Cover", 462.2222222, 260},
      {1600, 900, "Portada del informe", 462.2222222, 260}, {200, 100, "", 150, 75},
      {600, 2000, "", 90, 300},
  };
  for (const auto& c : cases) {
    auto p = FitImagePoints(c.w, c.h, c.purpose);
    EXPECT_NEAR(p.widthPt, c.wantW, 1e-6) << c.w << "x" << c.h << " " << c.purpose;
    EXPECT_NEAR(p.heightPt, c.wantH, 1e-6) << c.w << "x" << c.h << " " << c.purpose;
  }
}

TEST(ResolveRulesTest, SafeAssetID) {
  EXPECT_EQ(SafeAssetID("Hero Image #1"), "heroimage1");
  // Letters outside ASCII are dropped, not replaced by a plain letter, so "Año" becomes "ao".
  EXPECT_EQ(SafeAssetID("  Año_Niño-2 "), "ao_nio-2");
  EXPECT_EQ(SafeAssetID("#!? "), "image");
  EXPECT_EQ(SafeAssetID(""), "image");
}

// The request handler runs on the server's thread while the test body fills the table, so both
// take the mutex. An entry whose type is "redirect" is answered with a 302 whose target is the
// body; a path that is not in the table gets a 404.
class ImageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(mu);
      // Recorded before the lookup, so requests that end in a 404 or a redirect are listed too.
      paths.push_back(req.path);
      agent = req.get_header_value("User-Agent");
      auto it = files.find(req.path);
      if (it == files.end()) {
        res.status = 404;
        return;
      }
      if (it->second.first == "redirect") {
        res.status = 302;
        res.set_header("Location", it->second.second);
        return;
      }
      res.set_content(it->second.second, it->second.first);
    });
    srv.Start();
  }
  void Serve(std::string path, std::string type, std::string body) {
    std::lock_guard lk(mu);
    // Assignment replaces an earlier entry, which lets a test change a page between two
    // resolutions.
    files[std::move(path)] = {std::move(type), std::move(body)};
  }
  std::string Url(std::string_view path, std::string_view host = "img.test") { return TestURL(host, srv.port(), path); }
  nuvra::Result<DownloadedImage> Download(std::string_view path) {
    return DownloadPublicImage(Context::Background(), Url(path), LoopbackNetwork());
  }
  nuvra::testing::LoopbackServer srv;
  std::mutex mu;
  // Path to content type and body, or to "redirect" and the Location value.
  std::map<std::string, std::pair<std::string, std::string>> files;
  std::vector<std::string> paths;
  // The User-Agent of the latest request only.
  std::string agent;
};

// Each file breaks one rule or sits exactly on its limit, so a failure points to the check that
// moved.
TEST_F(ImageServerTest, DownloadChecks) {
  // The declared type says nothing about an image, so the PNG must be recognised by its bytes.
  Serve("/sniffed", "application/octet-stream", Png(10, 20));
  Serve("/svg", "image/svg+xml", "<svg/>");
  Serve("/empty", "image/png", "");
  std::string exact = Png(100, 100);
  // Zero fill after the header brings the file to exactly 8388608 bytes, which is still accepted;
  // one more byte is refused.
  exact.resize(8 * 1024 * 1024, '\0');
  Serve("/exact", "image/png", exact);
  Serve("/over", "image/png", exact + "x");
  // 12000 is the largest side accepted, and its 48 million pixels pass. 12001x10 has few pixels
  // and fails on the side alone, while 8000x7000 has allowed sides but fails with 56 million
  // pixels.
  Serve("/wide-ok", "image/gif", Gif(12000, 4000));
  Serve("/too-wide", "image/gif", Gif(12001, 10));
  Serve("/too-many", "image/gif", Gif(8000, 7000));
  // The declared type passes the format check, so the failure comes from reading the header.
  Serve("/broken", "image/png", "\x89PNG garbage");
  // A zero side is reported as an unverifiable size, not as an excessive one.
  Serve("/zero", "image/gif", Gif(0, 5));

  auto sniffed = Download("/sniffed");
  ASSERT_TRUE(sniffed) << sniffed.error().Message();
  EXPECT_EQ(sniffed->mime, "image/png");
  EXPECT_EQ(sniffed->widthPx, 10);
  EXPECT_EQ(sniffed->heightPx, 20);
  EXPECT_EQ(agent, "Nuvra Asset Resolver/1.0");

  EXPECT_EQ(Download("/svg").error().Message(), "formato de imagen no permitido: image/svg+xml");
  EXPECT_EQ(Download("/empty").error().Message(), "imagen vacia o mayor a 8 MiB");
  EXPECT_TRUE(Download("/exact"));
  EXPECT_EQ(Download("/over").error().Message(), "imagen vacia o mayor a 8 MiB");
  EXPECT_TRUE(Download("/wide-ok"));
  EXPECT_EQ(Download("/too-wide").error().Message(), "dimensiones de imagen excesivas");
  EXPECT_EQ(Download("/too-many").error().Message(), "dimensiones de imagen excesivas");
  EXPECT_EQ(Download("/broken").error().Message(), "no se pudieron verificar las dimensiones");
  EXPECT_EQ(Download("/zero").error().Message(), "no se pudieron verificar las dimensiones");
  EXPECT_EQ(Download("/nothing").error().Message(), "la imagen devolvio 404 Not Found");
}

// Three redirects are followed and a fourth is refused: /r2 reaches /r5 in three steps, /r1 needs
// four.
TEST_F(ImageServerTest, DownloadRefusals) {
  Serve("/r1", "redirect", "/r2");
  Serve("/r2", "redirect", "/r3");
  Serve("/r3", "redirect", "/r4");
  Serve("/r4", "redirect", "/r5");
  Serve("/r5", "image/gif", Gif(1, 1));
  Serve("/to-private", "redirect", "http://192.168.1.10/a.png");
  Serve("/a.gif", "image/gif", Gif(1, 1));
  EXPECT_TRUE(Download("/r2"));
  auto tooMany = Download("/r1");
  ASSERT_FALSE(tooMany);
  EXPECT_TRUE(tooMany.error().Message().starts_with("descargar imagen: Get \""));
  EXPECT_TRUE(tooMany.error().Message().ends_with("\": demasiadas redirecciones"));
  // The target of a redirect is checked like a first address. The error names the address that was
  // asked for, not the one it led to.
  EXPECT_EQ(Download("/to-private").error().Message(),
            "descargar imagen: Get \"" + Url("/to-private") + "\": private source URL is not allowed");
  // Here the address itself is acceptable and the refusal depends on what the host name resolves
  // to.
  EXPECT_EQ(DownloadPublicImage(Context::Background(), Url("/a.gif", "private.test"), LoopbackNetwork())
                .error()
                .Message(),
            "descargar imagen: Get \"" + Url("/a.gif", "private.test") + "\": el host de imagen resuelve a una red privada");
  // These two are refused before any request is made, so the text lacks the "descargar imagen"
  // prefix and no loopback network is needed.
  EXPECT_EQ(DownloadPublicImage(Context::Background(), "http://localhost/a.gif").error().Message(),
            "local source URL is not allowed");
  EXPECT_EQ(DownloadPublicImage(Context::Background(), "file:///etc/passwd").error().Message(),
            "source URL must be public HTTP(S)");
}

// A searcher whose one result is a page on the loopback server.
class PageSearcher : public websearch::Searcher {
 public:
  explicit PageSearcher(std::vector<websearch::Result> results) : results_(std::move(results)) {}
  std::string Name() const override { return "duckduckgo"; }
  nuvra::Result<std::vector<websearch::Result>> Search(const Context&, std::string_view q, int limit) const override {
    query = std::string(q);
    lastLimit = limit;
    return results_;
  }
  // Search is const, so the fields that record its last arguments have to be mutable.
  mutable std::string query;
  mutable int lastLimit = 0;

 private:
  std::vector<websearch::Result> results_;
};

// With an address in the intent the search is skipped: the searcher is null, the query goes unused
// and the server sees a single request.
TEST_F(ImageServerTest, ResolvesFromTheModelsAddress) {
  Serve("/hero.png", "image/png", Png(1600, 900));
  domain::ImageIntent intent{.id = "Hero Image #1",
                             .query = "ignored",
                             .sourceUrl = "  " + Url("/hero.png") + " ",
                             .purpose = "contenido",
                             .alt = "  Vista  ",
                             .caption = " La ciudad "};
  auto r = ResolveImage(Context::Background(), nullptr, intent, LoopbackNetwork());
  ASSERT_TRUE(r) << r.error().Message();
  // The returned intent keeps the spaces around the address; only the asset gets the trimmed form.
  EXPECT_EQ(r->intent.sourceUrl, intent.sourceUrl);
  EXPECT_EQ(r->assetId, "ai-heroimage1");
  EXPECT_EQ(r->asset.mime, "image/png");
  EXPECT_EQ(r->asset.storage, "embedded");
  EXPECT_EQ(*base64::Decode(r->asset.data), Png(1600, 900));
  EXPECT_EQ(r->asset.sourceUrl, Url("/hero.png"));
  // Without a search result to name the source, the attribution is the host, without the port.
  EXPECT_EQ(r->asset.attribution, "img.test");
  EXPECT_EQ(r->asset.license, "unverified");
  const auto& b = r->image;
  EXPECT_EQ(b.objectId, "ai-heroimage1-object");
  EXPECT_EQ(b.assetId, "ai-heroimage1");
  EXPECT_EQ(b.width, 1600);
  EXPECT_EQ(b.height, 900);
  EXPECT_EQ(b.alt, "Vista");
  EXPECT_EQ(b.wrap, "inline");
  // Stops the test here if an optional part is absent, because the lines below dereference them.
  ASSERT_TRUE(b.size && b.placement && b.wrapping && b.transform && b.stacking && b.accessibility && b.caption);
  EXPECT_EQ(b.size->widthPt, 420);
  EXPECT_DOUBLE_EQ(b.size->heightPt, 236.25);
  EXPECT_TRUE(b.size->lockAspectRatio);
  EXPECT_EQ(b.size->originalWidthPx, 1600);
  EXPECT_EQ(b.placement->kind, "inline");
  EXPECT_EQ(b.wrapping->type, "inline");
  EXPECT_EQ(b.wrapping->side, "both");
  EXPECT_EQ(*b.transform, workdoc::ImageTransform{});
  EXPECT_EQ(b.stacking->zIndex, 1);
  EXPECT_EQ(b.accessibility->alt, "Vista");
  EXPECT_EQ(b.caption->label, "Figura");
  EXPECT_EQ(b.caption->text, "La ciudad");
  EXPECT_EQ(b.caption->position, "below");
  EXPECT_EQ(paths, (std::vector<std::string>{"/hero.png"}));

  intent.caption = "   ";
  // A caption of spaces only gives no caption block at all, rather than an empty one.
  EXPECT_FALSE(ResolveImage(Context::Background(), nullptr, intent, LoopbackNetwork())->image.caption);
}

// The page names its picture with a relative address, which must be joined to the page's own
// address: the asset's source is on news.test, not on the default host.
TEST_F(ImageServerTest, ResolvesThroughSearchAndEvidence) {
  Serve("/story", "text/html",
        "<html><head><meta property=\"og:image\" content=\"/pic.gif\"></head><body><p>" + std::string(300, 'w') +
            "</p></body></html>");
  Serve("/pic.gif", "image/gif", Gif(640, 480));
  auto page = std::make_shared<PageSearcher>(
      std::vector<websearch::Result>{{.title = "Nota del diario", .url = Url("/story", "news.test")}});
  websearch::MultiSearcher multi({}, {page});
  domain::ImageIntent intent{.id = "foto", .query = "  volcan  ", .purpose = "cover"};
  auto r = ResolveImage(Context::Background(), &multi, intent, LoopbackNetwork());
  ASSERT_TRUE(r) << r.error().Message();
  // The query is trimmed before " imagen" is added to it.
  EXPECT_EQ(page->query, "volcan imagen");
  EXPECT_EQ(page->lastLimit, 5);
  EXPECT_EQ(r->asset.sourceUrl, Url("/pic.gif", "news.test"));
  // An image found by search is attributed to the title of its result.
  EXPECT_EQ(r->asset.attribution, "Nota del diario");
  EXPECT_EQ(r->asset.mime, "image/gif");

  // The same page without the preview tag: the search still succeeds, so the error is about the
  // sources.
  Serve("/story", "text/html", "<p>" + std::string(300, 'w') + "</p>");
  EXPECT_EQ(ResolveImage(Context::Background(), &multi, intent, LoopbackNetwork()).error().Message(),
            "las fuentes no publicaron una imagen reutilizable");

  websearch::MultiSearcher none({}, {});
  EXPECT_EQ(ResolveImage(Context::Background(), &none, intent, LoopbackNetwork()).error().Message(),
            "buscar imagen: no web search backends configured");
  // A query without a searcher is reported like a missing query, whereas a searcher without
  // backends gives the search's own error.
  EXPECT_EQ(ResolveImage(Context::Background(), nullptr, intent).error().Message(),
            "no hay fuente ni consulta de imagen");
  EXPECT_EQ(ResolveImage(Context::Background(), &multi, domain::ImageIntent{.id = "x", .query = "  "}).error().Message(),
            "no hay fuente ni consulta de imagen");
}

// One failure does not stop the images after it. When an id appears twice the later image replaces
// the earlier one, so two successes leave a single entry, the one with alt "segundo".
TEST_F(ImageServerTest, ResolveImagesReportsEachFailure) {
  Serve("/a.png", "image/png", Png(200, 100));
  domain::DocumentPlan plan;
  plan.images = {{.id = "uno", .sourceUrl = Url("/a.png")},
                 {.id = "dos \"b\"", .sourceUrl = Url("/missing.png")},
                 {.id = "uno", .sourceUrl = Url("/a.png"), .alt = "segundo"}};
  auto out = ResolveImages(Context::Background(), &plan, nullptr, LoopbackNetwork());
  ASSERT_EQ(out.images.size(), 1u);
  EXPECT_EQ(out.images.at("uno").image.alt, "segundo");
  EXPECT_EQ(out.images.at("uno").image.size->widthPt, 150);
  ASSERT_EQ(out.issues.size(), 1u);
  EXPECT_EQ(out.issues[0].code, "image_unresolved");
  EXPECT_EQ(out.issues[0].severity, "warning");
  // The id is quoted and escaped inside the message, while blockId keeps it raw so that it can be
  // matched with the intent.
  EXPECT_EQ(out.issues[0].message, "No se pudo incorporar la imagen \"dos \\\"b\\\"\": la imagen devolvio 404 Not Found");
  EXPECT_EQ(out.issues[0].blockId, "dos \"b\"");
  EXPECT_EQ(out.issues[0].page, 0);

  auto none = ResolveImages(Context::Background(), nullptr, nullptr);
  EXPECT_TRUE(none.images.empty());
  EXPECT_TRUE(none.issues.empty());
}

}  // namespace
}  // namespace nuvra::ai::media
