// Installing the local model server: the cloud's runtime manifest, the
// verified archive download, confined unpacking into a staging folder and
// the swap into "bin".
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "internal/ai/runtime/download.h"
#include "internal/ai/runtime/manager.h"
#include "internal/ai/runtime/progress.h"
#include "internal/ai/runtime/state.h"
#include "internal/platform/archive/unpack.h"
#include "internal/platform/config/env.h"
#include "internal/platform/http/client.h"
#include "internal/platform/http/url.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::runtime {
namespace {

namespace http = platform::http;
namespace archive = platform::archive;

constexpr size_t kManifestBytes = 32 << 10;

#if defined(__aarch64__)
constexpr const char* kArch = "arm64";
#else
constexpr const char* kArch = "amd64";
#endif

struct RuntimeManifest {
  std::string version;
  std::string archiveUrl;
  std::string sha256;
  int64_t size = 0;
  std::string archiveType;
  std::string executable;
  std::string platform;
  std::string architecture;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("version", s.version);
    v("archiveUrl", s.archiveUrl);
    v("sha256", s.sha256);
    v("size", s.size);
    v("archiveType", s.archiveType);
    v("executable", s.executable);
    v("platform", s.platform);
    v("architecture", s.architecture);
  }
};

// In these texts {0} is the entry's path and {1} the link's target: a link bin/passwd to
// /etc/passwd is reported by its target, /etc/passwd.
const archive::Messages& RuntimeMessages() {
  static const archive::Messages m{.unsafePath = "ruta insegura en runtime: {0}",
                                   .outsidePath = "ruta fuera del runtime: {0}",
                                   .absoluteLink = "enlace absoluto no permitido: {1}",
                                   .tooLarge = "el runtime excede el tamaño permitido"};
  return m;
}

// Links inside a ZIP are kept as files holding their target; tar hard links,
// devices and pipes are not part of a server and are passed over.
constexpr archive::EntryRules kRuntimeEntries{.zipSpecialAsFiles = true, .skipHardLinks = true, .skipSpecial = true};

// lstat does not follow a final link, so a link with a missing target still counts as there. A
// failing lstat of whatever cause counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool LoopbackHost(std::string_view host) {
  std::string h = text::ToLower(host);
  if (h == "localhost" || h == "::1" || h == "[::1]") return true;
  return h.starts_with("127.") && h.find_first_not_of("0123456789.") == std::string::npos;
}

// The server is code we run: its manifest comes over https, or from this
// machine (tests and the local stand-in service).
Status CheckManifestBase(const std::string& base) {
  auto url = http::ParseURL(base);
  if (url && url->scheme == "https" && !url->Hostname().empty()) return Ok();
  if (url && url->scheme == "http" && LoopbackHost(url->Hostname())) return Ok();
  return FailForUser("NuvraPlatform debe usar https para descargar el runtime: {}", text::Quote(base));
}

}  // namespace

// Walks the trimmed version once, turning a slash, a backslash or a pair of dots into one dash, so
// the result stays a single path component. "1..2/3" becomes "1-2-3"; "..." becomes "-.", because
// the last dot has no partner.
std::string SafeRuntimeName(std::string_view version) {
  std::string v(text::TrimSpace(version));
  if (v.empty()) return "current";
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (v[i] == '/' || v[i] == '\\') {
      out += '-';
      ++i;
    } else if (v.compare(i, 2, "..") == 0) {
      out += '-';
      i += 2;
    } else {
      out += v[i++];
    }
  }
  return out;
}

// Names the file and does not judge the type: " ZIP " gives zip and everything else, even "rar",
// gives tar.gz. An unsupported type is refused later by ExtractRuntimeArchive.
std::string ArchiveExtension(std::string_view archiveType) {
  return text::EqualFold(text::TrimSpace(archiveType), "zip") ? "zip" : "tar.gz";
}

Status ExtractRuntimeArchive(const Context& ctx, const std::string& archivePath, const std::string& dest,
                             std::string_view archiveType) {
  std::string_view type = text::TrimSpace(archiveType);
  if (text::EqualFold(type, "zip"))
    return archive::Unpack(ctx, archivePath, dest, archive::Format::kZip, RuntimeMessages(), {}, kRuntimeEntries);
  if (text::EqualFold(type, "tar.gz"))
    return archive::Unpack(ctx, archivePath, dest, archive::Format::kTarGz, RuntimeMessages(), {}, kRuntimeEntries);
  return Failf("formato de runtime no soportado: {}", archiveType);
}

Status Manager::EnsureBinary(const Context& ctx, std::string_view modelID, const port::InstallProgressSink& progress) {
  std::string configured = platform::config::Env("NUVRA_LLAMA_SERVER_PATH");
  // A configured path settles the matter either way: when it is missing the call fails instead of
  // falling back to a download.
  if (!configured.empty()) {
    if (!Exists(configured))
      return Fail(Error::Wrap("el runtime configurado no existe", fs::PathError("stat", configured, ENOENT)));
    return Ok();
  }
  if (Exists(BinaryPath())) return Ok();

  // Installs of two models share the archive and the staging folder: the
  // second waits for the first and then finds the server in place.
  {
    // Subscribed before locking: the callback runs at once on an ended context.
    auto wake = ctx.OnDone([this] {
      // Taking the mutex closes the gap between the waiter's check of its condition and its going
      // to sleep; a cancellation landing there would otherwise notify nobody, and the wait could
      // last until the other install ends.
      std::lock_guard g(installMu_);
      installCv_.notify_all();
    });
    std::unique_lock lk(installMu_);
    installCv_.wait(lk, [&] { return !installing_ || ctx.Done(); });
    // The flag still being set means the wait ended through the context. If the slot is free and
    // the context has ended as well, the call goes on and claims it.
    if (installing_) return Fail(Error::Wrap("descargar runtime de Nuvra", ctx.Err().error()));
    installing_ = true;
  }
  // Clears the flag on all the returns below, failures included, and wakes the waiters. Without it
  // one failed install would keep later callers waiting.
  struct Release {
    Manager* m;
    ~Release() {
      std::lock_guard g(m->installMu_);
      m->installing_ = false;
      m->installCv_.notify_all();
    }
  } release{this};
  // Looked at again because another install may have finished between the first check and the
  // claim.
  if (Exists(BinaryPath())) return Ok();
  return InstallBinary(ctx, modelID, progress);
}

