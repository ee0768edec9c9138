/*
 * Covers finding, downloading, checking and installing the PDF engine, from single functions up to
 * whole exports. MakeZip builds archives with libarchive, EngineArchive fills one with a script
 * that plays the browser, and DownloadSettings configures that archive's digest. The bytes reach
 * the code over loopback HTTP from EngineServer, from FixedFetcher without a network, or as a file
 * from ZipFile. Tests that look up the browser set or clear NUVRA_PDF_BROWSER, since its value
 * wins over a managed engine. Expected paths spell out version 153.0.8010.36 and linux64, so they
 * must change along with kBrowserVersion and kBrowserPlatform.
 */
#include <archive.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "internal/pdf/codec.h"
#include "internal/pdf/engine.h"
#include "internal/pdf/exporter.h"
#include "internal/pdf/test_util.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/testing/test_paths.h"

namespace nuvra::pdf {
namespace {

using ::testing::HasSubstr;
using testutil::ModeOf;
using testutil::ScopedEnv;
using testutil::TempDir;

// The cases fill this by position, so a new field belongs at the end. Two values are enough for an
// ordinary file with mode 0644.
struct ZipEntry {
  std::string name;
  std::string content;
  mode_t perm = 0644;
  mode_t type = AE_IFREG;
  std::string link;  // symlink target
};

// Writes the archive to a file in a folder of its own and returns the bytes. Names go in as given,
// which is how the tests obtain entries such as "../fuera".
std::string MakeZip(const std::vector<ZipEntry>& entries) {
  TempDir dir;
  std::string file = dir / "a.zip";
  archive* w = archive_write_new();
  archive_write_set_format_zip(w);
  archive_write_open_filename(w, file.c_str());
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    archive_entry_set_filetype(en, e.type);
    archive_entry_set_perm(en, e.perm);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(en, e.link.c_str());
    // The size belongs to the header, so it is set before the header is written; folders and links
    // carry no data and declare 0.
    archive_entry_set_size(en, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(w, en);
    if (e.type == AE_IFREG) archive_write_data(w, e.content.data(), e.content.size());
    archive_entry_free(en);
  }
  // Closing writes the ZIP's directory at the end of the file, so it must come before the file is
  // read back.
  archive_write_close(w);
  archive_write_free(w);
  return *fs::Local().ReadFile(file);
}

// The archive written to a file in `dir`.
std::string ZipFile(const TempDir& dir, const std::vector<ZipEntry>& entries) {
  // The name is fixed: a second call with the same folder replaces the first archive.
  std::string path = dir / "engine.zip";
  fs::Local().WriteFile(path, MakeZip(entries), 0644);
  return path;
}

// A wrapper that starts the protocol stand-in in the given mode.
std::string FakeBrowserScript(std::string_view mode) {
  return fmt::format("#!/bin/sh\nexec python3 '{}/internal/pdf/testdata/fake_browser.py' {} \"$@\"\n",
                     NUVRA_SOURCE_DIR, mode);
}

const std::string kEntry = managedExecutableEntry(kBrowserPlatform);

// A working engine in miniature. The notes file is stored with mode 0 to show that the install
// still gives it usable permissions.
std::string EngineArchive() {
  return MakeZip({{"chrome-headless-shell-linux64/", "", 0755, AE_IFDIR},
                  {kEntry, FakeBrowserScript("pdf"), 0755},
                  {"chrome-headless-shell-linux64/notas.txt", "sin permisos", 0}});
}

struct EngineServer {
  httplib::Server server;
  std::atomic<int> hits{0};
  std::string archive;
  int port = 0;
  std::thread thread;
  // The handler captures `this`, so the server has to stay where it was built. Only this exact
  // path is served, and another one gets a 404.
  explicit EngineServer(std::string body) : archive(std::move(body)) {
    server.Get("/chrome-for-testing-public/153.0.8010.36/linux64/chrome-headless-shell-linux64.zip",
               [this](const httplib::Request&, httplib::Response& res) {
                 hits++;
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let a second export queue up
                 res.set_content(archive, "application/zip");
               });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop before the loop runs is lost and the join hangs: a case that never asks must wait for it.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stop before join: the thread ends only once listen_after_bind returns.
  ~EngineServer() {
    server.stop();
    thread.join();
  }
  // Stands in for the download host; the code under test appends the rest of the path.
  std::string Base() const { return fmt::format("http://127.0.0.1:{}", port); }
};

// The empty system browser makes validExecutable say no, so an engine installed on the machine
// cannot take the place of the download. The fetcher is borrowed, and a null one selects the HTTP
// client.
EngineSettings DownloadSettings(const TempDir& dir, const Fetcher* fetcher, const std::string& archive) {
  EngineSettings s;
  s.cacheDir = dir / "cache";
  s.systemBrowser = "";
  s.fetcher = fetcher;
  s.archiveSha256 = HexLower(Sha256(archive));
  return s;
}

TEST(ManagedBrowserTest, TwoFirstExportsDownloadAndInstallOnce) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  TempDir dir;
  EngineServer server(EngineArchive());
  ChromiumExporter e;
  e.engine = DownloadSettings(dir, nullptr, server.archive);  // the application's HTTP client
  e.engine.downloadBase = server.Base();
  e.render.tempDir = dir.path();

