// Finding, downloading and installing the PDF engine.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "internal/pdf/codec.h"
#include "internal/pdf/engine.h"
#include "internal/pdf/http_fetcher.h"
#include "internal/platform/archive/unpack.h"
#include "internal/platform/config/env.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::pdf {
namespace {

const log::Logger kLog("pdf");

// Serialises finding and installing the engine for the whole process.
std::mutex& InstallMutex() {
  // Built on first use, which the language makes safe among threads, so it does not depend on the
  // order in which globals are set up.
  static std::mutex mu;
  return mu;
}

// What the engine may take once inflated.
constexpr uint64_t kMaxInflatedBytes = uint64_t{2} << 30;

// Texts the unpacker reports to the user, with {0} as the place for the detail. The four kinds of
// refused entry share one wording, told apart by the entry's name, which comes out quoted as in
// "../fuera".
const platform::archive::Messages& UnpackMessages() {
  static const platform::archive::Messages m{.unsafePath = "ruta insegura dentro del ZIP: {0}",
                                             .outsidePath = "ruta insegura dentro del ZIP: {0}",
                                             .absoluteLink = "ruta insegura dentro del ZIP: {0}",
                                             .unsupportedEntry = "ruta insegura dentro del ZIP: {0}",
                                             .tooLarge = "el paquete del motor PDF excede el tamaño permitido",
                                             .readFailure = "zip: {0}",
                                             .quote = true};
  return m;
}

// Writes the downloaded archive beside the install folder (mode 0600).
Result<std::string> SaveDownload(const std::string& folder, std::string_view bytes) {
  fs::FileSystem& files = fs::Local();
  NUVRA_CHECK(files.MkdirAll(folder, 0755));
  NUVRA_TRY(auto file, files.CreateTemp(folder, ".download-", "", 0600));
  Status written = file->Write(bytes);
  // Closing can still report a failed write, so it counts as part of writing.
  if (written) written = file->Close();
  if (!written) {
    // Tries the file's own removal first and falls back to its name. The write error is what the
    // caller gets, whatever happens to the cleanup.
    if (!file->RemoveFromFolder()) (void)files.Remove(file->Name());
    return Fail(std::move(written).error());
  }
  return file->Name();
}

}  // namespace

// Follows links, since stat does. Folders are ruled out first because they usually carry execute
// bits as well. Any one of the three bits is enough: 0700 & 0111 gives 0100 and passes, 0644 &
// 0111 gives 0 and fails.
bool validExecutable(const std::string& path) {
  if (path.empty()) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & 0111) != 0;
}

// Path of the program both inside the ZIP and below the install folder, such as
// chrome-headless-shell-linux64/chrome-headless-shell for linux64.
std::string managedExecutableEntry(std::string_view platform) {
  return fmt::format("chrome-headless-shell-{}/chrome-headless-shell", platform);
}

// A configured cache folder wins over the user's. Version and platform are folder levels, as in
// pdf-renderer/153.0.8010.36/linux64, so another version installs beside the present one and is
// not mistaken for it.
Result<std::string> managedBrowserCacheRoot(const EngineSettings& settings, std::string_view platform) {
  std::string cache = settings.cacheDir.empty() ? platform::config::UserCacheDir() : settings.cacheDir;
  if (cache.empty()) return Failf("neither $XDG_CACHE_HOME nor $HOME are defined");
  return fs::Join(fs::Join(fs::Join(cache, "pdf-renderer"), kBrowserVersion), platform);
}

Result<std::string> downloadManagedBrowser(const Context& ctx, const EngineSettings& settings,
                                           std::string_view platform) {
  // Without a digest nothing downloaded may run: refuse before fetching it.
  std::string want = text::ToLower(text::TrimSpace(settings.archiveSha256));
  if (want.empty()) return FailForUser("no hay huella SHA-256 configurada para el motor PDF descargado");
  std::string url = settings.downloadBase +
                    fmt::format("/chrome-for-testing-public/{}/{}/chrome-headless-shell-{}.zip", kBrowserVersion,
                                platform, platform);
  // Shared by the calls that bring no fetcher of their own. A fetcher in the settings is only
  // borrowed and must outlive the call.
  static const HTTPFetcher defaultFetcher;
  const Fetcher& fetcher = settings.fetcher ? *settings.fetcher : defaultFetcher;
  auto [dctx, cancel] = WithTimeout(ctx, settings.downloadTimeout);
  // One byte beyond the limit is asked for so that a full body can be told from an oversized one.
  // With a limit of 4096, a longer archive arrives as 4097 bytes and is refused below, while one
  // of exactly 4096 passes.
  auto got = fetcher.Fetch(dctx, url, settings.maxArchiveBytes + 1);
  cancel();
  if (!got) return Fail(Error::Wrap(fmt::format("descargar {}", url), got.error()));
  if (got->statusCode != 200) return Failf("descargar motor PDF: HTTP {}", got->statusCode);
  std::string body = std::move(got->body);
  if (body.size() > settings.maxArchiveBytes) return FailForUser("el paquete del motor PDF excede 300 MB");
  // These cheap checks come before the hash, so an error page is reported as not being a ZIP and
  // not as a digest mismatch.
  if (body.size() <= 3 || !text::HasPrefix(body, "PK")) return FailForUser("el paquete descargado no es un ZIP válido");
  if (HexLower(Sha256(body)) != want)
    return FailForUser("el paquete del motor PDF no coincide con la huella SHA-256 esperada");
  kLog.Printf("downloaded the PDF engine ({} bytes)", body.size());
  return body;
}

