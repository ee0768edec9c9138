#include "internal/updater/controller.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <openssl/ec.h>
#include <openssl/rsa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "internal/testing/loopback_server.h"
#include "internal/updater/linux_updater.h"
#include "internal/updater/test_support.h"

namespace nuvra::updater {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using nuvra::testing::LoopbackServer;

class FakeApp : public Application {
 public:
  void Emit(std::string_view name, std::string data) override {
    std::lock_guard lock(mu);
    events.emplace_back(name);
    eventData.push_back(std::move(data));
  }
  std::string InstallDir() const override { return installDir; }
  std::string ExecutableName() const override { return "nuvra"; }
  void Exit(int code) override { exitCode = code; }

  std::vector<std::string> Events() {
    std::lock_guard lock(mu);
    return events;
  }

  std::string installDir;
  std::atomic<int> exitCode{-1};
  std::mutex mu;
  std::vector<std::string> events, eventData;
};

// Serves /manifest (the current text) and /files/<name> (the current bytes),
// and records every manifest request's query.
class UpdateServer {
 public:
  UpdateServer() {
    auto& s = srv.server();
    s.Get("/manifest", [this](const httplib::Request& req, httplib::Response& res) {
      int now = ++active;
      for (int m = maxActive; now > m && !maxActive.compare_exchange_weak(m, now);) {
      }
      if (manifestDelay.count() > 0) srv.Sleep(manifestDelay);
      {
        std::lock_guard lock(mu);
        accepts.push_back(req.get_header_value("Accept"));
        queries.push_back(req.params);
        res.set_content(manifest, "application/json");
      }
      --active;
    });
    s.Get("/files/nuvra-2.0.0.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu);
      res.set_content(artifact, "application/gzip");
    });
    s.Get("/files/stall.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/gzip", [this](size_t, httplib::DataSink& sink) {
        sink.write("\x1f\x8b", 2);
        while (!srv.Stopping() && sink.is_writable()) srv.Sleep(5ms);
        return false;
      });
    });
    srv.Start();
  }

  void SetManifest(std::string m) {
    std::lock_guard lock(mu);
    manifest = std::move(m);
  }
  void SetArtifact(std::string a) {
    std::lock_guard lock(mu);
    artifact = std::move(a);
  }

  std::mutex mu;
  std::string manifest, artifact;
  std::vector<std::string> accepts;
  std::vector<httplib::Params> queries;
  std::atomic<int> active{0}, maxActive{0};
  std::chrono::milliseconds manifestDelay{0};
  // Last, so it stops (and waits for its handlers) before what they use goes.
  LoopbackServer srv;
};

struct Signed {
  std::string digest, signature;
};

Signed SignArtifact(const KeyPair& key, const std::string& bytes) {
  std::string raw = RawDigest(bytes);
  return {base64::Encode(raw), base64::Encode(key.Sign(raw))};
}

std::string ManifestFor(std::string_view version, std::string_view artifactFields) {
  return fmt::format(R"({{"schemaVersion":1,"version":"{}","channel":"stable","name":"Nuvra {}","notes":"Novedades",
    "publishedAt":"2026-05-01T12:00:00Z","artifacts":[{{"platform":"linux","arch":"amd64",{}}}]}})",
                     version, version, artifactFields);
}

std::string ArtifactFields(const Signed& s, std::string_view url = "files/nuvra-2.0.0.tar.gz") {
  return fmt::format(R"("url":"{}","digest":"{}","signatureAlgo":"ed25519","signature":"{}")", url, s.digest,
                     s.signature);
}

class UpdaterControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.installDir = dir / "Nuvra";
    WriteFile(dir / "Nuvra/nuvra", "old program");
    WriteFile(dir / "Nuvra/resources/app.txt", "old resources");
    release = MakeArchive({Dir("Nuvra/"), File("Nuvra/nuvra", "new program", 0755), File("Nuvra/resources/app.txt", "new resources")});
    server.SetArtifact(release);
    server.SetManifest(ManifestFor("2.0.0", ArtifactFields(SignArtifact(key, release))));
  }

  // The idle limit is far above any pause a loaded machine makes mid-download; the stalled-download
  // test shortens it (its server stays silent for ever, so only the manifest before needs the margin).
  std::unique_ptr<Controller> Make(std::string channel = "stable", std::string version = "1.2.4",
                                   std::chrono::milliseconds idleTimeout = 30s) {
    LinuxUpdaterOptions o;
    o.currentVersion = version;
    o.endpoint = *Endpoint::New(server.srv.Url("/manifest"), channel);
    o.publicKeyPem = key.PublicPEM();
    o.installDir = app.installDir;
    o.emit = [this](std::string_view n, std::string d) { app.Emit(n, std::move(d)); };
    o.idleTimeout = idleTimeout;
    o.relaunch = [this](const std::string& exe, pid_t pid) {
      relaunched = exe;
      relaunchPid = pid;
      return Ok();
    };
    auto updater = NewLinuxSelfUpdater(std::move(o));
    EXPECT_TRUE(updater) << updater.error().Message();
    ControllerOptions co;
    co.schedule = [this](std::chrono::milliseconds d, std::function<void()> fn) {
      scheduledDelay = d;
      scheduled = std::move(fn);
    };
    return std::make_unique<Controller>(&app, channel, std::move(*updater), co);
  }

  void ExpectOldInstallIntact() {
    EXPECT_EQ(ReadFile(dir / "Nuvra/nuvra"), "old program");
    EXPECT_EQ(ReadFile(dir / "Nuvra/resources/app.txt"), "old resources");
    EXPECT_EQ(List(dir.path()), std::vector<std::string>{"Nuvra"}) << "no staging folder is left";
  }

  TempDir dir;
  KeyPair key;
  FakeApp app;
  UpdateServer server;
  std::string release;
  std::string relaunched;
  pid_t relaunchPid = 0;
  std::chrono::milliseconds scheduledDelay{0};
  std::function<void()> scheduled;
};

TEST_F(UpdaterControllerTest, ChecksInstallsAndRestartsIntoANewRelease) {
  auto c = Make();
  UpdateStatus s = c->Status();
  EXPECT_EQ(s.state, "idle");
  EXPECT_TRUE(s.configured);

  auto checked = c->Check(Context::Background());
  ASSERT_TRUE(checked) << checked.error().Message();
  EXPECT_EQ(checked->state, "available");
  EXPECT_TRUE(checked->available);
  EXPECT_EQ(checked->availableVersion, "2.0.0");
  EXPECT_EQ(checked->name, "Nuvra 2.0.0");
  EXPECT_EQ(checked->notes, "Novedades");
  EXPECT_EQ(checked->publishedAt, "2026-05-01T12:00:00Z");
  EXPECT_EQ(checked->currentVersion, "1.2.4");
  ASSERT_EQ(server.queries.size(), 1u);
  EXPECT_EQ(server.accepts[0], "application/json");
  auto& q = server.queries[0];
  EXPECT_EQ(q.find("platform")->second, "linux");
  EXPECT_EQ(q.find("arch")->second, "amd64");
  EXPECT_EQ(q.find("version")->second, "1.2.4");
  EXPECT_EQ(q.find("channel")->second, "stable");

  auto installed = c->Install(Context::Background());
  ASSERT_TRUE(installed) << installed.error().Message();
  EXPECT_EQ(installed->state, "ready");
  EXPECT_TRUE(installed->available);
  EXPECT_EQ(installed->error, "");
  EXPECT_EQ(ReadFile(dir / "Nuvra/nuvra"), "new program");
  EXPECT_EQ(ReadFile(dir / "Nuvra/resources/app.txt"), "new resources");
  EXPECT_EQ(List(dir.path()), std::vector<std::string>{"Nuvra"}) << "the old folder and staging are gone";

  auto events = app.Events();
  std::vector<std::string> stages;
  for (const auto& e : events)
    if (stages.empty() || stages.back() != e) stages.push_back(e);
  EXPECT_EQ(stages, (std::vector<std::string>{kEventCheckStarted, kEventUpdateAvailable, kEventDownloadProgress,
                                              kEventVerifying, kEventInstalling, kEventUpdateReady}));
  EXPECT_EQ(app.eventData.back().find("\"version\":\"2.0.0\""), 1u);

  ASSERT_TRUE(c->Restart(Context::Background()));
  EXPECT_EQ(relaunched, dir / "Nuvra/nuvra");
  EXPECT_EQ(relaunchPid, getpid());
  EXPECT_EQ(scheduledDelay, 5000ms);
  EXPECT_EQ(app.exitCode, -1) << "the exit waits for the timer";
  scheduled();
  EXPECT_EQ(app.exitCode, 0);
}