  Status results[2];
  // Each thread writes its own slot, and the slots are read only after both joins. Whichever takes
  // the install lock second finds the engine installed, which is why one hit is expected.
  std::thread a([&] { results[0] = e.ExportPDF(dir / "uno.pdf", "<p>uno</p>"); });
  std::thread b([&] { results[1] = e.ExportPDF(dir / "dos.pdf", "<p>dos</p>"); });
  a.join();
  b.join();
  for (const auto& r : results) ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(server.hits.load(), 1);
  EXPECT_EQ(*fs::Local().ReadFile(dir / "uno.pdf"), "%PDF-1.4 falso");

  std::string install = *managedBrowserCacheRoot(e.engine, kBrowserPlatform);
  EXPECT_EQ(install, dir / "cache/pdf-renderer/153.0.8010.36/linux64");
  // The program keeps the mode stored in the archive.
  EXPECT_EQ(ModeOf(fs::Join(install, kEntry)), 0755u);
  // Stored with mode 0, installed with 0644.
  EXPECT_EQ(ModeOf(fs::Join(install, "chrome-headless-shell-linux64/notas.txt")), 0644u);
  // Only the install folder is left beside it: no staging folder.
  int entries = 0;
  // The downloaded archive was saved in this same folder, so the count also shows that it was
  // removed after unpacking.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fs::Dir(install))) entries++;
  EXPECT_EQ(entries, 1);
}

TEST(ManagedBrowserTest, DownloadFailuresOverHTTP) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  TempDir dir;
  EngineServer server("");
  EngineSettings s = DownloadSettings(dir, nullptr, "");
  // DownloadSettings has filled in a digest, without which the code would refuse before sending a
  // request.
  s.downloadBase = server.Base() + "/otra";  // nothing served there
  auto missing = managedBrowserExecutable(Context::Background(), s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "preparar el motor PDF administrado por Nuvra: descargar motor PDF: HTTP 404");

  // A port that was free a moment ago refuses connections.
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the system pick a free one; getsockname then tells which. The
  // socket is closed without ever listening.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  // The port comes back in network byte order.
  int port = ntohs(addr.sin_port);
  ::close(sock);
  // Bounds the wait in case the connection hangs and is not refused.
  s.downloadTimeout = std::chrono::seconds(20);
  s.downloadBase = fmt::format("http://127.0.0.1:{}", port);
  auto refused = managedBrowserExecutable(Context::Background(), s);
  ASSERT_FALSE(refused);
  // Only the start is compared, because the text after the address comes from the failed
  // connection.
  EXPECT_THAT(refused.error().Message(),
              ::testing::StartsWith(fmt::format("preparar el motor PDF administrado por Nuvra: descargar {}/chrome-for-testing-public/"
                                                "153.0.8010.36/linux64/chrome-headless-shell-linux64.zip: ",
                                                s.downloadBase)));
}

// Gives a canned reply without a network. The body is cut at maxBytes, so an oversized archive
// looks as it would after a bounded read.
class FixedFetcher : public Fetcher {
 public:
  FixedFetcher(int status, std::string body) : status_(status), body_(std::move(body)) {}
  Result<FetchResult> Fetch(const Context&, const std::string&, size_t maxBytes) const override {
    lastMax = maxBytes;
    return FetchResult{status_, body_.substr(0, maxBytes)};
  }
  // Mutable because Fetch is const; tests read it to learn how many bytes were asked for.
  mutable size_t lastMax = 0;

