// Finding, downloading and installing the PDF engine.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "internal/pdf/codec.h"
#include "internal/pdf/engine.h"
#include "internal/pdf/http_fetcher.h"
#include "internal/platform/config/env.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::pdf {
namespace {

const log::Logger kLog("pdf");

// Serialises finding and installing the engine for the whole process.
std::mutex& InstallMutex() {
  static std::mutex mu;
  return mu;
}

constexpr size_t kMaxArchiveBytes = 300u * 1048576u;

Error Unsafe(std::string_view name) { return Errorf("ruta insegura dentro del ZIP: {}", text::Quote(name)); }

bool Escapes(std::string_view cleaned) {
  return cleaned == "." || cleaned == ".." || text::HasPrefix(cleaned, "/") || text::HasPrefix(cleaned, "../");
}

// True when a folder on the way from `root` to `rel`'s parent is a link, so
// writing there could land outside the staging folder.
bool ParentThroughLink(const std::string& root, std::string_view rel) {
  std::string at = root;
  std::string parent = fs::Dir(rel);  // Split returns views into it
  auto parts = text::Split(parent, "/");
  for (auto part : parts) {
    if (part.empty() || part == ".") continue;
    at = fs::Join(at, part);
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0) return false;  // not there yet: created as a folder
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// Removes a folder tree; never follows links.
void RemoveTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

Status CopyEntry(archive* ar, const std::string& target, mode_t perm) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, perm);
  if (fd < 0) return Fail(fs::PathError("open", target, errno));
  Status copied = Ok();
  while (true) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int rc = archive_read_data_block(ar, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) {
      copied = Failf("zip: {}", archive_error_string(ar) ? archive_error_string(ar) : "read error");
      break;
    }
    if (::lseek(fd, offset, SEEK_SET) < 0) {
      copied = Fail(fs::PathError("seek", target, errno));
      break;
    }
    const char* p = static_cast<const char*>(block);
    while (size > 0) {
      ssize_t n = ::write(fd, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        copied = Fail(fs::PathError("write", target, errno));
        break;
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    if (!copied) break;
  }
  int closed = ::close(fd);
  if (!copied) return copied;
  if (closed != 0) return Fail(fs::PathError("close", target, errno));
  return Ok();
}

Status ExtractInto(archive* ar, const std::string& staging) {
  while (true) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(ar, &entry);
    if (rc == ARCHIVE_EOF) return Ok();
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
      return Failf("zip: {}", archive_error_string(ar) ? archive_error_string(ar) : "read error");
    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    std::string cleaned = fs::Clean(name);
    if (Escapes(cleaned) || ParentThroughLink(staging, cleaned)) return Fail(Unsafe(name));
    std::string target = fs::Join(staging, cleaned);
    mode_t type = archive_entry_filetype(entry);
    mode_t perm = archive_entry_perm(entry) & 0777;
    if (type == AE_IFDIR || (!name.empty() && name.back() == '/')) {
      struct stat st{};
      if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Fail(Unsafe(name));
      NUVRA_CHECK(fs::Local().MkdirAll(target, 0755));
      continue;
    }
    NUVRA_CHECK(fs::Local().MkdirAll(fs::Dir(target), 0755));
    if (type == AE_IFLNK) {
      const char* link = archive_entry_symlink(entry);
      std::string to = link ? link : "";
      if (to.empty() || fs::IsAbs(to) || Escapes(fs::Clean(fs::Join(fs::Dir(cleaned), to)))) return Fail(Unsafe(name));
      ::unlink(target.c_str());
      if (::symlink(to.c_str(), target.c_str()) != 0) return Fail(fs::PathError("symlink", target, errno));
      continue;
    }
    if (type != AE_IFREG && type != 0) continue;  // devices and the like are never written
    NUVRA_CHECK(CopyEntry(ar, target, perm == 0 ? 0644 : perm));
  }
}

}  // namespace

bool validExecutable(const std::string& path) {
  if (path.empty()) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & 0111) != 0;
}

std::string managedExecutableEntry(std::string_view platform) {
  return fmt::format("chrome-headless-shell-{}/chrome-headless-shell", platform);
}

Result<std::string> managedBrowserCacheRoot(const EngineSettings& settings, std::string_view platform) {
  std::string cache = settings.cacheDir.empty() ? platform::config::UserCacheDir() : settings.cacheDir;
  if (cache.empty()) return Failf("neither $XDG_CACHE_HOME nor $HOME are defined");
  return fs::Join(fs::Join(fs::Join(cache, "pdf-renderer"), kBrowserVersion), platform);
}