TEST_F(UpdaterControllerTest, RefusedUpdatesLeaveTheInstalledCopyAndStayAvailable) {
  KeyPair other;
  Signed good = SignArtifact(key, release);
  std::string unsafe = MakeArchive({File("nuvra", "new"), File("../evil", "x")});
  Signed unsafeSigned = SignArtifact(key, unsafe);
  std::string noProgram = MakeArchive({File("README", "hola")});
  struct Case {
    std::string what, fields, artifact, message;
  } cases[] = {
      {"bad digest", ArtifactFields({base64::Encode(RawDigest("other bytes")), good.signature}), release,
       "update digest mismatch"},
      {"signed by another key", ArtifactFields(SignArtifact(other, release)), release,
       "update signature verification failed"},
      {"signature over other bytes", ArtifactFields({good.digest, SignArtifact(key, "x").signature}), release,
       "update signature verification failed"},
      {"missing signature", fmt::format(R"("url":"files/nuvra-2.0.0.tar.gz","digest":"{}")", good.digest), release,
       "update artifact has no signature"},
      {"missing digest", fmt::format(R"("url":"files/nuvra-2.0.0.tar.gz","signature":"{}")", good.signature), release,
       "update artifact has no digest"},
      {"unknown signature algorithm",
       fmt::format(R"("url":"files/nuvra-2.0.0.tar.gz","digest":"{}","signatureAlgo":"rsa","signature":"{}")",
                   good.digest, good.signature),
       release, "unsupported update signature algorithm \"rsa\""},
      {"unknown digest algorithm",
       fmt::format(R"("url":"files/nuvra-2.0.0.tar.gz","digestAlgo":"md5","digest":"{}","signature":"{}")",
                   good.digest, good.signature),
       release, "unsupported update digest algorithm \"md5\""},
      {"wrong size", ArtifactFields(good) + R"(,"size":12)", release, "update archive is larger than announced"},
      {"unsafe entry", ArtifactFields(unsafeSigned), unsafe, "unsafe archive entry \"../evil\""},
      {"no program", ArtifactFields(SignArtifact(key, noProgram)), noProgram, "update archive does not contain \"nuvra\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.SetArtifact(c.artifact);
    server.SetManifest(ManifestFor("2.0.0", c.fields));
    auto ctl = Make();
    ASSERT_TRUE(ctl->Check(Context::Background()));
    auto r = ctl->Install(Context::Background());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.message);
    UpdateStatus s = ctl->Status();
    EXPECT_EQ(s.state, "error");
    EXPECT_EQ(s.error, c.message);
    EXPECT_TRUE(s.available) << "the release stays available for another attempt";
    EXPECT_EQ(app.Events().back(), kEventError);
    ExpectOldInstallIntact();
    EXPECT_FALSE(ctl->Restart(Context::Background())) << "nothing installed to restart into";
  }
}

TEST_F(UpdaterControllerTest, EqualOrOlderReleasesAreUpToDate) {
  for (const char* version : {"1.2.4", "v1.2.4", "1.2.3", "0.9.0"}) {
    SCOPED_TRACE(version);
    server.SetManifest(ManifestFor(version, ArtifactFields(SignArtifact(key, release))));
    auto c = Make();
    auto s = c->Check(Context::Background());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, "up-to-date");
    EXPECT_FALSE(s->available);
    EXPECT_EQ(s->availableVersion, "");
    auto r = c->Install(Context::Background());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "no update is available to install");
    ExpectOldInstallIntact();
  }
}

TEST_F(UpdaterControllerTest, FailedChecksAreKeptAndClearTheRelease) {
  auto c = Make();
  ASSERT_TRUE(c->Check(Context::Background()));
  server.SetManifest(R"({"schemaVersion":2,"version":"3.0.0"})");
  auto r = c->Check(Context::Background());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "unsupported release manifest schemaVersion 2");
  UpdateStatus s = c->Status();
  EXPECT_EQ(s.state, "error");
  EXPECT_EQ(s.error, "unsupported release manifest schemaVersion 2");
  EXPECT_FALSE(s.available);

  // A manifest for another channel offers nothing; the error is cleared.
  server.SetManifest(R"({"version":"3.0.0","channel":"beta","artifacts":[{"url":"x.tar.gz"}]})");
  auto ok = c->Check(Context::Background());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->state, "up-to-date");
  EXPECT_EQ(ok->error, "");
}

