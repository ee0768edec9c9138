/*
 * Exercises the runtime manager against a loopback HTTP server that plays the cloud, with a
 * temporary folder as the managed root. The fixture builds the manager and publishes a model and a
 * server archive with matching sizes and hashes. The tests then change the published answers, run
 * an operation and compare progress reports, exact error texts, request counts and the files left
 * on disk. Handlers run on the server's threads, so they read the answers under a mutex. One table
 * calls the archive unpacking directly, without manager or cloud.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "internal/ai/runtime/manager.h"
#include "internal/ai/runtime/test_util.h"
#include "internal/platform/archive/test_archive.h"
#include "internal/testing/loopback_server.h"

namespace nuvra::ai::runtime {
namespace {

using namespace std::chrono_literals;
using platform::archive::testutil::TestEntry;
using testutil::ReadFile;
using testutil::Sha256Hex;
using testutil::WriteFile;
namespace stdfs = std::filesystem;

// The cloud service as the runtime sees it: catalog, manifest and files.
class Cloud {
 public:
  Cloud() {
    auto& s = server_.server();
    s.Get("/v1/models", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lk(mu);
      res.status = catalogStatus;
      res.set_content(catalog, "application/json");
    });
    s.Get("/v1/runtime/llama.cpp", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(mu);
      // Counted whatever the status, so a refused request shows up too; tests use the count to
      // prove that an install reused the server or skipped the cloud.
      manifestRequests++;
      query = req.get_param_value("os") + "/" + req.get_param_value("arch");
      res.status = manifestStatus;
      res.set_content(manifest, "application/json");
    });
    s.Get("/files/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::string body;
      {
        // The body is copied under the lock and the delay comes after its release, so catalog and
        // manifest requests are still answered while a file is held back. A name not in the map
        // gives an empty body.
        std::lock_guard lk(mu);
        body = files[req.matches[1]];
      }
      if (fileDelay.count() > 0) server_.Sleep(fileDelay);
      res.set_content(body, "application/octet-stream");
    });
    server_.Start();
  }
  std::string Url(const std::string& path = "") const { return server_.Url(path); }

  std::mutex mu;
  int catalogStatus = 200;
  std::string catalog = R"({"models":[]})";
  int manifestStatus = 200;
  std::string manifest;
  int manifestRequests = 0;
  std::string query;
  std::map<std::string, std::string> files;
  std::chrono::milliseconds fileDelay{0};

 private:
  testing::LoopbackServer server_;
};

struct Report {
  std::string stage, message;
  int64_t downloaded, total;
  double percent;
};

class InstallTest : public ::testing::Test {
 protected:
  // The variable is cleared first because a value from the surrounding shell would make
  // EnsureBinary skip the download under test.
  void SetUp() override {
    ::unsetenv("NUVRA_LLAMA_SERVER_PATH");
    // The added slash makes the tests cover a base URL that ends in one. The free port keeps clear
    // of the default, which a real server may be using.
    manager_ = std::make_unique<Manager>(ManagerOptions{.root = dir_.path(),
                                                        .port = testutil::FreePort(),
                                                        .platformBaseURL = cloud_.Url() + "/",
                                                        .healthTimeout = 30s,
                                                        .healthInterval = 10ms});
    model_ = std::string(5000, 'g');
    cloud_.files["model.gguf"] = model_;
    SetCatalog(fmt::format(
        R"({{"models":[{{"id":"m1","name":"Modelo Uno","sizeBytes":{},"artifactUrl":"{}","sha256":"{}",)"
        R"("runtime":"llama.cpp","available":true,"status":"available","context":4096}}]}})",
        model_.size(), cloud_.Url("/files/model.gguf"), Sha256Hex(model_)));
    // Packed as 0644, so the 0755 found after an install comes from the installer's chmod and not
    // from the archive.
    PublishRuntime("tar.gz", {{.path = "build/bin/llama-server", .content = "#!/bin/sh\n", .mode = 0644},
                              {.path = "build/bin/libggml.so", .content = "lib"}});
  }
  void TearDown() override {
    manager_.reset();
    ::unsetenv("NUVRA_LLAMA_SERVER_PATH");
  }

  void SetCatalog(std::string json) {
    std::lock_guard lk(cloud_.mu);
    cloud_.catalog = std::move(json);
  }
  // Publishes an archive of `type` and its manifest.
  void PublishRuntime(const std::string& type, const std::vector<TestEntry>& entries,
                      const std::string& executable = "build/bin/llama-server", const std::string& version = "b4242",
                      bool zip = false) {
    // zip picks the real format and type is just what the manifest claims, so the two can be set
    // apart: type "rar" travels with tar.gz bytes. The file is built in the managed folder and
    // removed at once, leaving the bytes the cloud serves.
    std::string path = dir_ / "published";
    ASSERT_TRUE(platform::archive::testutil::WriteArchive(path, zip, entries));
    std::string bytes = ReadFile(path);
    stdfs::remove(path);
    std::lock_guard lk(cloud_.mu);
    cloud_.files["runtime"] = bytes;
    // The hash is sent with a "SHA256:" prefix, so a passing install shows that the verification
    // accepts one. Type, version and executable go into the JSON unescaped and must not hold
    // quotes or backslashes.
    cloud_.manifest = fmt::format(
        R"({{"version":"{}","archiveUrl":"{}","sha256":"SHA256:{}","size":{},"archiveType":"{}",)"
        R"("executable":"{}","platform":"linux","architecture":"amd64"}})",
        version, cloud_.Url("/files/runtime"), Sha256Hex(bytes), bytes.size(), type, executable);
  }
  Status Install(const std::string& id) {
    reports_.clear();
    return manager_->Install(Context::Background(), id, [this](const port::InstallProgress& p) {
      std::lock_guard lk(reportsMu_);
      // currentID_ must be set before installing a model other than m1, or the reports fail here.
      EXPECT_EQ(p.modelId, currentID_);
      reports_.push_back({p.stage, p.message, p.downloaded, p.total, p.percent});
    });
  }
  // Stages and messages with repeats folded.
  std::vector<std::string> Stages() const {
    // Folds neighbours only: a stage that came back after another one would be listed twice. Reads
    // reports_ without the lock, so call it after Install has returned.
    std::vector<std::string> out;
    for (const auto& r : reports_) {
      std::string s = r.stage + " " + r.message;
      if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
  }
  int ManifestRequests() {
    std::lock_guard lk(cloud_.mu);
    return cloud_.manifestRequests;
  }

  testutil::TempDir dir_;
  Cloud cloud_;
  std::unique_ptr<Manager> manager_;
  std::string model_;
  std::string currentID_ = "m1";
  std::mutex reportsMu_;
  std::vector<Report> reports_;
};

TEST_F(InstallTest, FirstInstallFetchesTheServerThenTheModel) {
  auto st = Install("m1");
  ASSERT_TRUE(st) << st.error().Message();
  std::vector<std::string> want = {"runtime Preparando motor local…",  "runtime Descargando motor local…",
                                   "extracting Instalando motor local…", "model Preparando descarga…",
                                   "model Descargando Modelo Uno…",     "verifying Verificando y activando…",
                                   "ready Modelo Uno está listo"};
  EXPECT_EQ(Stages(), want);
  EXPECT_EQ(reports_.back().downloaded, 5000);
  EXPECT_EQ(reports_.back().total, 5000);
  EXPECT_EQ(reports_.back().percent, 100);
  EXPECT_EQ(cloud_.query, "linux/amd64");

  // bin appears twice because the whole unpacked tree becomes "bin" and the manifest's path
  // build/bin/llama-server is kept below it.
  std::string exe = dir_ / "bin/build/bin/llama-server";
  struct stat st2 {};
  ASSERT_EQ(::stat(exe.c_str(), &st2), 0);
  EXPECT_EQ(st2.st_mode & 0777, 0755u);
  EXPECT_EQ(manager_->BinaryPath(), exe);
  // 76 characters reach just past the comma after "linux"; the architecture and hash that follow
  // are not compared.
  EXPECT_EQ(ReadFile(dir_ / "runtime.json").substr(0, 76),
            R"({"version":"b4242","executable":"build/bin/llama-server","platform":"linux",)");
  EXPECT_FALSE(stdfs::exists(dir_ / "runtime-b4242.tar.gz"));
  EXPECT_FALSE(stdfs::exists(dir_ / ".bin-install"));
  EXPECT_EQ(ReadFile(manager_->ModelPath("m1")), model_);

  // The server stays; a second install fetches only the model again.
  ASSERT_TRUE(Install("m1"));
  EXPECT_EQ(ManifestRequests(), 1);
  EXPECT_EQ(Stages().front(), "model Preparando descarga…");
}

TEST_F(InstallTest, ArchiveTypesAndNames) {
  struct Case {
    std::string type, version;
    bool zip;
    std::string archiveName, error;
  } cases[] = {
      {" ZIP ", "b1/../2", true, "runtime-b1--2.zip", ""},
      {"tar.gz", "", false, "runtime-current.tar.gz", ""},
      {"rar", "v1", false, "runtime-v1.tar.gz", "extraer runtime de Nuvra: formato de runtime no soportado: rar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Without this the second case would find the server of the first and return before asking the
    // cloud. The state file goes too, since BinaryPath would take the executable's name from it.
    stdfs::remove_all(dir_ / "bin");
    stdfs::remove(dir_ / "runtime.json");
    PublishRuntime(c.type, {{.path = "llama-server", .content = "x", .mode = 0600}}, "llama-server", c.version,
                   c.zip);
    auto st = manager_->EnsureBinary(Context::Background(), "m1", {});
    if (c.error.empty()) {
      ASSERT_TRUE(st) << st.error().Message();
      EXPECT_TRUE(stdfs::exists(dir_ / "bin/llama-server"));
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), c.error);
      // The name ends in tar.gz because ArchiveExtension gives that to unknown types; "rar" is
      // refused at unpacking, after the download has finished.
      EXPECT_TRUE(stdfs::exists(dir_ / c.archiveName));  // kept for the next attempt
    }
  }
}

TEST_F(InstallTest, FailedInstallsLeaveTheFolderAsItWas) {
  // bin holds a file but no llama-server, so EnsureBinary still tries to install, and the file
  // shows whether a failed try touched the folder.
  WriteFile(dir_ / "bin/old-file", "from an earlier install");
  struct Case {
    const char* name;
    int status;
    std::string manifest;  // empty: the published one
    std::string error;
  } cases[] = {
      {"no runtime yet", 404, "", "NuvraPlatform no tiene un runtime disponible todavía: 404 Not Found"},
      // The service's own words stay out of the message.
      {"not offered for this platform", 404,
       R"({"error":{"code":"runtime_unavailable","message":"El motor local no se ofrece para esta plataforma."}})",
       "NuvraPlatform no tiene un runtime disponible todavía: 404 Not Found"},
      {"no archive", 200, R"({"executable":"llama-server"})", "NuvraPlatform devolvió un runtime sin archivo descargable"},
      {"escaping executable", 200, R"({"archiveUrl":"http://127.0.0.1:1/x","executable":"../../bin/sh"})",
       "ruta insegura en runtime: ../../bin/sh"},
      {"absolute executable", 200, R"({"archiveUrl":"http://127.0.0.1:1/x","executable":"/bin/sh"})",
       "ruta insegura en runtime: /bin/sh"},
  };
  // Kept for the case with an empty manifest, since the loop overwrites cloud_.manifest. The two
  // path cases name an address from which nothing is fetched: the executable is refused before the
  // download begins.
  std::string published = cloud_.manifest;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lk(cloud_.mu);
      cloud_.manifestStatus = c.status;
      cloud_.manifest = c.manifest.empty() ? published : c.manifest;
    }
    // All cases use one manager, so this also shows that a failure releases the install slot; with
    // the background context, a slot left taken would block the next call for good.
    auto st = manager_->EnsureBinary(Context::Background(), "m1", {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.error);
  }
  {
    std::lock_guard lk(cloud_.mu);
    cloud_.manifestStatus = 200;
    cloud_.manifest = "{not json";
  }
  auto st = manager_->EnsureBinary(Context::Background(), "m1", {});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("leer manifiesto del runtime: ")) << st.error().Message();

  // The archive is readable but lacks the executable, which shows only after unpacking; this
  // covers the removal of the staging folder on that path.
  PublishRuntime("tar.gz", {{.path = "other/file", .content = "x"}});
  st = manager_->EnsureBinary(Context::Background(), "m1", {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "el runtime no contiene build/bin/llama-server");
  EXPECT_FALSE(stdfs::exists(dir_ / ".bin-install"));

  // From build, "../../.." climbs to the staging folder, then to the root and then above it. The
  // good executable beside it does not help: one bad link fails the whole unpack.
  PublishRuntime("tar.gz", {{.path = "build/bin/llama-server", .content = "x"},
                            {.path = "build/escape", .content = "../../..", .type = TestEntry::kSymlink}});
  st = manager_->EnsureBinary(Context::Background(), "m1", {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "extraer runtime de Nuvra: ruta fuera del runtime: build/escape");
  EXPECT_FALSE(stdfs::exists(dir_ / ".bin-install"));
  EXPECT_EQ(ReadFile(dir_ / "bin/old-file"), "from an earlier install");
}

TEST(RuntimeArchive, EntriesBeyondFilesAndFolders) {
  using T = TestEntry;
  // kFile means a regular file with this text, kLink a symbolic link with this target, kMissing
  // nothing at the path, where text is ignored.
  struct Want {
    const char* path;
    enum { kFile, kLink, kMissing } kind;
    const char* text = "";  // the file's content or the link's target
  };
  // The same link is judged by format. bin/up to ../../etc leaves the folder, since one step up
  // from bin is already its top, so tar refuses it; in a ZIP the target is just the text of a
  // regular file. Skipped kinds still have their path checked, as the device at ../null shows.
  struct Case {
    const char* name;
    bool zip;
    std::vector<TestEntry> entries;
    std::string error;  // empty: unpacks
    std::vector<Want> want;
  } cases[] = {
      {"tar link to a sibling",
       false,
       {{.path = "bin/libggml.so.1", .content = "lib"},
        {.path = "bin/libggml.so", .content = "libggml.so.1", .type = T::kSymlink}},
       "",
       {{"bin/libggml.so", Want::kLink, "libggml.so.1"}}},
      {"tar hard link passed over",
       false,
       {{.path = "bin/a", .content = "x"}, {.path = "bin/b", .content = "bin/a", .type = T::kHardlink}},
       "",
       {{"bin/a", Want::kFile, "x"}, {"bin/b", Want::kMissing}}},
      {"tar hard link out passed over", false, {{.path = "h", .content = "../victim", .type = T::kHardlink}}, "",
       {{"h", Want::kMissing}}},
      {"tar pipe and device passed over",
       false,
       {{.path = "fifo", .type = T::kFifo}, {.path = "dev/null", .type = T::kCharDevice}, {.path = "ok", .content = "1"}},
       "",
       {{"fifo", Want::kMissing}, {"dev/null", Want::kMissing}, {"ok", Want::kFile, "1"}}},
      {"tar device on an unsafe path", false, {{.path = "../null", .type = T::kCharDevice}},
       "ruta insegura en runtime: ../null", {}},
      {"tar absolute link", false, {{.path = "bin/passwd", .content = "/etc/passwd", .type = T::kSymlink}},
       "enlace absoluto no permitido: /etc/passwd", {}},
      {"tar link above the folder", false, {{.path = "bin/up", .content = "../../etc", .type = T::kSymlink}},
       "ruta fuera del runtime: bin/up", {}},
      {"zip links become files",
       true,
       {{.path = "bin/libggml.so", .content = "libggml.so.1", .type = T::kSymlink},
        {.path = "bin/passwd", .content = "/etc/passwd", .type = T::kSymlink},
        {.path = "bin/up", .content = "../../etc", .type = T::kSymlink}},
       "",
       {{"bin/libggml.so", Want::kFile, "libggml.so.1"},
        {"bin/passwd", Want::kFile, "/etc/passwd"},
        {"bin/up", Want::kFile, "../../etc"}}},
      {"zip unsafe path", true, {{.path = "../x", .content = "1"}}, "ruta insegura en runtime: ../x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    std::string archive = dir / "a", dest = dir / "dest";
    stdfs::create_directories(dest);
    ASSERT_TRUE(platform::archive::testutil::WriteArchive(archive, c.zip, c.entries));
    auto st = ExtractRuntimeArchive(Context::Background(), archive, dest, c.zip ? "zip" : "tar.gz");
    if (!c.error.empty()) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(st) << st.error().Message();
    for (const auto& w : c.want) {
      std::string p = dest + "/" + w.path;
      // Does not follow links, so a link is told apart from the file it names, and a link to
      // nothing is not taken for a missing entry.
      auto status = stdfs::symlink_status(p);
      switch (w.kind) {
        case Want::kFile:
          EXPECT_TRUE(stdfs::is_regular_file(status)) << w.path;
          EXPECT_EQ(ReadFile(p), w.text) << w.path;
          break;
        case Want::kLink:
          ASSERT_TRUE(stdfs::is_symlink(status)) << w.path;
          EXPECT_EQ(stdfs::read_symlink(p).string(), w.text) << w.path;
          break;
        case Want::kMissing:
          EXPECT_FALSE(stdfs::exists(status)) << w.path;
          break;
      }
    }
  }
}

TEST_F(InstallTest, PlainHttpOutsideThisMachineIsRefused) {
  // The address is refused before a request is made, so the test needs no network. The plain http
  // of the other tests passes because their cloud is on a loopback address.
  manager_ = std::make_unique<Manager>(
      ManagerOptions{.root = dir_.path(), .platformBaseURL = "http://downloads.example.com"});
  auto st = manager_->EnsureBinary(Context::Background(), "m1", {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(),
            "NuvraPlatform debe usar https para descargar el runtime: \"http://downloads.example.com\"");
}

TEST_F(InstallTest, ConfiguredServerSkipsTheRuntime) {
  std::string own = dir_ / "own-server";
  // Existence is all that EnsureBinary checks of a configured server, so a one-byte file will do.
  WriteFile(own, "x");
  ::setenv("NUVRA_LLAMA_SERVER_PATH", own.c_str(), 1);
  ASSERT_TRUE(Install("m1"));
  EXPECT_EQ(ManifestRequests(), 0);
  EXPECT_EQ(Stages().front(), "model Preparando descarga…");

  ::setenv("NUVRA_LLAMA_SERVER_PATH", (dir_ / "missing").c_str(), 1);
  auto st = manager_->EnsureBinary(Context::Background(), "m1", {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(),
            "el runtime configurado no existe: stat " + (dir_ / "missing") + ": no such file or directory");
}

TEST_F(InstallTest, TwoInstallsShareOneServerDownload) {
  {
    std::lock_guard lk(cloud_.mu);
    // Holds the first download long enough for the second call to arrive and wait on the condition
    // variable. The count would be 1 as well if the calls ran one after the other.
    cloud_.fileDelay = 100ms;
  }
  Status a, b;
  std::thread t1([&] { a = manager_->EnsureBinary(Context::Background(), "m1", {}); });
  std::thread t2([&] { b = manager_->EnsureBinary(Context::Background(), "m2", {}); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(ManifestRequests(), 1);
}

TEST_F(InstallTest, InstallRefusals) {
  struct Case {
    const char* id;
    std::string catalog;  // empty: the built-in one (the cloud answers 500)
    std::string error;
  } cases[] = {
      {"nuvra-writer-v1", "", "Nuvra Writer todavía no está disponible"},
      {"Nuvra-Lite-V1", "", "modelo no disponible en el catálogo de Nuvra: Nuvra-Lite-V1"},
      {"m9", R"({"models":[{"id":"m9","name":"Nueve","available":true}]})",
       "NuvraPlatform todavía no publicó el archivo descargable de Nueve"},
  };
  // A 500 answer leaves the built-in catalog in use. There the writer model exists but is not
  // available, and "Nuvra-Lite-V1" is not found because case counts: the entry is "nuvra-lite-v1".
  // m9 is available yet has no artifactUrl, which comes up only after the server is installed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    currentID_ = c.id;
    {
      std::lock_guard lk(cloud_.mu);
      cloud_.catalogStatus = c.catalog.empty() ? 500 : 200;
      cloud_.catalog = c.catalog;
    }
    auto st = Install(c.id);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.error);
  }
  // Only the last got as far as the server, which it installed.
  EXPECT_EQ(ManifestRequests(), 1);
  EXPECT_TRUE(manager_->BinaryInstalled());
}

TEST_F(InstallTest, AnInterruptedModelDownloadResumes) {
  WriteFile(manager_->ModelPath("m1") + ".download", model_.substr(0, 1200));
  ASSERT_TRUE(Install("m1"));
  const Report* first = nullptr;
  // The first download report has to start at 1200 and not at 0; 1200 / 5000 is 24 percent. The
  // pointer stays good because nothing is added to reports_ after Install.
  for (const auto& r : reports_)
    if (r.message == "Descargando Modelo Uno…" && !first) first = &r;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->downloaded, 1200);
  EXPECT_DOUBLE_EQ(first->percent, 24);
  EXPECT_EQ(ReadFile(manager_->ModelPath("m1")), model_);
}

TEST_F(InstallTest, CatalogFallsBackToTheBuiltInOne) {
  // An empty list from the cloud counts as no catalog, so the three built-in models are returned.
  // A list with one model replaces them all instead of being merged with them.
  SetCatalog(R"({"models":[]})");
  EXPECT_EQ(manager_->CatalogModels(Context::Background()).size(), 3u);
  SetCatalog(R"({"models":[{"id":"solo","name":"Solo"}]})");
  auto one = manager_->CatalogModels(Context::Background());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].id, "solo");
  SetCatalog(R"({"models":[{"id":"x",)" + std::string(300000, ' ') + "}]}");
  EXPECT_EQ(manager_->CatalogModels(Context::Background()).size(), 3u);  // over the size limit

  Manager offline(ManagerOptions{.root = dir_.path(),
                                 .platformBaseURL = fmt::format("http://127.0.0.1:{}", testutil::FreePort())});
  auto builtin = offline.CatalogModels(Context::Background());
  ASSERT_EQ(builtin.size(), 3u);
  EXPECT_EQ(builtin[0].id, "nuvra-lite-v1");
  EXPECT_EQ(builtin[1].id, "nuvra-focus-v1");
  EXPECT_EQ(builtin[2].id, "nuvra-writer-v1");
}

TEST_F(InstallTest, MergeCatalogMarksInstallStates) {
  SetCatalog(R"({"models":[
    {"id":"sized","name":"Sized","sizeBytes":4,"artifactUrl":"http://x/a","available":true,"status":"available"},
    {"id":"cloudy","name":"Cloudy","runtime":"managed","available":true},
    {"id":"soon","name":"Soon","available":false,"status":"comingSoon","context":2048}]})");
  WriteFile(manager_->ModelPath("sized"), "12345");  // one byte too many
  // The entry already discovered as "soon" must keep its place at index 0 while its fields come
  // from the catalog; the other two follow in catalog order. "cloudy" is ready without a file
  // because its runtime is "managed".
  std::vector<domain::LocalModel> models(1);
  models[0].provider = "nuvra";
  models[0].id = "soon";
  models[0].name = "Soon";
  models[0].source = "stale";
  manager_->MergeCatalog(models);
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0].id, "soon");  // replaced in place
  EXPECT_EQ(models[0].source, "nuvra-catalog");
  EXPECT_EQ(models[0].state, "notInstalled");
  EXPECT_FALSE(models[0].downloadable);
  EXPECT_EQ(models[0].availability, "comingSoon");
  EXPECT_EQ(models[0].contextWindow, 2048);
  EXPECT_EQ(models[1].id, "sized");
  EXPECT_EQ(models[1].state, "notInstalled");
  EXPECT_TRUE(models[1].downloadable);
  EXPECT_EQ(models[2].id, "cloudy");
  EXPECT_EQ(models[2].state, "ready");
  EXPECT_TRUE(models[2].installed && models[2].ready);
  EXPECT_EQ(models[2].provider, "nuvra");

  // Exactly the 4 bytes of sizeBytes now. The list is emptied next, so "sized", first in the
  // catalog, lands at index 0.
  WriteFile(manager_->ModelPath("sized"), "1234");
  models.clear();
  manager_->MergeCatalog(models);
  EXPECT_EQ(models[0].state, "ready");
}

TEST_F(InstallTest, RemoveStopsTheServerAndKeepsThePartial) {
  SetCatalog(R"({"models":[{"id":"a","name":"A","sizeBytes":99},{"id":"b","name":"B"}]})");
  auto st = manager_->Remove(Context::Background(), "a");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "el modelo A no está instalado en Nuvra");
  EXPECT_EQ(manager_->Remove(Context::Background(), "zzz").error().Message(),
            "modelo no disponible en el catálogo de Nuvra: zzz");

  testutil::WriteFakeServer(dir_ / "bin/llama-server", {});
  // 10 bytes against a sizeBytes of 99: Remove accepts a file of the wrong size at the model's
  // path, so a damaged model can be deleted as well.
  WriteFile(manager_->ModelPath("a"), "wrong size");
  WriteFile(manager_->ModelPath("a") + ".download", "partial");
  WriteFile(manager_->ModelPath("b"), "b");
  // The server runs for b, yet removing a stops it: Remove does not depend on which model is being
  // served.
  ASSERT_TRUE(manager_->EnsureRunning(Context::Background(), "b"));
  ASSERT_TRUE(manager_->Remove(Context::Background(), "a"));
  EXPECT_EQ(manager_->ServingModel(), "");
  EXPECT_FALSE(stdfs::exists(manager_->ModelPath("a")));
  EXPECT_TRUE(stdfs::exists(manager_->ModelPath("a") + ".download"));
}

}  // namespace
}  // namespace nuvra::ai::runtime
