/*
 * Turns the image wishes of a document plan into embedded assets with ready-made image blocks.
 * Each wish supplies an address or is searched for; the address is then downloaded, checked for
 * type and dimensions, and fitted to the page. A wish that fails becomes a warning, so the
 * remaining images are still resolved.
 */
#include "internal/ai/media/resolve.h"

#include "internal/ai/media/image_header.h"
#include "internal/platform/http/url.h"
#include "internal/websearch/evidence.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::media {
namespace {

namespace http = platform::http;

constexpr size_t kMaxImageBytes = 8 * 1024 * 1024;

// Gives an empty string when the address cannot be parsed.
std::string hostOf(std::string_view address) {
  auto u = http::ParseURL(address);
  return u ? u->Hostname() : std::string();
}

bool allowedImageType(std::string_view mime) {
  return mime == "image/png" || mime == "image/jpeg" || mime == "image/webp" || mime == "image/gif";
}

}  // namespace

// Keeps ASCII letters, digits, "-" and "_" after lowercasing, so "Hero 1.png" becomes "hero1png".
// An id with nothing left becomes "image", so the result is never empty.
std::string SafeAssetID(std::string_view id) {
  std::string lower = text::ToLower(text::TrimSpace(id));
  std::string out;
  for (char c : lower)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out.push_back(c);
  return out.empty() ? "image" : out;
}

// Shrinks to fit a box but never enlarges, and keeps the proportions. A 1600 by 900 image is 1200
// by 675 points; the width limit gives scale 0.35 and a result of 420 by 236.25.
PointSize FitImagePoints(int64_t widthPx, int64_t heightPx, std::string_view purpose) {
  double boxW = 420, boxH = 300;
  std::string p = text::ToLower(purpose);
  if (p.find("cover") != std::string::npos || p.find("portada") != std::string::npos) {
    boxW = 468;
    boxH = 260;
  }
  // Treats pixels as 96 per inch and points as 72 per inch, so 96 pixels make 72 points.
  double w = static_cast<double>(widthPx) * 72 / 96;
  double h = static_cast<double>(heightPx) * 72 / 96;
  double scale = 1;
  if (w > boxW) scale = boxW / w;
  // Tests the height after the width scaling. The new scale is smaller than the old one, so the
  // width still fits: 900 by 1600 pixels ends as 168.75 by 300 points.
  if (h * scale > boxH) scale = boxH / h;
  return {w * scale, h * scale};
}

nuvra::Result<DownloadedImage> DownloadPublicImage(const Context& ctx, std::string_view address,
                                                   const websearch::PublicNetwork& network) {
  // Runs before the client is created, so a refused address causes no request.
  NUVRA_CHECK(websearch::ValidatePublicURL(address));
  http::Client client = websearch::NewPublicHTTPClient(
      {.timeout = std::chrono::seconds(15),
       .refusal = "el host de imagen resuelve a una red privada",
       .tooManyRedirects = "demasiadas redirecciones"},
      network);
  auto resp = client.Get(ctx, std::string(address),
                         {{"Accept", "image/png,image/jpeg,image/webp,image/gif;q=0.8"},
                          {"User-Agent", "Nuvra Asset Resolver/1.0"}});
  if (!resp) return Fail(Error::Wrap("descargar imagen", std::move(resp).error()));
  if ((*resp)->statusCode < 200 || (*resp)->statusCode > 299) return FailForUser("la imagen devolvio {}", (*resp)->status);
  // Reading one byte past the limit tells an image of exactly 8 MiB, which passes, from a larger
  // one, without reading the rest of the body.
  NUVRA_TRY(std::string bytes, http::ReadAtMost((*resp)->Body(), kMaxImageBytes + 1));
  if (bytes.empty() || bytes.size() > kMaxImageBytes) return Fail(Error("imagen vacia o mayor a 8 MiB"));
  auto declared = ParseMediaType((*resp)->Header("Content-Type"));
  // The declared type is used when it parses and says something specific; otherwise the bytes
  // decide. A page declared as text/html is thus rejected by the next check.
  std::string mime = declared && *declared != "application/octet-stream" ? *declared : SniffContentType(bytes);
  if (!allowedImageType(mime)) return Failf("formato de imagen no permitido: {}", mime);
  auto size = DecodeImageSize(bytes);
  if (!size || size->width <= 0 || size->height <= 0) return Fail(Error("no se pudieron verificar las dimensiones", ErrorCode::kUserMessage));
  // The side limits are tested first, which bounds the product at 144,000,000 and rules out
  // overflow. An 8000 by 6250 image is exactly 50,000,000 pixels and still passes.
  if (size->width > 12000 || size->height > 12000 || size->width * size->height > 50'000'000)
    return Fail(Error("dimensiones de imagen excesivas"));
  return DownloadedImage{std::move(bytes), std::move(mime), size->width, size->height};
}