TEST_F(UpdaterControllerTest, ChecksEndAtTheirTimeLimit) {
  server.manifestDelay = 2000ms;
  LinuxUpdaterOptions o;
  o.currentVersion = "1.2.4";
  o.endpoint = *Endpoint::New(server.srv.Url("/manifest"), "stable");
  o.publicKeyPem = key.PublicPEM();
  Controller c(&app, "stable", std::move(*NewLinuxSelfUpdater(std::move(o))), ControllerOptions{.checkTimeout = 100ms});
  auto r = c.Check(Context::Background());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().IsDeadlineExceeded()) << r.error().Message();
  EXPECT_EQ(c.Status().state, "error");
}

TEST_F(UpdaterControllerTest, StalledDownloadsEndAfterTheIdleLimit) {
  server.SetManifest(ManifestFor("2.0.0", ArtifactFields(SignArtifact(key, release), "files/stall.tar.gz")));
  auto c = Make("stable", "1.2.4", 3s);
  ASSERT_TRUE(c->Check(Context::Background()));
  auto r = c->Install(Context::Background());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().IsDeadlineExceeded()) << r.error().Message();
  EXPECT_EQ(c->Status().state, "error");
  ExpectOldInstallIntact();
}

TEST_F(UpdaterControllerTest, ConcurrentChecksRunOneAfterTheOther) {
  server.manifestDelay = 50ms;
  auto c = Make();
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      if (c->Check(Context::Background())) ++ok;
    });
  // Status never waits for an operation.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(c->Status().configured);
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(server.queries.size(), 3u);
  EXPECT_EQ(server.maxActive, 1);
}

TEST(UpdaterStatus, UnconfiguredWithoutAController) {
  UpdateStatus s = StatusOf(nullptr);
  EXPECT_EQ(*json::Marshal(s),
            R"({"configured":false,"currentVersion":"1.2.4","channel":"stable","state":"unconfigured","available":false})");
  Controller noApp(nullptr, "stable", nullptr);
  EXPECT_EQ(noApp.Status().state, "unconfigured");
}

class UpdaterNew : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* k : {"NUVRA_UPDATE_URL", "NUVRA_UPDATE_CHANNEL", "NUVRA_APP_VERSION"}) unsetenv(k);
  }
};

TEST_F(UpdaterNew, ReadsItsSettingsFromTheEnvironment) {
  UpdateServer server;
  server.SetManifest(R"({"version":"2.0.1","artifacts":[]})");
  FakeApp app;
  KeyPair key;
  setenv("NUVRA_UPDATE_URL", (" " + server.srv.Url("/manifest") + " ").c_str(), 1);
  setenv("NUVRA_UPDATE_CHANNEL", "  Beta ", 1);
  setenv("NUVRA_APP_VERSION", "v2.0.1", 1);
  auto c = New(&app, key.PublicPEM());
  ASSERT_TRUE(c) << c.error().Message();
  UpdateStatus s = (*c)->Status();
  EXPECT_EQ(s.currentVersion, "2.0.1");
  EXPECT_EQ(s.channel, "beta");
  auto checked = (*c)->Check(Context::Background());
  ASSERT_TRUE(checked) << checked.error().Message();
  EXPECT_EQ(checked->state, "up-to-date");
  ASSERT_EQ(server.queries.size(), 1u);
  EXPECT_EQ(server.queries[0].find("channel")->second, "beta");
  EXPECT_EQ(server.queries[0].find("version")->second, "2.0.1");
}