 private:
  int status_;
  std::string body_;
};

TEST(ManagedBrowserTest, RefusesDownloadsThatAreNotTheExpectedArchive) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  const std::string good = EngineArchive();
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string digestOf;  // the archive whose digest is configured
    std::string want;
  };
  // Each row is meant to fail at one check alone. "PK\x03" starts like a ZIP and has its own
  // digest configured, so only its length of three bytes can refuse it; the HTML body also matches
  // its digest and falls at the "PK" test. The mismatch row hashes the good archive with one byte
  // added.
  const std::vector<Case> cases = {
      {"http status", 404, "no", good, "descargar motor PDF: HTTP 404"},
      {"three bytes", 200, "PK\x03", "PK\x03", "el paquete descargado no es un ZIP válido"},
      {"not a zip", 200, "<html>hola</html>", "<html>hola</html>", "el paquete descargado no es un ZIP válido"},
      {"digest mismatch", 200, good, good + "x", "el paquete del motor PDF no coincide con la huella SHA-256 esperada"},
      {"no digest configured", 200, good, "", "no hay huella SHA-256 configurada para el motor PDF descargado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FixedFetcher fetcher(c.status, c.body);
    EngineSettings s = DownloadSettings(dir, &fetcher, c.digestOf);
    // DownloadSettings sets a digest whatever it is given, so the unconfigured case clears the
    // field itself.
    if (c.digestOf.empty()) s.archiveSha256 = "";
    auto r = managedBrowserExecutable(Context::Background(), s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "preparar el motor PDF administrado por Nuvra: " + c.want);
    // The checks run before anything is saved, so not even the top cache folder may appear.
    EXPECT_FALSE(std::filesystem::exists(dir / "cache/pdf-renderer"));
  }
}

// Without a digest the archive is never asked for, by the real HTTP client.
TEST(ManagedBrowserTest, NoDigestRefusesBeforeDownloading) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  EngineServer server(EngineArchive());
  // Blanks are trimmed away, so the second value must count as no digest too.
  for (const char* digest : {"", "  "}) {
    TempDir dir;
    ChromiumExporter e;
    e.engine = DownloadSettings(dir, nullptr, server.archive);
    e.engine.archiveSha256 = digest;
    e.engine.downloadBase = server.Base();
    e.render.tempDir = dir.path();
    // Goes through a whole export, which shows that the refusal reaches the user with its reason.
    Status r = e.ExportPDF(dir / "uno.pdf", "<p>uno</p>");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().Message(),
                HasSubstr("preparar el motor PDF administrado por Nuvra: no hay huella SHA-256 configurada"));
    EXPECT_FALSE(std::filesystem::exists(dir / "cache/pdf-renderer"));
  }
  // Counts both rounds, as they share the server.
  EXPECT_EQ(server.hits.load(), 0);
}

