// The managed model catalog, its merge into discovery, model installs and
// removals.


#include <fmt/format.h>

#include "internal/ai/runtime/download.h"
#include "internal/ai/runtime/manager.h"
#include "internal/ai/runtime/progress.h"
#include "internal/nuvraplatform/client.h"
#include "internal/platform/http/client.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::runtime {
namespace {

// 256 << 10 is 262144 bytes, the largest catalog body that CatalogModels accepts.
constexpr size_t kCatalogBytes = 256 << 10;

struct PlatformModelCatalog {
  std::vector<ManagedModel> models;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("models", s.models);
  }
};

// Returns a copy because Install and Remove pass a temporary catalog that is gone after the
// statement; a pointer into it would dangle. The first entry with the id wins.
std::optional<ManagedModel> FindModel(const std::vector<ManagedModel>& catalog, std::string_view id) {
  for (const auto& m : catalog)
    if (m.id == id) return m;
  return std::nullopt;
}

}  // namespace

// A total of 0 or less means unknown and gives 0, which also avoids the division. A count beyond
// the total is capped: 150 of 100 gives 100, not 150.
double Percent(int64_t downloaded, int64_t total) {
  if (total <= 0) return 0;
  double p = static_cast<double>(downloaded) / static_cast<double>(total) * 100;
  return p > 100 ? 100 : p;
}

// An empty sink makes this a no-op, so callers report without checking it first. The percentage is
// derived here, which keeps it in step with the two counts sent beside it.
void Report(const port::InstallProgressSink& sink, std::string_view modelID, std::string_view stage,
            std::string message, int64_t downloaded, int64_t total) {
  if (!sink) return;
  sink(port::InstallProgress{.modelId = std::string(modelID),
                             .stage = std::string(stage),
                             .message = std::move(message),
                             .downloaded = downloaded,
                             .total = total,
                             .percent = Percent(downloaded, total)});
}

std::string PlatformAPIBaseURL() { return nuvraplatform::BaseURLFromEnvironment(); }

// The fallback list for CatalogModels. Trailing slashes are stripped from the base so that the
// appended "/v1/models/..." paths do not start with a double slash. An entry with available false
// needs no artifactUrl or size, because Install refuses it before it reads either.
std::vector<ManagedModel> BuiltinModelCatalog() {
  std::string base(nuvraplatform::DefaultBaseURL());
  while (!base.empty() && base.back() == '/') base.pop_back();
  return {
      {.id = "nuvra-lite-v1",
       .name = "Nuvra Lite",
       .description = "Qwen 3 optimizado para apuntes, resúmenes y correcciones rápidas.",
       .size = "2.5 GB",
       .sizeBytes = 2497280256,
       .parameters = "4B",
       .context = 8192,
       .supports = {"chat", "rewrite", "summary", "correction"},
       .artifactUrl = base + "/v1/models/nuvra-lite-v1/download",
       .sha256 = "ede1513dcff39eeed1fbd7743471dbb77e5fd2b379e94b404fbabdc08607a4e5",
       .runtime = "llama.cpp",
       .version = "3.0.0",
       .license = "Apache-2.0",
       .available = true,
       .status = "available"},
      {.id = "nuvra-focus-v1",
       .name = "Nuvra Focus",
       .description = "Más capacidad para organizar ideas, estudiar y trabajar documentos complejos.",
       .size = "5.03 GB",
       .sizeBytes = 5027783488,
       .parameters = "8B",
       .context = 12288,
       .supports = {"chat", "rewrite", "summary", "correction", "research"},
       .artifactUrl = base + "/v1/models/nuvra-focus-v1/download",
       .sha256 = "20e8d9dba48a2d5f8b4559074abc7160b7c5706c107868f86533fd20cc5e5d43",
       .runtime = "llama.cpp",
       .version = "2.0.0",
       .license = "Apache-2.0",
       .available = true,
       .status = "available"},
      {.id = "nuvra-writer-v1",
       .name = "Nuvra Writer",
       .description = "Modelo especializado en redacción extensa y estructura editorial.",
       .size = "Próximamente",
       .sizeBytes = 0,
       .parameters = "—",
       .context = 0,
       .supports = {"chat", "rewrite", "long-form"},
       .runtime = "llama.cpp",
       .version = "preview",
       .license = "Pendiente",
       .available = false,
       .status = "comingSoon"},
  };
}