TEST_F(UpdaterNew, FailsWithoutAnApplicationAnAddressOrAKey) {
  FakeApp app;
  KeyPair key;
  EXPECT_EQ(New(nullptr, key.PublicPEM()).error().Message(), "Nuvra updater requires an application instance");
  setenv("NUVRA_UPDATE_URL", "not an address", 1);
  EXPECT_EQ(New(&app, key.PublicPEM()).error().Message(), "invalid update address \"not an address\"");
  unsetenv("NUVRA_UPDATE_URL");
  EXPECT_EQ(New(&app, "").error().Message(), "update public key is empty");
  EXPECT_EQ(New(&app, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n").error().Message(),
            "update public key is not a PEM public key");

  // The key carried in the program is a real Ed25519 public key and the
  // default address is valid.
  EXPECT_EQ(UpdatePublicKey().size(), 113u);
  EXPECT_TRUE(PublicKey::FromPEM(UpdatePublicKey()));
  EXPECT_TRUE(New(&app, UpdatePublicKey()));
}

// A PEM public key of another kind.
std::string OtherKeyPEM(const char* kind) {
  EVP_PKEY* key = std::string_view(kind) == "rsa" ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
  std::string pem = PublicKeyPEM(key);
  EVP_PKEY_free(key);
  return pem;
}

TEST(UpdatePublicKey, ReadsEd25519KeysAndRefusesEverythingElse) {
  KeyPair key;
  std::string pem = key.PublicPEM();
  std::string crlf;
  for (char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& good : {pem, crlf, "  " + pem + "\n\n"}) {
    auto read = PublicKey::FromPEM(good);
    ASSERT_TRUE(read) << good;
    EXPECT_TRUE(read->Verify("digest", key.Sign("digest")));
    EXPECT_FALSE(read->Verify("digest!", key.Sign("digest")));
    EXPECT_FALSE(read->Verify("digest", key.Sign("digest").substr(1)));
  }
  KeyPair other;
  EXPECT_FALSE(PublicKey::FromPEM(pem)->Verify("digest", other.Sign("digest")));

  std::string body = pem.substr(pem.find('\n') + 1, pem.rfind("-----END") - pem.find('\n') - 1);
  auto wrapped = [](std::string der) {
    return "-----BEGIN PUBLIC KEY-----\n" + base64::Encode(der) + "\n-----END PUBLIC KEY-----\n";
  };
  std::string der = *base64::Decode(body);
  struct Case {
    std::string pem, error;
  } cases[] = {
      {OtherKeyPEM("rsa"), "update public key is not an Ed25519 key"},
      {OtherKeyPEM("ec"), "update public key is not an Ed25519 key"},
      {wrapped(der + "x"), "update public key is not a PEM public key"},
      {wrapped(der.substr(0, der.size() - 1)), "update public key is not a PEM public key"},
      {"-----BEGIN PRIVATE KEY-----\n" + body + "-----END PRIVATE KEY-----\n",
       "update public key is not a PEM public key"},
      {"-----BEGIN PUBLIC KEY-----\n" + body.substr(1) + "-----END PUBLIC KEY-----\n",
       "update public key is not a PEM public key"},
      {"-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----", "update public key is not a PEM public key"},
      {"-----BEGIN PUBLIC KEY-----", "update public key is not a PEM public key"},
      {" \n ", "update public key is empty"},
  };
  for (const auto& c : cases) {
    auto read = PublicKey::FromPEM(c.pem);
    ASSERT_FALSE(read) << c.pem;
    EXPECT_EQ(read.error().Message(), c.error) << c.pem;
  }
}

TEST(UpdaterRelaunch, StartsTheProgramOnceTheOldProcessHasEnded) {
  TempDir dir;
  std::string marker = dir / "started";
  WriteFile(dir / "nuvra", "#!/bin/sh\necho started > '" + marker + "'\n");
  chmod((dir / "nuvra").c_str(), 0755);
  // The old process ends only when the test lets it, however slow the relaunch is.
  int gate[2];
  ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
  pid_t old = fork();
  if (old == 0) {
    char c;
    (void)!read(gate[0], &c, 1);
    _exit(0);
  }
  close(gate[0]);
  ASSERT_TRUE(RelaunchAfterExit(dir / "nuvra", old));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the new program waits for the old process";
  (void)!write(gate[1], "x", 1);
  close(gate[1]);
  waitpid(old, nullptr, 0);
  // The shell creates the file before it writes the line: wait for the line.
  for (int i = 0; i < 3000 && ReadFile(marker) != "started\n"; ++i) usleep(10 * 1000);  // up to 30 s
  EXPECT_EQ(ReadFile(marker), "started\n");
}

}  // namespace
}  // namespace nuvra::updater
