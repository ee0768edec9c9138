// The bound services through the stdio transport, as a script or the page
// would call them, and the system service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "internal/ai/chat/fakes_for_test.h"
#include "internal/bridge/method_table.h"
#include "internal/bridge/services.h"
#include "internal/bridge/stdio_transport.h"
#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/python_docx.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/nuvradoc/store.h"

namespace nuvra::bridge {
namespace {

using nuvra::testing::TempDir;

// Drives the bound services end to end over newline-delimited JSON. The fixture joins two pipes to
// a StdioTransport whose Run loop lives on another thread; a test writes request lines into one
// pipe and reads events, dialog requests and replies from the other. Tests that expect a single
// reply use Call, while those that expect events, dialogs or many replies send and read the
// messages themselves. Files go to a temporary folder, and what the services wrote is checked on
// disk, some of it by Python readers.
bool FileExists(const std::string& p) { return std::filesystem::exists(p); }
// The file must be readable: the result is dereferenced without a look at its error.
std::string FileBytes(const std::string& p) { return *fs::Local().ReadFile(p); }

// Notes bounded as in the application, at a scale that tests quickly.
constexpr size_t kNoteBytes = size_t{2} << 20;

// Member order matters at destruction: services_ goes before transport_, which it points to, and
// transport_ goes before registry_, to which it was given a reference. TearDown has ended the Run
// thread by then.
class BoundServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test writes to in_[1] and the transport reads in_[0]; replies go into out_[1] and are
    // read from out_[0].
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
    DispatcherLimits limits;
    // A budget of the fixture's own, in place of the process-wide callmem::Calls(), so that its
    // peak reflects this test's calls alone.
    limits.memory = &memory_;
    transport_ = std::make_unique<StdioTransport>(registry_, in_[0], out_[1], StdioTransport::kMaxLineBytes, limits);
    ServicesOptions o;
    o.pdfConfigDir = dir_ / "config";
    o.maxMarkdownBytes = kNoteBytes;
    // Nothing creates this folder, which is how the font listing comes to find no fonts on any
    // machine.
    o.fontFolders = {dir_ / "fonts"};
    // The engine is built on the same fake the test holds, so a test can set model_->replies after
    // SetUp.
    o.aiEngine = ai::build(model_);
    services_ = std::make_unique<Services>(transport_.get(), nullptr, o);
    // The transport got the registry while it was empty. Filling it has to end before Run starts
    // on the other thread, which looks methods up in it.
    Register(registry_, *services_);
    server_ = std::async(std::launch::async, [this] { return transport_->Run(); });
  }
  void TearDown() override {
    // Closing the write end gives the transport end of input, which lets Run return. Done after
    // get(), the wait would not end.
    if (in_[1] >= 0) close(in_[1]);
    server_.get();
    // These ends are closed only once Run has returned, since the transport reads and writes them
    // until then.
    close(in_[0]);
    close(out_[0]);
    close(out_[1]);
  }
  void Send(const std::string& line) {
    std::string l = line + "\n";
    // A line larger than the pipe's capacity blocks here until the transport has read enough of
    // it; a blocking write still reports the full count. A failed assertion leaves Send only, not
    // the calling test.
    ASSERT_EQ(write(in_[1], l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // Returns the next whole line as JSON. Failures come back as plain strings such as "<timeout>",
  // which are not objects, so a caller can tell them from a message with is_object().
  json::Value ReadMessage() {
    while (buffer_.find('\n') == std::string::npos) {
      pollfd p{out_[0], POLLIN, 0};
      // The 60 seconds apply to each wait for bytes, not to the whole message. A closed pipe also
      // wakes poll, and the read below then returns 0.
      if (poll(&p, 1, 60000) != 1) return "<timeout>";
      char chunk[65536];
      ssize_t n = read(out_[0], chunk, sizeof chunk);
      if (n <= 0) return "<eof>";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    // One read may bring several lines. The first is taken and the rest stay in buffer_ for the
    // next call, which may then return without touching the pipe.
    size_t nl = buffer_.find('\n');
    auto v = json::Parse(buffer_.substr(0, nl));
    buffer_.erase(0, nl + 1);
    return v ? *v : json::Value("<bad line>");
  }
  // One call; the reply's result (or {"error": text}).
  json::Value Call(std::string_view service, std::string_view method, json::Value args) {
    json::Value req = {{"id", ++seq_}, {"method", MethodID(service, method)}, {"args", std::move(args)}};
    Send(req.dump());
    // The next message is taken as the reply without comparing ids. Call therefore suits methods
    // that send no event or dialog first, and needs every earlier reply to have been read.
    json::Value reply = ReadMessage();
    if (reply.contains("error")) return {{"error", reply["error"]}};
    return reply["result"];
  }

  TempDir dir_;
  callmem::Budget memory_{size_t{20} << 20};  // what the calls' files may hold at once
  std::shared_ptr<ai::chat::testing::FakeEngine> model_ = std::make_shared<ai::chat::testing::FakeEngine>();
  Registry registry_;
  std::unique_ptr<StdioTransport> transport_;
  std::unique_ptr<Services> services_;
  std::future<Status> server_;
  // -1 marks an end that is not open; TearDown checks in_[1] for it.
  int in_[2]{-1, -1};
  int out_[2]{-1, -1};
  std::string buffer_;
  int seq_ = 0;
};

// The smallest useful document: the tests look for its title "Informe" and its text "Hola mundo"
// after saving, reopening and exporting it.
const char kDoc[] = R"({"schemaVersion":2,"kind":"document","metadata":{"title":"Informe"},"blocks":[
  {"id":"h","type":"heading","level":1,"content":[{"text":"Título"}]},
  {"id":"p","type":"paragraph","content":[{"text":"Hola mundo"}]}]})";

// A method listed in the table but left out of Register would be known to callers by id and yet
// fail when called; the message names it.
TEST_F(BoundServices, EveryTableMethodIsRegistered) {
  for (const auto& m : MethodTable()) {
    EXPECT_NE(registry_.Find(m.id), nullptr) << m.service << "." << m.method;
  }
}

TEST_F(BoundServices, StreamedTurnOverTheTransport) {
  model_->replies = {"Hola"};
  const std::string request =
      R"({"provider":"openai","model":"gpt","system":"S","messages":[{"role":"user","content":"hola"}]})";
  // Sent by hand because events come before the reply, and Call would take the first of them for
  // the reply.
  Send(json::Value({{"id", 1}, {"method", MethodID("AIService", "StreamLocalAIChat")}, {"args", {"t1", request}}}).dump());
  std::vector<std::string> events;
  json::Value reply;
  while (true) {
    json::Value m = ReadMessage();
    // Stops the loop on a timeout or end of file, whose string has no "event" and would otherwise
    // be kept as the reply.
    ASSERT_TRUE(m.is_object()) << m.dump();
    if (m.contains("event")) {
      events.push_back(m["event"]);
      continue;
    }
    reply = m;
    break;
  }
  // The turn id "t1" from the arguments is part of each event name. The fake's single reply "Hola"
  // arrives as one chunk between start and done.
  EXPECT_EQ(events, (std::vector<std::string>{"ai:stream:t1:start", "ai:stream:t1:chunk", "ai:stream:t1:done"}));
  ASSERT_TRUE(reply.contains("result")) << reply.dump();
  EXPECT_NE(reply["result"].get<std::string>().find("Hola"), std::string::npos);
}

TEST_F(BoundServices, NativeDocumentSavedAndReopened) {
  // Given without an extension, to show that the save adds ".nuvradoc" and reports the path it
  // really wrote.
  std::string path = dir_ / "informe";
  json::Value saved = Call("DocumentService", "SaveNativeDocumentAt", {path, kDoc});
  ASSERT_EQ(saved["path"], path + ".nuvradoc") << saved.dump();
  json::Value opened = Call("DocumentService", "OpenNativeDocumentAt", {path + ".nuvradoc"});
  EXPECT_EQ(opened["title"], "Informe") << opened.dump();
  EXPECT_NE(opened["document"].get<std::string>().find("Hola mundo"), std::string::npos);
  json::Value any = Call("DocumentService", "OpenAnyNativeDocumentAt", {path + ".nuvradoc"});
  EXPECT_EQ(any["document"], opened["document"]);
  // A blank path is answered with an empty path, the same answer a cancelled dialog gives, and not
  // with an error.
  EXPECT_EQ(Call("DocumentService", "SaveNativeDocumentAt", {"  ", kDoc})["path"], "");
  // A missing file is a normal answer here, with exists set to false.
  json::Value info = Call("DocumentService", "GetFileInfo", {dir_ / "falta.docx"});
  EXPECT_EQ(info["exists"], false);
}

// A document of several megabytes (text that needs escapes, a picture)
// opened and saved back as the page does: the reply's text saved again gives
// the same file, byte for byte, and the same reply.
TEST_F(BoundServices, LargeDocumentRoundTripsUnchanged) {
  json::Value blocks = json::Value::array();
  for (int i = 0; i < 3000; ++i)
    blocks.push_back({{"id", fmt::format("b{}", i)},
                      {"type", i % 9 == 0 ? "heading" : "paragraph"},
                      {"level", i % 9 == 0 ? 2 : 0},
                      {"content", {{{"text", fmt::format("Párrafo {} con <marcas> & \"comillas\", \\ barra,\nsalto y \u2028 separador. ", i)},
                                    {"marks", {{{"type", "bold"}}}}}}}});
  // The 3145728 characters are a multiple of four, so the text is well-formed base64 without
  // padding.
  std::string picture(3 << 20, 'A');
  // Every third character changes. As 3 and 16 share no factor, the index k % 16 runs 0, 3, 6, 9
  // and on through all sixteen letters, so "+" and "/" occur too: the text starts "QAATAAWAA".
  for (size_t k = 0; k < picture.size(); k += 3) picture[k] = "QRSTUVWXYZ+/0123"[k % 16];
  blocks.push_back({{"id", "img"}, {"type", "image"}, {"image", {{"assetId", "a1"}, {"width", 64}, {"height", 48}}}});
  json::Value doc = {{"schemaVersion", 2}, {"kind", "document"}, {"metadata", {{"title", "Grande"}}},
                     {"blocks", blocks},
                     {"assets", {{"a1", {{"mime", "image/png"}, {"storage", "embedded"}, {"data", picture}}}}}};
  const std::string first = dir_ / "grande.nuvradoc", second = dir_ / "otra.nuvradoc";
  json::Value saved = Call("DocumentService", "SaveNativeDocumentAt", {first, doc.dump()});
  ASSERT_EQ(saved["path"], first) << saved.dump().substr(0, 300);

  json::Value opened = Call("DocumentService", "OpenNativeDocumentAt", {first});
  ASSERT_TRUE(opened["document"].is_string()) << opened.dump().substr(0, 300);
  const std::string text = opened["document"];
  // The file is read directly through the store, so the reply's text is compared with something
  // that did not pass through the service.
  auto stored = nuvradoc::Store{}.Open(first);
  ASSERT_TRUE(stored);
  EXPECT_EQ(text, *workdoc::EncodeNativeDocument(*stored, true));
  EXPECT_EQ(opened["title"], "Grande");

  json::Value again = Call("DocumentService", "SaveNativeDocumentAt", {second, text});
  ASSERT_EQ(again["path"], second) << again.dump().substr(0, 300);
  EXPECT_EQ(again["document"], text);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of both files.
  EXPECT_TRUE(FileBytes(second) == FileBytes(first)) << "the saved file differs";
  // The file holds the encoding made with false plus a final newline, while the reply above
  // carries the one made with true.
  EXPECT_EQ(FileBytes(first), *workdoc::EncodeNativeDocument(*stored, false) + "\n");
}

// The export through its dialog: the name suggested from the document's
// title, and the workbook as an independent reader sees it.
TEST_F(BoundServices, WorkbookExportThroughItsDialog) {
  // Cell keys are row:column from zero, so "0:1" is B1 and "2:1" is B3. The angle brackets in the
  // title are there to be dropped from the suggested file name.
  const std::string book = R"json({"schemaVersion":2,"kind":"spreadsheet","metadata":{"title":"Ventas <2026>"},
    "blocks":[{"id":"b1","type":"paragraph"}],
    "extensions":{"spreadsheet":{"activeSheetId":"s","sheets":[{"id":"s","name":"Datos","cells":{"0:0":{
      "0:0":{"value":"Producto","style":{"bold":true}},"0:1":{"value":"=SUM(B2:B3)"},
      "1:1":{"value":"1.5"},"2:1":{"value":"2"}}}}]}}})json";
  struct Case {
    std::string document, suggested, error;
  } cases[] = {
      {book, "Ventas 2026.xlsx", ""},
      {"{no es json", "Documento sin titulo.xlsx", "decode native document: "},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ / "libro.xlsx";
    // Both cases use one path. Without this, the workbook from the first would still be there when
    // the second checks that nothing was written.
    std::filesystem::remove(path);
    Send(json::Value({{"id", 1}, {"method", MethodID("DocumentService", "ExportNativeDocumentXlsx")}, {"args", {c.document}}})
             .dump());
    // The dialog comes even for text that is not JSON, under the default name; the decoding error
    // follows only after a path is chosen.
    json::Value dialog = ReadMessage();
    EXPECT_EQ(dialog["defaultFilename"], c.suggested) << dialog.dump();
    Send(json::Value{{"dialog", dialog["dialog"]}, {"path", path}}.dump());
    json::Value reply = ReadMessage();
    if (!c.error.empty()) {
      EXPECT_EQ(reply["error"].get<std::string>().substr(0, c.error.size()), c.error) << reply.dump();
      EXPECT_FALSE(FileExists(path));
      continue;
    }
    ASSERT_EQ(reply["result"]["path"], path) << reply.dump();
    // openpyxl loads formulas as their text by default, so B1 is expected as "=SUM(B2:B3)" and not
    // as a computed value.
    auto r = nuvra::testing::Run(
        "/usr/bin/python3 -c \"import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).active; "
        "print(ws.title, ws['A1'].value, ws['A1'].font.b, ws['B1'].value, ws['B2'].value, ws['B3'].value)\" " +
        nuvra::testing::ShellQuote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "Datos Producto True =SUM(B2:B3) 1.5 2\n");
  }
}