// Unpacks into a staging folder beside the install folder and renames it into place. Sharing the
// parent keeps both on one file system, which rename needs, and a failed unpacking returns before
// the earlier install is touched.
Status extractManagedBrowser(const Context& ctx, const std::string& installDir, const std::string& archivePath) {
  std::string parent = fs::Dir(installDir);
  NUVRA_CHECK(fs::Local().MkdirAll(parent, 0755));
  NUVRA_TRY(fs::TempFolder folder, fs::TempFolder::Make(fs::Local(), parent, ".install-"));
  const std::string& staging = folder.Path();
  (void)fs::Local().Chmod(staging, 0755);  // it becomes the install folder

  NUVRA_CHECK(platform::archive::Unpack(ctx, archivePath, staging, platform::archive::Format::kZip, UnpackMessages(),
                                        {.maxEntryBytes = kMaxInflatedBytes, .maxTotalBytes = kMaxInflatedBytes}));

  // Swap in the new folder; the old one is put back if the swap fails.
  std::string old = staging + ".old";
  // ENOENT merely means a first install. Any other failure stops here, with the earlier folder
  // still in place.
  bool hadOld = ::rename(installDir.c_str(), old.c_str()) == 0;
  if (!hadOld && errno != ENOENT) return Fail(fs::PathError("rename", installDir, errno));
  if (::rename(staging.c_str(), installDir.c_str()) != 0) {
    // Built before the old folder is put back, because that rename may overwrite errno.
    Error err = fs::PathError("rename", staging, errno);
    if (hadOld) ::rename(old.c_str(), installDir.c_str());
    return Fail(err);
  }
  // The new engine is already in place, so failing to delete the old copy does not fail the
  // install.
  if (hadOld) (void)fs::Local().RemoveAll(old);
  return Ok();
}

// Tries in turn the browser named in the environment, the engine already installed, the carried
// archive, the system's browser and the download. The lock is held throughout, download included,
// so a second caller waits and then finds the finished install. A bad environment setting is an
// error and does not fall through to the next choice.
Result<std::string> managedBrowserExecutable(const Context& ctx, const EngineSettings& settings) {
  std::lock_guard lock(InstallMutex());
  std::string configured = platform::config::Env("NUVRA_PDF_BROWSER");
  if (!configured.empty()) {
    if (validExecutable(configured)) return configured;
    return FailForUser("NUVRA_PDF_BROWSER no apunta a un ejecutable válido");
  }
  auto root = managedBrowserCacheRoot(settings, kBrowserPlatform);
  if (!root) return Fail(Error::Wrap("resolver caché de usuario", root.error()));
  std::string entry = managedExecutableEntry(kBrowserPlatform);
  std::string executable = fs::Join(*root, entry);
  if (validExecutable(executable)) return executable;

  std::string archivePath = settings.carriedArchivePath;
  std::string downloaded;  // removed once unpacked
  // Holds a reference, so it sees the path assigned further down and removes the file on every way
  // out. A carried archive is not stored in `downloaded` and therefore stays.
  struct Cleanup {
    std::string& path;
    ~Cleanup() {
      if (!path.empty()) (void)fs::Local().Remove(path);
    }
  } cleanup{downloaded};
  if (archivePath.empty() && validExecutable(settings.systemBrowser)) {
    return settings.systemBrowser;  // the installed system's engine takes the carried one's place
  } else if (archivePath.empty()) {
    auto got = downloadManagedBrowser(ctx, settings, kBrowserPlatform);
    if (!got) return Fail(Error::Wrap("preparar el motor PDF administrado por Nuvra", got.error()));
    // Unpacked from the file, so the bytes are not held twice.
    auto saved = SaveDownload(fs::Dir(*root), *got);
    if (!saved) return Fail(Error::Wrap("preparar el motor PDF administrado por Nuvra", saved.error()));
    // Setting both at once also arms the cleanup above.
    archivePath = downloaded = *saved;
  }
  if (auto r = extractManagedBrowser(ctx, *root, archivePath); !r)
    return Fail(Error::Wrap("instalar el motor PDF administrado por Nuvra", r.error()));
  // An archive can unpack without trouble and still lack the program, so success is judged by the
  // file itself.
  if (!validExecutable(executable)) return FailForUser("el paquete del motor PDF no contiene {}", entry);
  kLog.Printf("installed the PDF engine");
  return executable;
}

}  // namespace nuvra::pdf