// An address in the intent takes precedence, and the search runs only without one. A failure at
// any stage returns an error and no partial image.
nuvra::Result<ResolvedImage> ResolveImage(const Context& ctx, const websearch::MultiSearcher* searcher,
                                          const domain::ImageIntent& intent,
                                          const websearch::PublicNetwork& network) {
  std::string address(text::TrimSpace(intent.sourceUrl));
  std::string attribution;
  if (address.empty()) {
    std::string_view query = text::TrimSpace(intent.query);
    if (!searcher || query.empty()) return Fail(Error("no hay fuente ni consulta de imagen", ErrorCode::kUserMessage));
    // The last argument asks for the free-first order of backends.
    auto found = searcher->Search(ctx, std::string(query) + " imagen", 5, true);
    if (!found) return Fail(Error::Wrap("buscar imagen", std::move(found).error()));
    for (auto& item : websearch::FetchEvidence(ctx, found->results, 3, network)) {
      // The first page that offers an image wins, and its title becomes the attribution. If that
      // image then fails to download, the whole intent fails; later pages are not tried.
      if (item.imageUrl.empty()) continue;
      address = item.imageUrl;
      attribution = item.title;
      break;
    }
    if (address.empty()) return Fail(Error("las fuentes no publicaron una imagen reutilizable", ErrorCode::kUserMessage));
  }
  NUVRA_TRY(DownloadedImage img, DownloadPublicImage(ctx, address, network));
  PointSize pt = FitImagePoints(img.widthPx, img.heightPx, intent.purpose);
  // Covers a directly supplied address as well as a found page with an empty title.
  if (attribution.empty()) attribution = hostOf(address);

  ResolvedImage out;
  out.intent = intent;
  // The block's object id and asset reference derive from this value: intent id "Hero 1" gives
  // "ai-hero1" and "ai-hero1-object".
  out.assetId = "ai-" + SafeAssetID(intent.id);
  out.asset = workdoc::Asset{.mime = img.mime,
                             .storage = "embedded",
                             .data = base64::Encode(img.bytes),
                             .path = "",
                             .sourceUrl = address,
                             .attribution = attribution,
                             .license = "unverified"};
  std::string alt(text::TrimSpace(intent.alt));
  workdoc::ImageBlock& b = out.image;
  b.objectId = out.assetId + "-object";
  b.assetId = out.assetId;
  // Width and height here are source pixels; the fitted size in points goes into b.size below.
  b.width = img.widthPx;
  b.height = img.heightPx;
  b.alt = alt;
  b.wrap = "inline";
  b.size = workdoc::ImageSize{.widthPt = pt.widthPt,
                              .heightPt = pt.heightPt,
                              .lockAspectRatio = true,
                              .originalWidthPx = img.widthPx,
                              .originalHeightPx = img.heightPx};
  b.placement = workdoc::ImagePlacement{.kind = "inline"};
  b.wrapping = workdoc::ImageWrapping{.type = "inline", .side = "both"};
  b.transform = workdoc::ImageTransform{};
  b.stacking = workdoc::ImageStacking{.zIndex = 1};
  b.accessibility = workdoc::ImageAccessibility{.alt = alt};
  // A blank caption leaves the field unset, so no "Figura" label appears without text.
  if (std::string caption(text::TrimSpace(intent.caption)); !caption.empty())
    b.caption = workdoc::ImageCaption{.label = "Figura", .text = caption, .position = "below"};
  return out;
}

// A null plan yields an empty result with no issues.
ResolvedImages ResolveImages(const Context& ctx, const domain::DocumentPlan* plan,
                             const websearch::MultiSearcher* searcher, const websearch::PublicNetwork& network) {
  ResolvedImages out;
  if (!plan) return out;
  for (const auto& intent : plan->images) {
    auto r = ResolveImage(ctx, searcher, intent, network);
    if (!r) {
      // The block id is the intent's own id, so the warning can be traced back to the plan.
      out.issues.push_back(domain::PreflightIssue{
          .code = "image_unresolved",
          .severity = "warning",
          .message = fmt::format("No se pudo incorporar la imagen {}: {}", text::Quote(intent.id), r.error().Message()),
          .blockId = intent.id});
      continue;
    }
    // Keyed by the id as the plan wrote it, not by the cleaned asset id. When two intents share an
    // id, the later success replaces the earlier one.
    out.images.insert_or_assign(intent.id, std::move(*r));
  }
  return out;
}

}  // namespace nuvra::ai::media
