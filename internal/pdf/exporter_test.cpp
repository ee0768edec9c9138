/*
 * Exercises ChromiumExporter end to end: HTML goes in through ExportPDF, and the target's bytes,
 * mode and text and the leftovers in the temp folder are examined afterwards. The first tests
 * clear NUVRA_PDF_BROWSER and print with a real headless shell, reading the result back with
 * pdfinfo, pdftotext and qpdf. The later ones point that variable at a FakeBrowser script, so a
 * failure can be chosen by its mode name. CountingServer listens on loopback, and its hit count
 * tells whether a page reached outside. Objects holding paths into a TempDir are declared after
 * it, so they are destroyed before it.
 */
#include "internal/pdf/exporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/file.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/pdf/codec.h"
#include "internal/pdf/engine.h"
#include "internal/platform/http/url.h"
#include "nuvra-shared/base/base64.h"
#include "internal/pdf/test_util.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/testing/test_paths.h"

namespace nuvra::pdf {
namespace {

using ::testing::HasSubstr;
using testutil::ModeOf;
using testutil::Quoted;
using testutil::RunCommand;
using testutil::ScopedEnv;
using testutil::TempDir;

// Only the two bare {} are filled, the page rule first and the body second; the doubled braces
// come out as single ones for the CSS. The data-page-break rule is what turns a marker div in the
// body into a new page, which the two-page case counts on.
std::string PrintHTML(std::string_view pageRule, std::string_view body) {
  return fmt::format(
      "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><style>{}\n"
      "html, body {{ margin: 0; padding: 0; background: #fff; }}\n"
      "[data-page-break=\"true\"] {{ height: 0; break-before: page; }}</style></head>"
      "<body><main class=\"nuvra-print-document\"><article class=\"nuvra-print-content\">{}</article></main>"
      "</body></html>",
      pageRule, body);
}

// A one-pixel PNG as a data address, so the image check has something to wait for.
constexpr std::string_view kPixel =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

// Cache and render folders both lie inside `dir`, so it has to outlive the exports. Rendering
// straight into dir.path() is what lets tests look there for forgotten folders.
ChromiumExporter SystemExporter(const TempDir& dir) {
  ChromiumExporter e;
  e.engine.cacheDir = dir / "cache";  // empty: the system's headless shell is used
  e.render.tempDir = dir.path();
  return e;
}

// Needs pdfinfo, pdftotext and qpdf on the machine besides the browser, since the PDF is judged by
// other programs and not by the exporter's own word.
TEST(ChromiumExporterTest, PrintsThePageSizeAndPagesOfThePrintHTML) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  struct Case {
    std::string name;
    std::string pageRule;
    std::string body;
    // Empty means the test folder itself is the temp folder.
    std::string tempFolder;  // inside the test folder
    std::string size;        // as pdfinfo prints it
    int pages;
    std::string text;
  };
  // Letter landscape is 11 x 8.5 inches, so 792 x 612 points at 72 per inch. The A4 text is the
  // size the engine really writes, slightly off the exact 595.28 x 841.89. The # in the first temp
  // folder would start a fragment if the path were put into an address unescaped.
  const std::vector<Case> cases = {
      {"a4 portrait, two pages, temp folder with space and #", "@page { size: A4 portrait; margin: 72pt 72pt 72pt 72pt; }",
       fmt::format("<p>Primera página</p><img src=\"{}\" alt=\"\"><div data-page-break=\"true\"></div><p>Segunda "
                   "página</p>",
                   kPixel),
       "carpeta con espacio #1", "594.96 x 841.92 pts (A4)", 2, "Segunda página"},
      {"letter landscape", "@page { size: letter landscape; margin: 36pt; }", "<h1>Informe anual</h1>", "", "792 x 612 pts (letter)",
       1, "Informe anual"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ChromiumExporter e = SystemExporter(dir);
    // The exporter is given a folder that already exists, so the nested one is made here.
    if (!c.tempFolder.empty()) {
      e.render.tempDir = dir / c.tempFolder;
      std::filesystem::create_directories(e.render.tempDir);
    }
    // The space in the target name checks the path handling too, and is why the shell commands
    // below need Quoted.
    std::string out = dir / "salida final.pdf";
    auto r = e.ExportPDF(out, PrintHTML(c.pageRule, c.body));
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(ModeOf(out), 0600u);
    auto info = RunCommand("pdfinfo " + Quoted(out));
    EXPECT_THAT(info.out, HasSubstr("Page size:       " + c.size));
    // The newline closes the number: without it, an expected 2 would also match a count of 20.
    EXPECT_THAT(info.out, HasSubstr(fmt::format("Pages:           {}\n", c.pages)));
    EXPECT_THAT(RunCommand("pdftotext " + Quoted(out) + " -").out, HasSubstr(c.text));
    // qpdf exits with 0 only when it finds neither errors nor warnings.
    EXPECT_EQ(RunCommand("qpdf --check " + Quoted(out)).status, 0);
    // Nothing of the render is left behind.
    std::string temp = e.render.tempDir;
    // The temp folder differs by case, so the one really used is listed, not the test folder.
    for (const auto& entry : std::filesystem::directory_iterator(temp))
      EXPECT_FALSE(entry.path().filename().string().starts_with("nuvra-pdf-")) << entry.path();
  }
}

// Counts every request that reaches it.
struct CountingServer {
  httplib::Server server;
  // Atomic because the handler runs on the server's threads while the test body reads the count.
  std::atomic<int> hits{0};
  int port = 0;
  std::thread thread;
  CountingServer() {
    server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      hits++;
      res.set_content("body { color: red; }", "text/css");
    });
    // Binding happens before the thread starts, so the port is known as soon as the constructor
    // returns.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop before the loop runs is lost and the join hangs: wait for it.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CountingServer() {
    // The stop comes first because it makes listen_after_bind return; a join before it would wait
    // forever, and destroying a thread that is still joinable ends the process.
    server.stop();
    thread.join();
  }
};