// A configured base URL wins over the environment. It is trimmed and loses its trailing slashes
// because callers append paths that begin with one.
std::string Manager::BaseURL() const {
  if (options_.platformBaseURL.empty()) return PlatformAPIBaseURL();
  std::string base(text::TrimSpace(options_.platformBaseURL));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Asks the platform for its catalog and falls back to the built-in list on a transport error, a
// status other than 200, an oversized or undecodable body, or an empty list. Callers therefore get
// at least one entry and no error to handle.
std::vector<ManagedModel> Manager::CatalogModels(const Context& ctx) const {
  auto [cctx, cancel] = WithTimeout(ctx, options_.catalogTimeout);
  // Cancels the timeout context on every return path. It is declared before res, so it is
  // destroyed after it: the body is read and the response released while the context is still in
  // force.
  struct Ender {
    CancelFunc f;
    ~Ender() { f(); }
  } ender{cancel};
  auto res = DefaultClient().Get(cctx, BaseURL() + "/v1/models");
  if (!res || (*res)->statusCode != 200) return BuiltinModelCatalog();
  // One byte over the limit is requested to tell a full body from an oversized one: 262144 bytes
  // pass, while 262145 fail the size test instead of being cut and decoded.
  auto body = platform::http::ReadAtMost((*res)->Body(), kCatalogBytes + 1);
  if (!body || body->size() > kCatalogBytes) return BuiltinModelCatalog();
  auto decoded = json::Unmarshal<PlatformModelCatalog>(*body);
  if (!decoded || decoded->models.empty()) return BuiltinModelCatalog();
  return std::move(decoded->models);
}

// Each catalog entry either overwrites the first model with the same normalized key or is
// appended. Discovered models that match no entry stay as they are.
void Manager::MergeCatalog(std::vector<domain::LocalModel>& models) const {
  // A fresh context: the catalog keeps its own limit whatever discovery's is.
  auto catalog = CatalogModels(Context::Background());
  for (const auto& entry : catalog) {
    // An available "managed" entry counts as ready without a local file, so the installed check
    // below is skipped for it.
    bool served = entry.runtime == "managed" && entry.available;
    std::string key = domain::NormalizeProviderModelKey("nuvra", {entry.id, entry.name});
    bool ready = served || InstalledModel(entry.id, entry.sizeBytes);
    domain::LocalModel m;
    m.id = entry.id;
    m.name = entry.name;
    m.description = entry.description;
    m.size = entry.size;
    m.sizeBytes = entry.sizeBytes;
    m.parameters = entry.parameters;
    m.supports = entry.supports;
    m.artifactUrl = entry.artifactUrl;
    m.sha256 = entry.sha256;
    m.runtime = entry.runtime;
    m.version = entry.version;
    m.license = entry.license;
    m.contextWindow = entry.context;
    m.provider = "nuvra";
    m.source = "nuvra-catalog";
    m.state = ready ? domain::kStateReady : domain::kStateNotInstalled;
    m.installed = m.ready = ready;
    m.downloadable = entry.available && !text::IsBlank(entry.artifactUrl);
    m.availability = entry.status;
    bool replaced = false;
    // An empty key identifies nothing, so such an entry is appended rather than matched against
    // other models.
    if (!key.empty()) {
      for (auto& existing : models) {
        if (domain::NormalizeProviderModelKey(existing.provider, {existing.id, existing.name}) == key) {
          // The whole record is replaced, so nothing discovery filled in survives for this model.
          // The search also covers entries appended earlier in this loop, so a repeated catalog
          // entry overwrites its first copy instead of being listed twice.
          existing = m;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) models.push_back(std::move(m));
  }
}

// Checks the catalog and availability first, so an unknown or unreleased model costs no download.
// The runtime binary is then ensured before the model file is fetched, and a failure there ends
// the install.
Status Manager::Install(const Context& ctx, std::string_view modelID, const port::InstallProgressSink& progress) {
  auto entry = FindModel(CatalogModels(ctx), modelID);
  if (!entry) return FailForUser("modelo no disponible en el catálogo de Nuvra: {}", modelID);
  if (!entry->available) return FailForUser("{} todavía no está disponible", entry->name);
  NUVRA_CHECK(EnsureBinary(ctx, modelID, progress));
  if (text::IsBlank(entry->artifactUrl))
    return FailForUser("NuvraPlatform todavía no publicó el archivo descargable de {}", entry->name);

  int64_t size = entry->sizeBytes;
  Report(progress, modelID, "model", "Preparando descarga…", 0, size);
  std::string downloading = "Descargando " + entry->name + "…";
  // The null client selects DefaultClient. The callback may capture locals by reference because
  // the download runs to its end within this call. Its total comes from the download, which can
  // learn it from the response when the catalog gives no size.
  auto downloaded = DownloadVerifiedFile(
      ctx, nullptr, entry->artifactUrl, ModelPath(modelID), entry->sha256, size,
      [&](const DownloadProgress& p) { Report(progress, modelID, "model", downloading, p.downloaded, p.total); });
  if (!downloaded) return Fail(Wrapf(std::move(downloaded).error(), "descargar {}", entry->name));
  // By now DownloadVerifiedFile has already checked the digest and moved the file into place;
  // these two reports only carry the sink through its last stages, both at the full size.
  Report(progress, modelID, "verifying", "Verificando y activando…", size, size);
  Report(progress, modelID, "ready", entry->name + " está listo", size, size);
  return Ok();
}

// The id must be in the catalog as well as installed, since the entry supplies the name used in
// the messages.
Status Manager::Remove(const Context& ctx, std::string_view modelID) {
  auto entry = FindModel(CatalogModels(ctx), modelID);
  if (!entry) return FailForUser("modelo no disponible en el catálogo de Nuvra: {}", modelID);
  if (!Installed(modelID)) return FailForUser("el modelo {} no está instalado en Nuvra", entry->name);
  // Runs before the file is deleted and takes no id, so it is called whichever model is being
  // removed. The refusals above come earlier and leave the manager untouched.
  Stop();
  std::string path = ModelPath(modelID);
  if (auto removed = fs::Local().Remove(path); !removed)
    return Fail(Wrapf(std::move(removed).error(), "eliminar modelo {}", entry->name));
  return Ok();
}

}  // namespace nuvra::ai::runtime
