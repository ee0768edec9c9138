// The bound services through the stdio transport, as a script or the page
// would call them, and the system service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "internal/ai/chat/fakes_for_test.h"
#include "internal/bridge/method_table.h"
#include "internal/bridge/services.h"
#include "internal/bridge/stdio_transport.h"
#include "nuvra-shared/docx/export_test_support.h"

namespace nuvra::bridge {
namespace {

using docx::testing::TempDir;

class BoundServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
    transport_ = std::make_unique<StdioTransport>(registry_, in_[0], out_[1]);
    ServicesOptions o;
    o.pdfConfigDir = dir_ / "config";
    o.fontFolders = {dir_ / "fonts"};
    o.aiEngine = ai::build(model_);
    services_ = std::make_unique<Services>(transport_.get(), nullptr, o);
    Register(registry_, *services_);
    server_ = std::async(std::launch::async, [this] { return transport_->Run(); });
  }
  void TearDown() override {
    if (in_[1] >= 0) close(in_[1]);
    server_.get();
    close(in_[0]);
    close(out_[0]);
    close(out_[1]);
  }
  void Send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(in_[1], l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  json::Value ReadMessage() {
    while (buffer_.find('\n') == std::string::npos) {
      pollfd p{out_[0], POLLIN, 0};
      if (poll(&p, 1, 60000) != 1) return "<timeout>";
      char chunk[65536];
      ssize_t n = read(out_[0], chunk, sizeof chunk);
      if (n <= 0) return "<eof>";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    size_t nl = buffer_.find('\n');
    auto v = json::Parse(buffer_.substr(0, nl));
    buffer_.erase(0, nl + 1);
    return v ? *v : json::Value("<bad line>");
  }
  // One call; the reply's result (or {"error": text}).
  json::Value Call(std::string_view service, std::string_view method, json::Value args) {
    json::Value req = {{"id", ++seq_}, {"method", MethodID(service, method)}, {"args", std::move(args)}};
    Send(req.dump());
    json::Value reply = ReadMessage();
    if (reply.contains("error")) return {{"error", reply["error"]}};
    return reply["result"];
  }

  TempDir dir_;
  std::shared_ptr<ai::chat::testing::FakeEngine> model_ = std::make_shared<ai::chat::testing::FakeEngine>();
  Registry registry_;
  std::unique_ptr<StdioTransport> transport_;
  std::unique_ptr<Services> services_;
  std::future<Status> server_;
  int in_[2]{-1, -1};
  int out_[2]{-1, -1};
  std::string buffer_;
  int seq_ = 0;
};

const char kDoc[] = R"({"schemaVersion":2,"kind":"document","metadata":{"title":"Informe"},"blocks":[
  {"id":"h","type":"heading","level":1,"content":[{"text":"Título"}]},
  {"id":"p","type":"paragraph","content":[{"text":"Hola mundo"}]}]})";

TEST_F(BoundServices, EveryTableMethodIsRegistered) {
  for (const auto& m : MethodTable()) {
    EXPECT_NE(registry_.Find(m.id), nullptr) << m.service << "." << m.method;
  }
}

TEST_F(BoundServices, StreamedTurnOverTheTransport) {
  model_->replies = {"Hola"};
  const std::string request =
      R"({"provider":"openai","model":"gpt","system":"S","messages":[{"role":"user","content":"hola"}]})";
  Send(json::Value({{"id", 1}, {"method", MethodID("AIService", "StreamLocalAIChat")}, {"args", {"t1", request}}}).dump());
  std::vector<std::string> events;
  json::Value reply;
  while (true) {
    json::Value m = ReadMessage();
    ASSERT_TRUE(m.is_object()) << m.dump();
    if (m.contains("event")) {
      events.push_back(m["event"]);
      continue;
    }
    reply = m;
    break;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"ai:stream:t1:start", "ai:stream:t1:chunk", "ai:stream:t1:done"}));
  ASSERT_TRUE(reply.contains("result")) << reply.dump();
  EXPECT_NE(reply["result"].get<std::string>().find("Hola"), std::string::npos);
}

TEST_F(BoundServices, NativeDocumentSavedAndReopened) {
  std::string path = dir_ / "informe";
  json::Value saved = Call("DocumentService", "SaveNativeDocumentAt", {path, kDoc});
  ASSERT_EQ(saved["path"], path + ".nuvradoc") << saved.dump();
  json::Value opened = Call("DocumentService", "OpenNativeDocumentAt", {path + ".nuvradoc"});
  EXPECT_EQ(opened["title"], "Informe") << opened.dump();
  EXPECT_NE(opened["document"].get<std::string>().find("Hola mundo"), std::string::npos);
  json::Value any = Call("DocumentService", "OpenAnyNativeDocumentAt", {path + ".nuvradoc"});
  EXPECT_EQ(any["document"], opened["document"]);
  EXPECT_EQ(Call("DocumentService", "SaveNativeDocumentAt", {"  ", kDoc})["path"], "");
  json::Value info = Call("DocumentService", "GetFileInfo", {dir_ / "falta.docx"});
  EXPECT_EQ(info["exists"], false);
}