TEST(ChromiumExporterTest, BlocksEveryRequestOutsideTheRenderFolder) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  CountingServer outside;
  TempDir dir;
  // The secret lies in the temp folder itself, beside the render's own folder, so opening the
  // whole temp folder to the page would be enough to fail this test.
  std::ofstream(dir / "secret.txt") << "contenido-privado";
  std::string base = fmt::format("http://127.0.0.1:{}", outside.port);
  // {0} is the server's address, {1} the secret file and {2} the bare port for the ws address. The
  // page tries stylesheet, background, frame, fetch, worker, beacon and socket, and the export
  // must still succeed.
  std::string body = fmt::format(
      "<link rel=\"stylesheet\" href=\"{0}/style.css\">"
      "<div style=\"background-image: url('{0}/bg.png'); height: 10px\"></div>"
      "<p id=\"out\">visible</p><iframe src=\"file://{1}\"></iframe>"
      "<script>fetch('{0}/leak?x=1').catch(() => {{}});"
      "new Worker(URL.createObjectURL(new Blob([\"fetch('{0}/worker').catch(() => {{}})\"])));"
      "navigator.sendBeacon('{0}/beacon', 'x');"
      "new WebSocket('ws://127.0.0.1:{2}/ws');"
      "fetch('file://{1}').then((r) => r.text()).then((t) => {{ document.getElementById('out').textContent += t; }})"
      ".catch(() => {{ document.getElementById('out').textContent += ' bloqueado'; }});</script>",
      base, dir / "secret.txt", outside.port);
  ChromiumExporter e = SystemExporter(dir);
  std::string out = dir / "out.pdf";
  auto r = e.ExportPDF(out, PrintHTML("@page { size: A4; }", body));
  ASSERT_TRUE(r) << r.error().Message();
  std::string text = RunCommand("pdftotext " + Quoted(out) + " -").out;
  EXPECT_THAT(text, HasSubstr("visible"));
  // The catch handler adds this word when the file fetch is refused, so its absence tells a script
  // that did not run from one that ran and was blocked.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("bloqueado")));  // page scripts never run
  EXPECT_THAT(text, ::testing::Not(HasSubstr("contenido-privado")));
  EXPECT_EQ(outside.hits.load(), 0);
}

