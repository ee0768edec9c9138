/*
 * Runs the managed provider against a fake llama-server placed in a temporary runtime folder, with
 * real HTTP clients in between. The fixture builds the runtime and transport but installs no
 * server, so a test chooses when InstallServer makes the binary appear and when a model file
 * exists. Together they cover discovery, chats, streams, warm-ups and the text of failures.
 */
#include "internal/ai/provider/managed/provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "internal/ai/runtime/test_util.h"
#include "internal/platform/http/client.h"

namespace nuvra::ai::provider::managed {
namespace {

using namespace std::chrono_literals;
using ai::runtime::testutil::WriteFakeServer;
using ai::runtime::testutil::WriteFile;
namespace stdfs = std::filesystem;

class ManagedProviderTest : public ::testing::Test {
 protected:
  // The variable is cleared first so that a server path set on the developer's machine can't take
  // the place of the fake one.
  void SetUp() override {
    ::unsetenv("NUVRA_LLAMA_SERVER_PATH");
    // The short health interval keeps start-up quick, while the 30 s limit leaves room for a slow
    // machine.
    rt_ = std::make_shared<runtime::Manager>(runtime::ManagerOptions{
        .root = dir_.path(), .port = runtime::testutil::FreePort(), .healthTimeout = 30s, .healthInterval = 10ms});
    transport_.discovery = std::make_shared<platform::http::Client>(platform::http::ClientOptions{.timeout = 5s});
    transport_.chat = std::make_shared<platform::http::Client>(platform::http::ClientOptions{.timeout = 30s});
  }
  void InstallServer(std::vector<std::string> flags = {}) {
    // The fake server gets a file path inside the test folder; a test can look for starts.txt to
    // learn whether a server was started.
    flags.push_back("--fake-args-file=" + (dir_ / "starts.txt"));
    WriteFakeServer(dir_ / "bin/llama-server", flags);
  }
  domain::ChatRequest Request(std::string model) {
    domain::ChatRequest r;
    r.provider = "nuvra";
    r.model = std::move(model);
    r.messages.push_back({.role = "user", .content = "hola"});
    return r;
  }

  runtime::testutil::TempDir dir_;
  std::shared_ptr<runtime::Manager> rt_;
  port::Transport transport_;
};

TEST_F(ManagedProviderTest, DiscoveryTellsWhetherTheServerIsInstalled) {
  Provider p(rt_, transport_);
  auto d = p.Discover(Context::Background());
  EXPECT_TRUE(d.models.empty());
  EXPECT_EQ(d.provider.id, "nuvra");
  EXPECT_EQ(d.provider.name, "Nuvra Runtime");
  EXPECT_EQ(d.provider.state, "notInstalled");
  EXPECT_FALSE(d.provider.available);
  EXPECT_EQ(d.provider.source, "managed");
  EXPECT_EQ(d.provider.host, rt_->Endpoint());
  EXPECT_EQ(d.provider.error, "El runtime de Nuvra se descargará desde NuvraPlatform");

  // The same Provider is asked again after the install, which shows that the answer is worked out
  // at each call and not remembered.
  InstallServer();
  d = p.Discover(Context::Background());
  EXPECT_EQ(d.provider.state, "ready");
  EXPECT_TRUE(d.provider.available);
  EXPECT_EQ(d.provider.error, "");
}

TEST_F(ManagedProviderTest, ChatAndStreamStartTheServerForTheModel) {
  InstallServer();
  // The runtime asks for the model file before it starts a server; four bytes are enough here
  // because the fake server does the answering.
  WriteFile(rt_->ModelPath("nuvra-lite-v1"), "GGUF");
  Provider p(rt_, transport_);
  auto r = p.Chat(Context::Background(), Request("nuvra-lite-v1"));
  ASSERT_TRUE(r) << r.error().Message();
  // The reply names the model, so this also proves that the requested model reached the server.
  EXPECT_EQ(r->content, "hola desde nuvra-lite-v1");
  EXPECT_EQ(r->provider, "nuvra");

  std::string streamed;
  auto s = p.Stream(Context::Background(), Request("nuvra-lite-v1"), [&](const port::StreamChunk& c) {
    streamed += c.content;
    return Ok();
  });
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(streamed, "hola desde nuvra-lite-v1");
}

TEST_F(ManagedProviderTest, FailuresCarryTheServerLog) {
  // A null runtime fails in Ensure, before a client is built or a request is sent.
  Provider none(nullptr, transport_);
  EXPECT_EQ(none.Chat(Context::Background(), Request("m")).error().Message(),
            "el runtime administrado de Nuvra no está configurado");

  // The server is installed but the model file is missing, so the first chat fails in Ensure and
  // its message carries no diagnostics.
  InstallServer({"--fake-chat=fail"});
  Provider p(rt_, transport_);
  auto r = p.Chat(Context::Background(), Request("m"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "el modelo \"m\" aún no está descargado en Nuvra");
  EXPECT_FALSE(stdfs::exists(dir_ / "starts.txt"));  // no server was started

  // With the file in place Ensure succeeds and the chat itself fails, which is the path that adds
  // the server's log.
  WriteFile(rt_->ModelPath("m"), "GGUF");
  r = p.Chat(Context::Background(), Request("m"));
  ASSERT_FALSE(r);
  const std::string& msg = r.error().Message();
  EXPECT_NE(msg.find("; diagnóstico de llama-server: "), std::string::npos) << msg;
  // The log comes last in the message, so its final line is also the end of the error.
  EXPECT_TRUE(msg.ends_with("chat failed: out of memory")) << msg;
}

TEST_F(ManagedProviderTest, WarmupOnlyStartsTheServer) {
  InstallServer();
  WriteFile(rt_->ModelPath("m"), "GGUF");
  Provider p(rt_, transport_);
  ASSERT_TRUE(p.Warmup(Context::Background(), "m"));
  // The runtime already reports the model as served although no chat was sent.
  EXPECT_EQ(rt_->ServingModel(), "m");
}

}  // namespace
}  // namespace nuvra::ai::provider::managed