TEST(ManagedBrowserTest, DownloadSizeLimitIsThreeHundredMebibytes) {
  {
    // The download asks for one byte past the limit.
    const std::string archive = EngineArchive();
    FixedFetcher fetcher(200, archive);
    TempDir dir;
    auto r = downloadManagedBrowser(Context::Background(), DownloadSettings(dir, &fetcher, archive), kBrowserPlatform);
    ASSERT_TRUE(r) << r.error().Message();
    // 300 x 1024 x 1024 is 314572800, and the request is for 314572801. A small archive is enough
    // here, because only the number asked for matters.
    EXPECT_EQ(fetcher.lastMax, size_t{314572800} + 1);
  }
  // An archive of exactly the limit is taken and one byte more refused, here
  // against a small limit: 300 MiB copied and hashed under the sanitizers
  // took most of a minute.
  constexpr size_t kLimit = 4096;
  // Starts with "PK" and is hashed as it is, so it passes the checks without being a real archive;
  // downloadManagedBrowser does not unpack it.
  std::string body(kLimit, '\0');
  body[0] = 'P';
  body[1] = 'K';
  {
    FixedFetcher fetcher(200, body);
    TempDir dir;
    EngineSettings s = DownloadSettings(dir, &fetcher, body);
    s.maxArchiveBytes = kLimit;
    auto r = downloadManagedBrowser(Context::Background(), s, kBrowserPlatform);
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->size(), kLimit);
    // 4097 asked for, 4096 received: the body just fits.
    EXPECT_EQ(fetcher.lastMax, kLimit + 1);
  }
  // Now 4097 bytes, which the fetcher delivers in full because one past the limit is requested.
  body.push_back('\0');
  FixedFetcher fetcher(200, std::move(body));
  TempDir dir;
  // The configured digest is not this body's, so the size error also shows that length is checked
  // before the hash.
  EngineSettings s = DownloadSettings(dir, &fetcher, "");
  s.maxArchiveBytes = kLimit;
  auto r = downloadManagedBrowser(Context::Background(), s, kBrowserPlatform);
  ASSERT_FALSE(r);
  // The wording is fixed and says 300 MB even with the small limit set here.
  EXPECT_EQ(r.error().Message(), "el paquete del motor PDF excede 300 MB");
}

TEST(ManagedBrowserTest, UnsafeEntriesStopTheInstallAndKeepTheEarlierOne) {
  struct Case {
    std::vector<ZipEntry> entries;
    // The entry name the error must quote. Where several entries are given, it is the last one
    // that is refused, after the others were accepted.
    std::string refused;
  };
  const std::vector<Case> cases = {
      {{{"../fuera", "x"}}, "../fuera"},
      {{{"/etc/fuera", "x"}}, "/etc/fuera"},
      {{{"..", "", 0755, AE_IFDIR}}, "../"},  // the writer stores folders with a slash
      {{{"a/../../fuera", "x"}}, "a/../../fuera"},
      {{{"enlace", "", 0777, AE_IFLNK, "../../fuera"}}, "enlace"},
      {{{"enlace", "", 0777, AE_IFLNK, "/etc"}}, "enlace"},
      // A link that stays inside is kept, but nothing is written through it.
      {{{"sub/", "", 0755, AE_IFDIR}, {"enlace", "", 0777, AE_IFLNK, "sub"}, {"enlace/f", "x"}}, "enlace/f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    TempDir dir;
    std::string install = dir / "engine/linux64";
    std::filesystem::create_directories(install);
    // Stands for an engine that works and must survive each refused archive.
    std::ofstream(install + "/anterior") << "sigue aquí";
    auto r = extractManagedBrowser(Context::Background(), install, ZipFile(dir, c.entries));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "ruta insegura dentro del ZIP: \"" + c.refused + "\"");
    EXPECT_EQ(*fs::Local().ReadFile(install + "/anterior"), "sigue aquí");
    // Where a link to "../../fuera" would lead, two levels above the staging folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "fuera"));
    int entries = 0;
    // Staging folders are made in this folder, so an entry "../fuera" that got out would land here
    // and raise the count as well.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "engine")) entries++;
    EXPECT_EQ(entries, 1) << "staging folder left behind";
  }
}