TEST(ChromiumExporterTest, ABrokenImageFailsAndLeavesTheTargetUntouched) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  TempDir dir;
  ChromiumExporter e = SystemExporter(dir);
  // Bounds the wait for a picture that does not load, so the test ends soon.
  e.render.readyTimeout = std::chrono::milliseconds(300);
  std::string out = dir / "out.pdf";
  // Earlier content in the target shows that a failed render neither truncates nor replaces it.
  std::ofstream(out) << "anterior";
  auto r = e.ExportPDF(out, PrintHTML("@page { size: A4; }", "<img src=\"data:image/png;base64,AAAA\">"));
  ASSERT_FALSE(r);
  // Just the fixed part is compared; what follows the colon is the detail of the failure.
  EXPECT_THAT(r.error().Message(), HasSubstr("el motor PDF de Nuvra no pudo generar el archivo: "));
  EXPECT_EQ(*fs::Local().ReadFile(out), "anterior");
}

TEST(ChromiumExporterTest, FilePicturesPrintAndOutsideOnesFailAtOnce) {
  ScopedEnv noBrowser("NUVRA_PDF_BROWSER", nullptr);
  CountingServer outside;
  TempDir dir;
  // Skips everything up to the comma of the data address, leaving the base64 payload for Decode.
  std::string picture = *base64::Decode(kPixel.substr(kPixel.find(',') + 1));
  std::ofstream(dir / "foto con espacio.png") << picture;
  std::ofstream(dir / "secret.txt") << "contenido-privado";
  std::string png = dir / "foto con espacio.png";
  struct Case {
    std::string name, img, error;  // empty error: prints
  } cases[] = {
      {"absolute path", png, ""},
      {"file address", platform::http::FileURL(png), ""},
      {"a file that is not a picture", dir / "secret.txt",
       "no se pudo leer la imagen \"" + (dir / "secret.txt") + "\" del documento"},
      {"missing file", dir / "nada.png", "no se pudo leer la imagen \"" + (dir / "nada.png") + "\" del documento"},
      {"web address", fmt::format("http://127.0.0.1:{}/a.png", outside.port),
       fmt::format("no se puede imprimir una imagen de fuera del documento: \"http://127.0.0.1:{}/a.png\"", outside.port)},
      {"relative address", "imagen-relativa.png",
       "no se puede imprimir una imagen de fuera del documento: \"imagen-relativa.png\""},
  };
  // One exporter serves all the cases, so a refused picture must not spoil the exports after it.
  ChromiumExporter e = SystemExporter(dir);
  for (const auto& c : cases) {
    std::string out = dir / "out.pdf";
    // Rewritten in each round, because a case that prints leaves a PDF here.
    std::ofstream(out) << "anterior";
    // The same address appears in double and in single quotes, so both spellings of the attribute
    // must be recognised, and the error must still be the single message expected.
    auto r = e.ExportPDF(out, PrintHTML("@page { size: A4; }", "<p>x</p><img src=\"" + c.img + "\"><img src='" + c.img + "'>"));
    EXPECT_EQ(r ? "" : r.error().Message(), c.error) << c.name;
    // Five characters tell the outcomes apart: "%PDF-" for a new file, "anter" for the start of
    // the untouched "anterior".
    EXPECT_EQ(fs::Local().ReadFile(out)->substr(0, 5), c.error.empty() ? "%PDF-" : "anter") << c.name;
  }
  // The web picture is refused without being requested.
  EXPECT_EQ(outside.hits.load(), 0);
}

// Points NUVRA_PDF_BROWSER at the protocol stand-in in the given mode.
class FakeBrowser {
 public:
  // Members are initialised in declaration order, path_, script_, env_, and the last initialiser
  // relies on it: its comma expression first writes the script, then hands over the path. Moving
  // env_ up would read strings not yet built. Mode 0700 supplies the execute bit that
  // validExecutable asks for.
  FakeBrowser(const TempDir& dir, std::string_view mode)
      : path_(dir / "navegador.sh"),
        script_(fmt::format("#!/bin/sh\nexec python3 '{}/internal/pdf/testdata/fake_browser.py' {} \"$@\"\n",
                            NUVRA_SOURCE_DIR, mode)),
        env_("NUVRA_PDF_BROWSER", (fs::Local().WriteFile(path_, script_, 0700), path_.c_str())) {}

 private:
  std::string path_, script_;
  ScopedEnv env_;
};