Result<std::string> downloadManagedBrowser(const Context& ctx, const EngineSettings& settings,
                                           std::string_view platform) {
  std::string url = settings.downloadBase +
                    fmt::format("/chrome-for-testing-public/{}/{}/chrome-headless-shell-{}.zip", kBrowserVersion,
                                platform, platform);
  static const HTTPFetcher defaultFetcher;
  const Fetcher& fetcher = settings.fetcher ? *settings.fetcher : defaultFetcher;
  auto [dctx, cancel] = WithTimeout(ctx, settings.downloadTimeout);
  auto got = fetcher.Fetch(dctx, url, kMaxArchiveBytes + 1);
  cancel();
  if (!got) return Fail(Error::Wrap(fmt::format("descargar {}", url), got.error()));
  if (got->statusCode != 200) return Failf("descargar motor PDF: HTTP {}", got->statusCode);
  std::string body = std::move(got->body);
  if (body.size() > kMaxArchiveBytes) return Failf("el paquete del motor PDF excede 300 MB");
  if (body.size() <= 3 || !text::HasPrefix(body, "PK")) return Failf("el paquete descargado no es un ZIP válido");
  std::string want = text::ToLower(text::TrimSpace(settings.archiveSha256));
  if (want.empty()) return Failf("no hay huella SHA-256 configurada para el motor PDF descargado");
  if (HexLower(Sha256(body)) != want)
    return Failf("el paquete del motor PDF no coincide con la huella SHA-256 esperada");
  kLog.Printf("downloaded the PDF engine ({} bytes)", body.size());
  return body;
}

Status extractManagedBrowser(const std::string& installDir, std::string_view archiveBytes) {
  archive* ar = archive_read_new();
  if (!ar) return Failf("zip: out of memory");
  struct Closer {
    archive* a;
    ~Closer() { archive_read_free(a); }
  } closer{ar};
  archive_read_support_format_zip(ar);
  if (archive_read_open_memory(ar, archiveBytes.data(), archiveBytes.size()) != ARCHIVE_OK)
    return Failf("zip: {}", archive_error_string(ar) ? archive_error_string(ar) : "not a zip archive");

  std::string parent = fs::Dir(installDir);
  NUVRA_CHECK(fs::Local().MkdirAll(parent, 0755));
  std::string staging = fs::Join(parent, ".install-XXXXXX");
  if (!::mkdtemp(staging.data())) return Fail(fs::PathError("mkdtemp", staging, errno));
  ::chmod(staging.c_str(), 0755);
  struct Cleanup {
    std::string dir;
    ~Cleanup() { RemoveTree(dir); }
  } cleanup{staging};

  NUVRA_CHECK(ExtractInto(ar, staging));

  // Swap in the new folder; the old one is put back if the swap fails.
  std::string old = staging + ".old";
  bool hadOld = ::rename(installDir.c_str(), old.c_str()) == 0;
  if (!hadOld && errno != ENOENT) return Fail(fs::PathError("rename", installDir, errno));
  if (::rename(staging.c_str(), installDir.c_str()) != 0) {
    Error err = fs::PathError("rename", staging, errno);
    if (hadOld) ::rename(old.c_str(), installDir.c_str());
    return Fail(err);
  }
  if (hadOld) RemoveTree(old);
  return Ok();
}

Result<std::string> managedBrowserExecutable(const Context& ctx, const EngineSettings& settings) {
  std::lock_guard lock(InstallMutex());
  std::string configured = platform::config::Env("NUVRA_PDF_BROWSER");
  if (!configured.empty()) {
    if (validExecutable(configured)) return configured;
    return Failf("NUVRA_PDF_BROWSER no apunta a un ejecutable válido");
  }
  auto root = managedBrowserCacheRoot(settings, kBrowserPlatform);
  if (!root) return Fail(Error::Wrap("resolver caché de usuario", root.error()));
  std::string entry = managedExecutableEntry(kBrowserPlatform);
  std::string executable = fs::Join(*root, entry);
  if (validExecutable(executable)) return executable;

  std::string archive;
  if (!settings.carriedArchive.empty()) {
    archive.assign(settings.carriedArchive);
  } else if (validExecutable(settings.systemBrowser)) {
    return settings.systemBrowser;  // the installed system's engine takes the carried one's place
  } else {
    auto got = downloadManagedBrowser(ctx, settings, kBrowserPlatform);
    if (!got) return Fail(Error::Wrap("preparar el motor PDF administrado por Nuvra", got.error()));
    archive = std::move(*got);
  }
  if (auto r = extractManagedBrowser(*root, archive); !r)
    return Fail(Error::Wrap("instalar el motor PDF administrado por Nuvra", r.error()));
  if (!validExecutable(executable)) return Failf("el paquete del motor PDF no contiene {}", entry);
  kLog.Printf("installed the PDF engine");
  return executable;
}

}  // namespace nuvra::pdf