TEST_F(BoundServices, WordAndPowerPointExportsOpenInIndependentReaders) {
  json::Value word = Call("DocumentService", "ExportNativeDocumentDocxAt", {dir_ / "nativo.docx", kDoc});
  ASSERT_EQ(word["path"], dir_ / "nativo.docx") << word.dump();
  json::Value html = Call("DocumentService", "SaveDocumentHtmlAt", {dir_ / "html.docx", "<h1>Capítulo</h1><p>texto</p>"});
  ASSERT_EQ(html["path"], dir_ / "html.docx") << html.dump();
  auto a = nuvra::testing::Inspect(dir_ / "nativo.docx");
  auto b = nuvra::testing::Inspect(dir_ / "html.docx");
  EXPECT_NE(a.dump().find("Hola mundo"), std::string::npos) << a.dump();
  EXPECT_NE(b.dump().find("Capítulo"), std::string::npos) << b.dump();

  // Read back through our own importer as well.
  json::Value imported = Call("DocumentService", "OpenDocumentAt", {dir_ / "nativo.docx"});
  EXPECT_NE(imported["html"].get<std::string>().find("Hola mundo"), std::string::npos) << imported.dump();

  json::Value slides = Call("DocumentService", "ExportNativeDocumentPptxAt", {dir_ / "deck.pptx", kDoc});
  ASSERT_EQ(slides["path"], dir_ / "deck.pptx") << slides.dump();
  // testzip returns None when every entry's checksum matches, and reading a part that is absent
  // raises an error, so exit status 0 stands for an intact archive with its presentation part.
  auto r = nuvra::testing::Run("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "assert z.testzip() is None; print(z.read('ppt/presentation.xml')[:5])\" " +
                              nuvra::testing::ShellQuote(dir_ / "deck.pptx"));
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(BoundServices, DialogsAnsweredByTheClient) {
  json::Value req = {{"id", 1}, {"method", MethodID("DocumentService", "SaveMarkdown")}, {"args", {"# Hola", ""}}};
  Send(req.dump());
  json::Value dialog = ReadMessage();
  EXPECT_EQ(dialog["kind"], "save");
  EXPECT_EQ(dialog["title"], "Guardar apunte Markdown");
  EXPECT_EQ(dialog["defaultFilename"], "Apunte sin título.md");
  // The answer must carry the dialog's own id, which ties it to the waiting call. The chosen name
  // has no extension, and the reply shows ".md" added.
  Send(json::Value{{"dialog", dialog["dialog"]}, {"path", dir_ / "notas"}}.dump());
  json::Value reply = ReadMessage();
  EXPECT_EQ(reply["result"]["path"], dir_ / "notas.md") << reply.dump();

  req = {{"id", 2}, {"method", MethodID("DocumentService", "OpenPdfDocument")}, {"args", json::Value::array()}};
  Send(req.dump());
  dialog = ReadMessage();
  EXPECT_EQ(dialog["kind"], "open");
  Send(json::Value{{"dialog", dialog["dialog"]}, {"cancel", true}}.dump());
  reply = ReadMessage();
  // Cancelling is not an error: the call succeeds with an empty path.
  EXPECT_EQ(reply["result"]["path"], "") << reply.dump();

  EXPECT_EQ(Call("DocumentService", "PrintDocument", json::Value::array())["error"],
            "no hay una ventana activa para imprimir");
}

// Paths from the page or a script that name no regular file (a pipe, a
// device, a folder): every open refuses them at once, on what it opened.
TEST_F(BoundServices, OpensTakeRegularFilesOnly) {
  // Makes the pipe on first use, since several cases share a name. Nobody writes to these pipes,
  // so a plain blocking open for reading would hang and show up as a timeout.
  auto fifo = [&](const std::string& name) {
    std::string p = dir_ / name;
    if (!FileExists(p)) {
      EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    }
    return p;
  };
  struct Case {
    std::string method;
    std::string path;
  } cases[] = {
      {"OpenNativeDocumentAt", fifo("tubo.nuvradoc")},   {"ImportDocxNativeAt", fifo("tubo.docx")},
      {"OpenDocumentAt", fifo("tubo.docx")},             {"OpenPdfDocumentAt", fifo("tubo.pdf")},
      {"OpenAnyNativeDocumentAt", fifo("tubo.nuvradoc")}, {"OpenAnyNativeDocumentAt", fifo("tubo.docx")},
      {"OpenAnyNativeDocumentAt", fifo("tubo.md")},      {"OpenMarkdownAt", fifo("tubo.md")},
      {"OpenPdfDocumentAt", "/dev/stdin"},               {"OpenPdfDocumentAt", "/dev/zero"},
      {"OpenNativeDocumentAt", "/dev/zero"},             {"OpenMarkdownAt", dir_.path()},
  };
  for (const auto& c : cases) {
    json::Value r = Call("DocumentService", c.method, {c.path});
    std::string error = r.is_object() ? r.value("error", "") : "";
    EXPECT_NE(error.find("open " + c.path + ": not a regular file"), std::string::npos)
        << c.method << " " << c.path << ": " << r.dump();
  }
  // More of them at once than the bridge has places: all answered, and the
  // bridge still serves what comes after.
  for (int i = 0; i < 80; ++i)
    Send(json::Value({{"id", 1000 + i}, {"method", MethodID("DocumentService", "OpenPdfDocumentAt")},
                      {"args", {fifo("tubo.pdf")}}}).dump());
  // The fixture leaves the worker limit at its default of 64, so 80 calls exceed the places but
  // fit the queue. Replies may come in any order, so they are only counted.
  for (int i = 0; i < 80; ++i) EXPECT_TRUE(ReadMessage().contains("error"));
  // All 80 replies have been read by now, so the next message belongs to this call.
  EXPECT_EQ(Call("DocumentService", "GetFileInfo", {dir_ / "falta.md"})["exists"], false);
}

// A burst of large opens is served in turns within the budget the calls
// share, never all held at once.
TEST_F(BoundServices, LargeOpensShareOneBudget) {
  const size_t size = size_t{8} << 20;
  std::string pdf = dir_ / "grande.pdf";
  // The header is 9 bytes, which makes the file exactly 8 MiB. The temporary stream closes at the
  // end of the statement, so the file is complete before the first request.
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n" << std::string(size - 9, 'x');
  // Six files come to 48 MiB against a budget of 20 MiB, so no more than two whole files fit at
  // once.
  const int calls = 6;
  for (int i = 0; i < calls; ++i)
    Send(json::Value({{"id", i}, {"method", MethodID("DocumentService", "OpenPdfDocumentAt")}, {"args", {pdf}}}).dump());
  for (int i = 0; i < calls; ++i) {
    json::Value reply = ReadMessage();
    ASSERT_TRUE(reply.contains("result")) << reply.dump().substr(0, 200);
    // The data is base64, four characters for every three bytes begun: 8388608 bytes give 2796203
    // groups, or 11184812 characters.
    EXPECT_EQ(reply["result"]["data"].get<std::string>().size(), (size + 2) / 3 * 4);
  }
  // The lower bound shows that the reads are really charged to this budget; without it, a peak of
  // zero would satisfy the upper bound.
  EXPECT_GE(memory_.Peak(), size);
  EXPECT_LE(memory_.Peak(), memory_.Total());
  // One file larger than the whole budget is refused, not waited for.
  std::string huge = dir_ / "enorme.pdf";
  std::ofstream(huge, std::ios::binary) << "%PDF-1.4\n" << std::string(memory_.Total(), 'x');
  EXPECT_NE(Call("DocumentService", "OpenPdfDocumentAt", {huge}).value("error", "").find("file too large"),
            std::string::npos);
}

// A note has one limit, in its own bytes, whichever way it goes: what can be
// saved opens again. A NUL is refused in a path, never in a note's text.
TEST_F(BoundServices, NotesOpenWhatTheySave) {
  const size_t max = kNoteBytes;
  std::string lines;
  while (lines.size() + 2 <= max / 16 * 15) lines += "a\n";  // twice its size as the reply's escapes
  const std::string tooLarge = "El apunte es demasiado grande: un apunte Markdown admite hasta 2 MB.";
  // "controles" holds 419430 bytes that JSON escapes to six characters each, about 2.5 million, so
  // it passes only if the limit counts the note's own bytes. "justo" sits exactly on the limit and
  // "grande" one byte over. "nul" gives its length of 14, as a plain literal would end at the NUL.
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // "" when it saves and opens again unchanged
  } cases[] = {
      {"lineas", lines, ""},
      {"controles", std::string(max / 5, '\x01'), ""},
      {"justo", std::string(max, 'x'), ""},
      {"nul", std::string("antes\0después", 14), ""},
      {"grande", std::string(max + 1, 'x'), tooLarge},
  };
  for (const auto& c : cases) {
    std::string path = dir_ / (c.name + ".md");
    json::Value saved = Call("DocumentService", "SaveMarkdownAt", {path, c.text, ""});
    if (!c.error.empty()) {
      EXPECT_EQ(saved.value("error", ""), c.error) << c.name;
      EXPECT_FALSE(FileExists(path)) << c.name;
      continue;
    }
    ASSERT_EQ(saved.value("path", ""), path) << c.name << ": " << saved.value("error", "");
    json::Value opened = Call("DocumentService", "OpenMarkdownAt", {path});
    // A failed open has no "document", so the comparison with "" fails and the message shows the
    // error instead of the note.
    EXPECT_TRUE(opened.value("document", "") == c.text) << c.name << ": " << opened.value("error", "");
  }
  // A file beyond the limit, made some other way, is refused the same way.
  const std::string large = dir_ / "ajeno.md";
  {
    int fd = ::open(large.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(max) + 1), 0);  // sparse
    close(fd);
  }
  EXPECT_EQ(Call("DocumentService", "OpenMarkdownAt", {large}).value("error", ""), tooLarge);
  const std::string nul = "path holds a NUL character";
  // If a path were cut at its NUL, "/etc/hostname" would be opened under a name ending in ".md",
  // and "lineas.md", saved by the loop above, would be found. The NUL is appended as a string of
  // its own because a literal would end there.
  struct PathCase {
    std::string method;
    json::Value args;
  } paths[] = {
      {"SaveMarkdownAt", {dir_ / "nota" + std::string(1, '\0'), "# Hola", ""}},
      {"OpenAnyNativeDocumentAt", {"/etc/hostname" + std::string(1, '\0') + ".md"}},
      {"OpenMarkdownAt", {dir_ / "lineas.md" + std::string(1, '\0') + ".txt"}},
      {"GetFileInfo", {dir_ / "lineas.md" + std::string(1, '\0') + ".txt"}},
  };
  for (const auto& c : paths) {
    json::Value r = Call("DocumentService", c.method, c.args);
    EXPECT_NE(r.value("error", "").find(nul), std::string::npos) << c.method << ": " << r.dump();
  }
  // Both names are checked, since a shortened path could be written with or without the added
  // extension.
  EXPECT_FALSE(FileExists(dir_ / "nota"));
  EXPECT_FALSE(FileExists(dir_ / "nota.md"));
}

