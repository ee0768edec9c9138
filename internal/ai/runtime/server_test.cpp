/*
 * Drives Manager against a real child process: a script in a temp folder that runs the fake model
 * server on a loopback port. The fixture gives each ModelServerTest its own root, port and
 * Manager. The fake appends its folder and arguments to a file at each start, so tests count
 * starts and compare arguments from that record, while health is probed over HTTP and the server's
 * output is read from its log. A test has to install the script and a model file before
 * EnsureRunning can succeed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "internal/ai/runtime/download.h"
#include "internal/ai/runtime/manager.h"
#include "internal/ai/runtime/test_util.h"
#include "internal/platform/http/client.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::runtime {
namespace {

using namespace std::chrono_literals;
using testutil::ReadFile;
using testutil::WriteFakeServer;
using testutil::WriteFile;
namespace stdfs = std::filesystem;

// One start of the fake server as it recorded it.
struct Start {
  std::string cwd;
  // Holds only what the Manager passed; the fake keeps its own "--fake-" flags out of the record.
  std::vector<std::string> args;
};

class ModelServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NUVRA_LLAMA_SERVER_PATH");
    // The probe socket is closed again before this returns, so the port is free but not reserved
    // until the server binds it.
    port_ = testutil::FreePort();
    manager_ = std::make_unique<Manager>(
        ManagerOptions{.root = dir_.path(), .port = port_, .healthTimeout = 30s, .healthInterval = 10ms});
  }
  void TearDown() override {
    // Destroying the Manager stops its server, so no child is left using the temp folder when dir_
    // is removed.
    manager_.reset();
    ::unsetenv("NUVRA_LLAMA_SERVER_PATH");
  }

  // The script puts these flags ahead of the Manager's arguments. Every installed server records
  // its starts, whatever mode the test asks for.
  void InstallServer(std::vector<std::string> flags = {}) {
    flags.push_back("--fake-args-file=" + ArgsFile());
    WriteFakeServer(dir_ / "bin/llama-server", flags);
  }
  // EnsureRunning only checks that the path exists and the fake never opens the model, so the
  // content does not matter.
  void InstallModel(const std::string& id) { WriteFile(manager_->ModelPath(id), "GGUF"); }
  std::string ArgsFile() const { return dir_ / "starts.txt"; }

  // A start counts only once its closing "---" is read, so a half-written record is left out. A
  // missing file reads as empty and gives no starts, which lets callers poll before the server has
  // run.
  std::vector<Start> Starts() const {
    std::vector<Start> out;
    Start cur;
    std::string recorded = ReadFile(ArgsFile());
    for (auto line : text::Split(recorded, "\n")) {
      if (line.starts_with("cwd=")) cur.cwd = line.substr(4);
      else if (line == "---") out.push_back(std::exchange(cur, {}));
      else if (!line.empty()) cur.args.emplace_back(line);
    }
    return out;
  }
  // Asks the port directly rather than through the Manager's process record. A 503 from a server
  // still loading counts as no answer.
  bool Answers() const {
    auto [ctx, cancel] = WithTimeout(Context::Background(), 500ms);
    auto res = DefaultClient().Get(ctx, manager_->Endpoint() + "/health");
    cancel();
    return res && (*res)->statusCode == 200;
  }

  testutil::TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Manager> manager_;
};

TEST_F(ModelServerTest, StartsWithTheExactArgumentsFromItsFolder) {
  InstallServer();
  InstallModel("nuvra-focus-v1");
  auto st = manager_->EnsureRunning(Context::Background(), "nuvra-focus-v1");
  ASSERT_TRUE(st) << st.error().Message();
  auto starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  std::vector<std::string> want = {"--model", manager_->ModelPath("nuvra-focus-v1"), "--alias", "nuvra-focus-v1",
                                   "--host", "127.0.0.1", "--port", std::to_string(port_), "--ctx-size", "12288",
                                   "--parallel", "1", "--batch-size", "512", "--ubatch-size", "256",
                                   "--cache-type-k", "q8_0", "--cache-type-v", "q8_0", "--reasoning", "off",
                                   "--no-ui"};
  EXPECT_EQ(starts[0].args, want);
  EXPECT_EQ(starts[0].cwd, dir_ / "bin");
  EXPECT_EQ(manager_->ServingModel(), "nuvra-focus-v1");
  // The fake flushes this line to stderr before it listens, so it is in the log by the time the
  // health check passes.
  EXPECT_NE(manager_->Diagnostics().find("fake llama-server loading nuvra-focus-v1"), std::string::npos);
}

TEST_F(ModelServerTest, ReusesTheServerForItsModelAndRestartsForAnother) {
  InstallServer();
  InstallModel("a");
  InstallModel("b");
  ASSERT_TRUE(manager_->EnsureRunning(Context::Background(), "a"));
  std::string log = ReadFile(dir_ / "llama-server.log");
  ASSERT_TRUE(manager_->EnsureRunning(Context::Background(), "a"));
  EXPECT_EQ(Starts().size(), 1u);
  EXPECT_EQ(ReadFile(dir_ / "llama-server.log"), log);

  auto st = manager_->EnsureRunning(Context::Background(), "b");
  ASSERT_TRUE(st) << st.error().Message();
  auto starts = Starts();
  ASSERT_EQ(starts.size(), 2u);
  // Arguments count from 0: "--model", its path, "--alias", the id at 3, then host and port pairs,
  // "--ctx-size" at 8 and its value at 9.
  EXPECT_EQ(starts[1].args[3], "b");
  EXPECT_EQ(starts[1].args[9], "8192");
  EXPECT_EQ(manager_->ServingModel(), "b");
  EXPECT_EQ(manager_->Diagnostics().find("loading a"), std::string::npos);  // the log began anew
}

TEST_F(ModelServerTest, AMissingModelOrServerFailsAndLeavesTheRunningOneAlone) {
  InstallModel("a");
  // The model check comes first, so the model must be installed for the missing server to be the
  // error reported.
  auto st = manager_->EnsureRunning(Context::Background(), "a");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "el runtime administrado de Nuvra no está instalado: " + (dir_ / "bin/llama-server"));

  InstallServer();
  ASSERT_TRUE(manager_->EnsureRunning(Context::Background(), "a"));
  // The missing model is refused before the running server is killed, so "a" goes on serving.
  st = manager_->EnsureRunning(Context::Background(), "missing");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "el modelo \"missing\" aún no está descargado en Nuvra");
  EXPECT_EQ(manager_->ServingModel(), "a");
  EXPECT_TRUE(Answers());
}

TEST_F(ModelServerTest, CancelledHealthWaitKeepsTheServerForALaterCall) {
  std::string ready = dir_ / "ready";
  InstallServer({"--fake-mode=slow", "--fake-ready-file=" + ready});
  InstallModel("a");
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancels once the server has started; it turns healthy only afterwards.
  std::thread canceller([this, cancel = cancel] {
    while (Starts().empty()) std::this_thread::sleep_for(2ms);
    cancel();
  });
  auto st = manager_->EnsureRunning(ctx, "a");
  // Joined before any assertion, since a failed ASSERT returns at once and destroying a joinable
  // thread terminates the program.
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().IsCanceled());
  // Cancelling leaves the wait without killing the child. ServingModel needs a live process, not a
  // healthy one.
  EXPECT_EQ(manager_->ServingModel(), "a");

  WriteFile(ready, "");
  // Bounded so that a server that died (its port taken meanwhile) fails the test instead of hanging it.
  for (int i = 0; i < 3000 && !Answers(); ++i) std::this_thread::sleep_for(20ms);
  // The server must be healthy by now: an unhealthy one would be killed and replaced, making two
  // starts.
  ASSERT_TRUE(manager_->EnsureRunning(Context::Background(), "a"));
  EXPECT_EQ(Starts().size(), 1u);
}

TEST_F(ModelServerTest, AServerThatExitsEndsTheWaitWithItsLog) {
  InstallServer({"--fake-mode=exit"});
  InstallModel("a");
  std::mutex mu;
  std::vector<std::string> lines;
  // The exit line is logged from the process's wait task, which may be another thread, hence the
  // mutex.
  auto previous = log::SetSink([&](std::string_view line) {
    std::lock_guard lk(mu);
    lines.emplace_back(line);
  });
  auto began = std::chrono::steady_clock::now();
  auto st = manager_->EnsureRunning(Context::Background(), "a");
  ASSERT_FALSE(st);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);  // not the whole health wait
  // Both stderr lines of the fake, without the last newline, which Diagnostics trims.
  std::string diagnostics = "fake llama-server loading a on port " + std::to_string(port_) +
                            "\nerror: failed to load model";
  EXPECT_EQ(st.error().Message(), "el runtime de Nuvra no respondió en " + manager_->Endpoint() + ": " + diagnostics);
  EXPECT_EQ(manager_->ServingModel(), "");

  // EnsureRunning waits at most two seconds for the exit handler, so the line may still be missing
  // when it returns.
  std::string exitLine;
  for (int i = 0; i < 6000 && exitLine.empty(); ++i) {  // up to 30 s on a loaded machine
    {
      // Released before the sleep so the sink can add lines meanwhile.
      std::lock_guard lk(mu);
      for (const auto& l : lines)
        if (l.find("[ai] llama-server exited: ") != std::string::npos) exitLine = l;
    }
    std::this_thread::sleep_for(5ms);
  }
  // The sink refers to this test's locals and must be gone before they are.
  log::SetSink(previous);
  EXPECT_NE(exitLine.find("[ai] llama-server exited: exit status 3; diagnostics=" + diagnostics), std::string::npos)
      << exitLine;
}

TEST_F(ModelServerTest, NeverHealthyIsKilledAfterTheWait) {
  InstallServer({"--fake-mode=never"});
  InstallModel("a");
  // Same root and port with a short wait, since this server answers 503 for ever and would use up
  // the fixture's 30 seconds.
  manager_ = std::make_unique<Manager>(
      ManagerOptions{.root = dir_.path(), .port = port_, .healthTimeout = 300ms, .healthInterval = 10ms});
  auto st = manager_->EnsureRunning(Context::Background(), "a");
  ASSERT_FALSE(st);
  // The log line may or may not have been written before the wait ran out on a loaded machine; the log
  // itself is checked where the server exits on its own.
  EXPECT_TRUE(st.error().Message().starts_with("el runtime de Nuvra no respondió en " + manager_->Endpoint()))
      << st.error().Message();
  EXPECT_EQ(manager_->ServingModel(), "");
  EXPECT_FALSE(Answers());
}

TEST_F(ModelServerTest, StopEndsTheServerAndANewCallStartsItAgain) {
  manager_->Stop();  // nothing running: nothing happens
  InstallServer();
  InstallModel("a");
  ASSERT_TRUE(manager_->EnsureRunning(Context::Background(), "a"));
  manager_->Stop();
  EXPECT_EQ(manager_->ServingModel(), "");
  EXPECT_FALSE(Answers());
  auto st = manager_->EnsureRunning(Context::Background(), "a");
  ASSERT_TRUE(st) << st.error().Message();
  // The record is appended to, so it spans both runs.
  EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(ModelServerTest, ConfiguredServerPathWinsOverTheStateFile) {
  std::string own = dir_ / "own/server";
  WriteFakeServer(own, {"--fake-args-file=" + ArgsFile()});
  WriteFile(dir_ / "runtime.json", R"({"executable":"elsewhere/llama-server"})");
  ::setenv("NUVRA_LLAMA_SERVER_PATH", (" " + own + " ").c_str(), 1);
  // The configured path is returned before the state file is read, and the spaces around it are
  // dropped.
  EXPECT_EQ(manager_->BinaryPath(), own);
  InstallModel("a");
  ASSERT_TRUE(manager_->EnsureRunning(Context::Background(), "a"));
  EXPECT_EQ(Starts().at(0).cwd, dir_ / "own");
}

// A relative path is joined to "bin"; a blank, climbing, absolute or unparsable one falls back to
// "bin/llama-server". The file is read again on each call, so one Manager serves all cases.
TEST_F(ModelServerTest, BinaryPathFollowsOnlyASafeStateFile) {
  struct Case {
    const char* state;
    std::string want;
  } cases[] = {
      {R"({"executable":"build/bin/llama-server"})", dir_ / "bin/build/bin/llama-server"},
      {R"({"executable":"  "})", dir_ / "bin/llama-server"},
      {R"({"executable":"../../usr/bin/evil"})", dir_ / "bin/llama-server"},
      {R"({"executable":"/usr/bin/evil"})", dir_ / "bin/llama-server"},
      {"not json", dir_ / "bin/llama-server"},
  };
  for (const auto& c : cases) {
    WriteFile(dir_ / "runtime.json", c.state);
    EXPECT_EQ(manager_->BinaryPath(), c.want) << c.state;
  }
}

TEST_F(ModelServerTest, PathsAndDiagnostics) {
  EXPECT_EQ(manager_->ModelPath("org/model:q4 k\\x"), dir_ / "models/org_model_q4_k_x.gguf");
  EXPECT_EQ(manager_->Endpoint(), "http://127.0.0.1:" + std::to_string(port_));
  EXPECT_EQ(manager_->Diagnostics(), "");
  // 5097 bytes in all. The last 4096 are 4089 of the 'y' and the 7 bytes of "  end \n"; trimming
  // then takes the final space and newline.
  WriteFile(dir_ / "llama-server.log", std::string(1000, 'x') + std::string(4090, 'y') + "  end \n");
  std::string d = manager_->Diagnostics();
  EXPECT_TRUE(d == std::string(4089, 'y') + "  end") << d.size();

  WriteFile(manager_->ModelPath("m"), "1234");
  EXPECT_TRUE(manager_->Installed("m"));
  EXPECT_TRUE(manager_->InstalledModel("m", 4));
  // An expected size of 0 means unknown, so any regular file passes.
  EXPECT_TRUE(manager_->InstalledModel("m", 0));
  EXPECT_FALSE(manager_->InstalledModel("m", 5));
  stdfs::create_directories(manager_->ModelPath("dir"));
  // Installed accepts anything at the path, even a folder; InstalledModel wants a regular file.
  EXPECT_TRUE(manager_->Installed("dir"));
  EXPECT_FALSE(manager_->InstalledModel("dir", 0));
}

TEST(ContextSizeTest, FocusModelOnly) {
  EXPECT_EQ(ContextSizeForModel("nuvra-focus-v1"), "12288");
  // Case and outer spaces are ignored when the id is matched.
  EXPECT_EQ(ContextSizeForModel("  NUVRA-Focus-V1 "), "12288");
  EXPECT_EQ(ContextSizeForModel("nuvra-lite-v1"), "8192");
  EXPECT_EQ(ContextSizeForModel(""), "8192");
}

TEST(DefaultRootTest, UnderTheCacheFolder) {
  ::setenv("XDG_CACHE_HOME", "/var/cache-test", 1);
  // DefaultRoot itself adds only "runtime"; the "Nuvra" part already comes with the user cache
  // folder.
  EXPECT_EQ(DefaultRoot(), "/var/cache-test/Nuvra/runtime");
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace nuvra::ai::runtime