TEST(ChromiumExporterTest, FailuresLeaveAnExistingTargetUntouched) {
  struct Case {
    std::string mode;
    std::string html;
    std::string want;
  };
  // The last case pairs a browser that would deliver a PDF with blank HTML, so its error can only
  // come from the check on the content.
  const std::vector<Case> cases = {
      {"notpdf", "<p>hola</p>", "el motor PDF de Nuvra devolvió un archivo inválido"},
      {"hang", "<p>hola</p>", "la exportación PDF superó el tiempo límite"},
      {"exit", "<p>hola</p>", "el motor PDF de Nuvra no pudo generar el archivo: the browser closed its debugging pipe"},
      {"pdf", " \n\t ", "el documento no contiene contenido para exportar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    FakeBrowser browser(dir, c.mode);
    ChromiumExporter e = SystemExporter(dir);
    // Only the hanging browser gets the short limit; with it, a slow start of the script could
    // turn the other errors into a time-out.
    if (c.mode == "hang") e.render.timeout = std::chrono::milliseconds(300);
    std::string out = dir / "out.pdf";
    std::ofstream(out) << "anterior";
    auto r = e.ExportPDF(out, c.html);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.want);
    EXPECT_EQ(*fs::Local().ReadFile(out), "anterior");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with("nuvra-pdf-")) << entry.path();
  }
}

// A render killed midway leaves its folder (the document as HTML); the next
// export removes it, and leaves the folders of renders still running.
TEST(ChromiumExporterTest, ExportsRemoveWhatKilledRendersLeft) {
  TempDir dir;
  FakeBrowser browser(dir, "pdf");
  ChromiumExporter e = SystemExporter(dir);
  // A folder goes only if it has the prefix, is not locked and is not empty. The first row meets
  // all three conditions, and each of the others breaks exactly one.
  struct Case {
    std::string name;
    bool running;  // its render still holds the folder's lock
    bool empty;
    bool stays;
  } cases[] = {
      {"nuvra-pdf-muerto", false, false, false},
      {"nuvra-pdf-vivo", true, false, true},
      {"nuvra-pdf-recien", false, true, true},  // made a moment ago, not locked yet
      {"otra-carpeta", false, false, true},
  };
  // A flock lasts as long as its open file, so the descriptors are kept here until the checks are
  // done.
  std::vector<fs::OwnedFd> locks;
  for (const auto& c : cases) {
    // Creates the case's folder and a subfolder in one call; the empty case then takes the
    // subfolder away again.
    std::filesystem::create_directories(dir / c.name + "/profile");
    if (c.empty) std::filesystem::remove(dir / c.name + "/profile");
    else std::ofstream(dir / c.name + "/document.html") << "<p>secreto</p>";
    if (c.running) {
      // Locks taken through separate opens conflict even within one process, so this descriptor
      // can play the part of another running render.
      locks.emplace_back(::open((dir / c.name).c_str(), O_RDONLY | O_DIRECTORY));
      ASSERT_EQ(::flock(locks.back().Get(), LOCK_EX), 0);
    }
  }
  ASSERT_TRUE(e.ExportPDF(dir / "out.pdf", "<p>hola</p>"));
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), c.stays) << c.name;
}

TEST(ChromiumExporterTest, WritesARelativeTargetAgainstTheCurrentFolder) {
  TempDir dir;
  FakeBrowser browser(dir, "pdf");
  ChromiumExporter e = SystemExporter(dir);
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // "sub" does not exist, so the path has to be cleaned as text to "relativo.pdf"; the system
  // would fail to walk through the missing folder.
  auto r = e.ExportPDF("sub/../relativo.pdf", "<p>hola</p>");
  // The current folder belongs to the whole process. It is put back before the assertion, which
  // would otherwise return early and leave later tests running in this folder.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*fs::Local().ReadFile(dir / "relativo.pdf"), "%PDF-1.4 falso");
  EXPECT_EQ(ModeOf(dir / "relativo.pdf"), 0600u);

  // A missing parent folder is reported, not created. The message is compared up to "open "
  // because the temporary file's path follows.
  auto missing = e.ExportPDF(dir / "no-existe/x.pdf", "<p>hola</p>");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Message(), ::testing::StartsWith("guardar el PDF exportado: create temporary file: open "));
}

}  // namespace
}  // namespace nuvra::pdf