// Harmless odd names are tidied, not refused: "a/../b" becomes b, and "c//d/./e" becomes c/d/e.
// The link to c/d stays inside and is kept, so dentro/e reads that same file.
TEST(ManagedBrowserTest, InstallCleansNamesAndReplacesTheEarlierInstall) {
  TempDir dir;
  std::string install = dir / "engine/linux64";
  std::filesystem::create_directories(install);
  std::ofstream(install + "/anterior") << "viejo";
  auto r = extractManagedBrowser(Context::Background(), install,
                                 ZipFile(dir, {{"a/../b", "contenido", 0750},
                                               {"c//d/./e", "e"},
                                               {"dentro", "", 0777, AE_IFLNK, "c/d"}}));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*fs::Local().ReadFile(install + "/b"), "contenido");
  EXPECT_EQ(ModeOf(install + "/b"), 0750u);
  EXPECT_EQ(*fs::Local().ReadFile(install + "/dentro/e"), "e");
  // The folder is replaced as a whole and not merged, so files of the earlier install disappear.
  EXPECT_FALSE(std::filesystem::exists(install + "/anterior"));

  // Begins with "PK" but cannot be unpacked, so the failure comes before the swap and the previous
  // install stays.
  ASSERT_TRUE(fs::Local().WriteFile(dir / "malo.zip", "PK no es un zip", 0644));
  auto bad = extractManagedBrowser(Context::Background(), install, dir / "malo.zip");
  EXPECT_FALSE(bad);
  EXPECT_TRUE(std::filesystem::exists(install + "/b"));
}

TEST(ManagedBrowserTest, CarriedArchiveWithoutTheExecutableIsRefused) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  TempDir dir;
  EngineSettings s;
  s.cacheDir = dir / "cache";
  // With a carried archive set, neither the system's browser nor a download is tried. The archive
  // unpacks well, and the missing program is noticed only afterwards.
  s.carriedArchivePath = ZipFile(dir, {{"otra-cosa/chrome", "x", 0755}});
  auto r = managedBrowserExecutable(Context::Background(), s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "el paquete del motor PDF no contiene chrome-headless-shell-linux64/chrome-headless-shell");
}

TEST(ManagedBrowserTest, BrowserFromTheEnvironmentMustBeAValidExecutable) {
  TempDir dir;
  EngineSettings s;
  s.cacheDir = dir / "cache";
  // A managed engine is installed, yet a bad setting is never passed over.
  std::string managed = fs::Join(*managedBrowserCacheRoot(s, kBrowserPlatform), kEntry);
  std::filesystem::create_directories(fs::Dir(managed));
  ASSERT_TRUE(fs::Local().WriteFile(managed, "#!/bin/sh\n", 0755));
  ASSERT_TRUE(fs::Local().WriteFile(dir / "sin-permiso", "#!/bin/sh\n", 0644));
  ASSERT_TRUE(fs::Local().WriteFile(dir / "navegador", "#!/bin/sh\n", 0700));

  // Three ways to fail validExecutable: a folder, a file without an execute bit and a path that
  // does not exist.
  for (std::string bad : {dir.path(), dir / "sin-permiso", dir / "no-existe"}) {
    ScopedEnv env("NUVRA_PDF_BROWSER", bad.c_str());
    auto r = managedBrowserExecutable(Context::Background(), s);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(), "NUVRA_PDF_BROWSER no apunta a un ejecutable válido");
  }
  // Blanks and a newline around the value are dropped, so the clean path comes back.
  std::string good = "  " + (dir / "navegador") + "\n";
  {
    ScopedEnv env("NUVRA_PDF_BROWSER", good.c_str());
    EXPECT_EQ(*managedBrowserExecutable(Context::Background(), s), dir / "navegador");
  }
  // A value of blanks alone counts as not set, and the managed engine is used again.
  ScopedEnv env("NUVRA_PDF_BROWSER", "   ");
  EXPECT_EQ(*managedBrowserExecutable(Context::Background(), s), managed);
}

// With neither variable set and no cache folder configured, there is nowhere to look or install,
// so the lookup stops before any download.
TEST(ManagedBrowserTest, NoCacheFolderIsAnError) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  ScopedEnv noXdg("XDG_CACHE_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
  auto r = managedBrowserExecutable(Context::Background(), EngineSettings{});
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), ::testing::StartsWith("resolver caché de usuario: "));
}

}  // namespace
}  // namespace nuvra::pdf