// Every writer keeps the file it replaces as the user had it: its mode, and
// a link to it stays a link; a new file gets the umask's say.
TEST_F(BoundServices, SavesKeepWhatTheyReplace) {
  struct Case {
    std::string method;
    std::string name;  // with the extension the method writes
    std::string content;
  } cases[] = {
      {"SaveNativeDocumentAt", "doc.nuvradoc", kDoc},
      {"ExportNativeDocumentDocxAt", "doc.docx", kDoc},
      {"ExportNativeDocumentPptxAt", "doc.pptx", kDoc},
      {"SaveDocumentHtmlAt", "doc.docx", "<p>Hola</p>"},
      {"SaveMarkdownAt", "doc.md", "# Hola"},
  };
  // stat follows links, so this is the mode of the file itself; 0 stands for a file that is not
  // there.
  auto modeOf = [](const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  for (const auto& c : cases) {
    // The first argument is a placeholder, replaced by the link's path and later by the new
    // file's. SaveMarkdownAt takes a third argument, added below.
    json::Value args = {"", c.content};
    if (c.method == "SaveMarkdownAt") args.push_back("");
    // A fresh folder for each case keeps the count of entries below exact.
    TempDir dir;
    std::string real = dir / c.name, link = dir / ("enlace-" + c.name);
    std::ofstream(real) << "old";
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    args[0] = link;
    json::Value r = Call("DocumentService", c.method, args);
    ASSERT_FALSE(r.contains("error")) << c.method << ": " << r.dump();
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.method;
    EXPECT_NE(FileBytes(real), "old") << c.method;
    EXPECT_EQ(modeOf(real), 0600u) << c.method;
    // The file and its link, and nothing else: a temporary file left behind by the save would be a
    // third entry.
    EXPECT_EQ(dir.Entries().size(), 2u) << c.method;
    // New, under a private umask.
    mode_t old = ::umask(077);
    args[0] = dir / ("nuevo-" + c.name);
    // The umask belongs to the whole process, so it also governs the transport's threads. Call
    // returns after the reply, so the save is over before the old mask is put back, and that
    // happens ahead of the assertion that could leave the test.
    r = Call("DocumentService", c.method, args);
    ::umask(old);
    ASSERT_FALSE(r.contains("error")) << c.method << ": " << r.dump();
    // A umask of 077 removes all group and other permissions, which leaves 0600 for the new file.
    EXPECT_EQ(modeOf(dir / ("nuevo-" + c.name)), 0600u) << c.method;
  }
}

TEST_F(BoundServices, SystemServiceWithoutUpdaterOrFonts) {
  json::Value status = Call("SystemService", "GetUpdateStatus", json::Value::array());
  EXPECT_EQ(status["configured"], false);
  EXPECT_EQ(status["state"], "unconfigured");
  EXPECT_EQ(status["channel"], "stable");
  for (const char* m : {"CheckForUpdates", "InstallAvailableUpdate", "RestartToApplyUpdate"})
    EXPECT_EQ(Call("SystemService", m, json::Value::array())["error"], "el actualizador no está configurado") << m;
  EXPECT_EQ(Call("SystemService", "ListInstalledFonts", json::Value::array())["error"], "no system fonts found");
  // Asked twice on purpose: a failed listing must give the same error again, not an empty list
  // kept from the first attempt.
  EXPECT_EQ(Call("SystemService", "ListInstalledFonts", json::Value::array())["error"], "no system fonts found");
}

}  // namespace
}  // namespace nuvra::bridge