// Expects the caller to have claimed installing_, since two runs at once would overwrite each
// other's staging folder. The old bin stays untouched until the new server is unpacked and its
// executable found.
Status Manager::InstallBinary(const Context& ctx, std::string_view modelID,
                              const port::InstallProgressSink& progress) {
  std::string base = BaseURL();
  NUVRA_CHECK(CheckManifestBase(base));
  RuntimeManifest manifest;
  {
    // The timeout covers the request and the reading of its body. The block ends before the
    // archive download, which runs on the caller's ctx and so may take longer than
    // manifestTimeout.
    auto [mctx, cancel] = WithTimeout(ctx, options_.manifestTimeout);
    struct Ender {
      CancelFunc f;
      ~Ender() { f(); }
    } ender{cancel};
    std::string url = fmt::format("{}/v1/runtime/llama.cpp?os={}&arch={}", base, "linux", kArch);
    auto res = DefaultClient().Get(mctx, url);
    if (!res) return Fail(Error::Wrap("consultar runtime de Nuvra", std::move(res).error()));
    if ((*res)->statusCode != 200)
      return FailForUser("NuvraPlatform no tiene un runtime disponible todavía: {}", (*res)->status);
    auto body = http::ReadAtMost((*res)->Body(), kManifestBytes);
    if (!body) return Fail(Error::Wrap("leer manifiesto del runtime", std::move(body).error()));
    if (auto decoded = json::UnmarshalInto(*body, manifest); !decoded)
      return Fail(Error::Wrap("leer manifiesto del runtime", std::move(decoded).error()));
  }
  if (text::IsBlank(manifest.archiveUrl) || text::IsBlank(manifest.executable))
    return Fail(Error("NuvraPlatform devolvió un runtime sin archivo descargable", ErrorCode::kUserMessage));
  // The executable is joined to our folder: nothing may point outside it.
  if (!SafeRelative(manifest.executable)) return Failf("ruta insegura en runtime: {}", manifest.executable);
  std::string executable(text::TrimSpace(manifest.executable));

  NUVRA_CHECK(fs::Local().MkdirAll(root_, 0755));
  int64_t size = manifest.size;
  Report(progress, modelID, "runtime", "Preparando motor local…", 0, size);
  std::string archivePath =
      fs::Join(root_, "runtime-" + SafeRuntimeName(manifest.version) + "." + ArchiveExtension(manifest.archiveType));
  auto downloaded = DownloadVerifiedFile(ctx, nullptr, manifest.archiveUrl, archivePath, manifest.sha256, size,
                                         [&](const DownloadProgress& p) {
                                           Report(progress, modelID, "runtime", "Descargando motor local…",
                                                  p.downloaded, p.total);
                                         });
  if (!downloaded) return Fail(Error::Wrap("descargar runtime de Nuvra", std::move(downloaded).error()));
  Report(progress, modelID, "extracting", "Instalando motor local…", size, size);

  fs::FileSystem& files = fs::Local();
  std::string staging = fs::Join(root_, ".bin-install");
  // Leftovers of an install cut short would otherwise mix with the new files.
  NUVRA_CHECK(files.RemoveAll(staging));
  NUVRA_CHECK(files.MkdirAll(staging, 0755));
  if (auto unpacked = ExtractRuntimeArchive(ctx, archivePath, staging, manifest.archiveType); !unpacked) {
    (void)files.RemoveAll(staging);
    return Fail(Error::Wrap("extraer runtime de Nuvra", std::move(unpacked).error()));
  }
  std::string staged = fs::Join(staging, executable);
  // Checked before bin is touched, so an archive lacking its executable costs only the staging
  // folder.
  if (!Exists(staged)) {
    (void)files.RemoveAll(staging);
    return FailForUser("el runtime no contiene {}", manifest.executable);
  }
  NUVRA_CHECK(files.Chmod(staged, 0755));

  std::string bin = fs::Join(root_, "bin");
  // A rename cannot replace a folder that has files in it, so the old bin goes first. Staging lies
  // beside it in root_, which lets the whole tree move in one rename.
  NUVRA_CHECK(files.RemoveAll(bin));
  NUVRA_CHECK(files.Rename(staging, bin));
  RuntimeState state{.version = manifest.version,
                     .executable = manifest.executable,
                     .platform = manifest.platform,
                     .architecture = manifest.architecture,
                     .sha256 = manifest.sha256};
  NUVRA_TRY(std::string encoded, json::Marshal(state));
  // Written after the swap because BinaryPath takes the executable's place from this file, and
  // before that bin does not hold the path it names. The archive is deleted last, so a failure
  // after the download leaves it on disk.
  NUVRA_CHECK(files.WriteFile(fs::Join(root_, "runtime.json"), encoded, 0644));
  (void)files.Remove(archivePath);
  return Ok();
}

}  // namespace nuvra::ai::runtime