TEST_F(BoundServices, WordAndPowerPointExportsOpenInIndependentReaders) {
  json::Value word = Call("DocumentService", "ExportNativeDocumentDocxAt", {dir_ / "nativo.docx", kDoc});
  ASSERT_EQ(word["path"], dir_ / "nativo.docx") << word.dump();
  json::Value html = Call("DocumentService", "SaveDocumentHtmlAt", {dir_ / "html.docx", "<h1>Capítulo</h1><p>texto</p>"});
  ASSERT_EQ(html["path"], dir_ / "html.docx") << html.dump();
  auto a = docx::testing::Inspect(dir_ / "nativo.docx");
  auto b = docx::testing::Inspect(dir_ / "html.docx");
  EXPECT_NE(a.dump().find("Hola mundo"), std::string::npos) << a.dump();
  EXPECT_NE(b.dump().find("Capítulo"), std::string::npos) << b.dump();

  // Read back through our own importer as well.
  json::Value imported = Call("DocumentService", "OpenDocumentAt", {dir_ / "nativo.docx"});
  EXPECT_NE(imported["html"].get<std::string>().find("Hola mundo"), std::string::npos) << imported.dump();

  json::Value slides = Call("DocumentService", "ExportNativeDocumentPptxAt", {dir_ / "deck.pptx", kDoc});
  ASSERT_EQ(slides["path"], dir_ / "deck.pptx") << slides.dump();
  auto r = docx::testing::Run("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "assert z.testzip() is None; print(z.read('ppt/presentation.xml')[:5])\" " +
                              docx::testing::ShellQuote(dir_ / "deck.pptx"));
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(BoundServices, DialogsAnsweredByTheClient) {
  json::Value req = {{"id", 1}, {"method", MethodID("DocumentService", "SaveMarkdown")}, {"args", {"# Hola", ""}}};
  Send(req.dump());
  json::Value dialog = ReadMessage();
  EXPECT_EQ(dialog["kind"], "save");
  EXPECT_EQ(dialog["title"], "Guardar apunte Markdown");
  EXPECT_EQ(dialog["defaultFilename"], "Apunte sin título.md");
  Send(json::Value{{"dialog", dialog["dialog"]}, {"path", dir_ / "notas"}}.dump());
  json::Value reply = ReadMessage();
  EXPECT_EQ(reply["result"]["path"], dir_ / "notas.md") << reply.dump();

  req = {{"id", 2}, {"method", MethodID("DocumentService", "OpenPdfDocument")}, {"args", json::Value::array()}};
  Send(req.dump());
  dialog = ReadMessage();
  EXPECT_EQ(dialog["kind"], "open");
  Send(json::Value{{"dialog", dialog["dialog"]}, {"cancel", true}}.dump());
  reply = ReadMessage();
  EXPECT_EQ(reply["result"]["path"], "") << reply.dump();

  EXPECT_EQ(Call("DocumentService", "PrintDocument", json::Value::array())["error"],
            "no hay una ventana activa para imprimir");
}

TEST_F(BoundServices, SystemServiceWithoutUpdaterOrFonts) {
  json::Value status = Call("SystemService", "GetUpdateStatus", json::Value::array());
  EXPECT_EQ(status["configured"], false);
  EXPECT_EQ(status["state"], "unconfigured");
  EXPECT_EQ(status["channel"], "stable");
  for (const char* m : {"CheckForUpdates", "InstallAvailableUpdate", "RestartToApplyUpdate"})
    EXPECT_EQ(Call("SystemService", m, json::Value::array())["error"], "el actualizador no está configurado") << m;
  EXPECT_EQ(Call("SystemService", "ListInstalledFonts", json::Value::array())["error"], "no system fonts found");
  EXPECT_EQ(Call("SystemService", "ListInstalledFonts", json::Value::array())["error"], "no system fonts found");
}

TEST(FontCatalog, FamiliesFromATemporaryFontTree) {
  TempDir dir;
  namespace sfs = std::filesystem;
  sfs::create_directories(dir.path() / "a/deep");
  sfs::create_directories(dir.path() / "b");
  const std::string src = "/usr/share/fonts/truetype/dejavu/";
  sfs::copy_file(src + "DejaVuSans-Bold.ttf", dir.path() / "a/deep/DejaVuSans-Bold.ttf");
  sfs::copy_file(src + "DejaVuSans.ttf", dir.path() / "b/other-name.ttf");
  sfs::copy_file(src + "DejaVuSansMono.ttf", dir.path() / "b/DejaVuSansMono.ttf");
  fs::Local().WriteFile(dir / "b/broken.ttf", "not a font", 0644);
  fonts::Catalog catalog({dir / "missing", dir / "a", dir / "b"});
  auto names = catalog.List();
  ASSERT_TRUE(names) << names.error().Message();
  EXPECT_EQ(*names, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono"}));
  // Read once: fonts added later are not seen.
  sfs::copy_file(src + "DejaVuSerif.ttf", dir.path() / "b/DejaVuSerif.ttf");
  EXPECT_EQ(*catalog.List(), *names);

  fonts::Catalog empty({dir / "missing"});
  EXPECT_EQ(empty.List().error().Message(), "no system fonts found");
}

}  // namespace
}  // namespace nuvra::bridge
