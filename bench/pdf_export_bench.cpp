// A 50-page export through ChromiumExporter against a bare headless-shell
// --print-to-pdf of the same HTML, in one run. Run with bench/pdf_export.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/pdf/exporter.h"
#include "nuvra-shared/base/fs.h"

// posix_spawn takes the environment explicitly; this hands the browser the one this process has.
extern char** environ;

namespace {

const char* kShell = "/usr/lib/chromium/chromium-headless-shell";

// Puts a zero-height break element before chapters 2 to 50 and none before the first, where there
// is nothing to separate.
std::string FiftyPages() {
  std::string body;
  for (int page = 1; page <= 50; ++page) {
    if (page > 1) body += "<div data-page-break=\"true\"></div>";
    body += fmt::format("<h1>Capítulo {}</h1>", page);
    for (int p = 0; p < 6; ++p)
      body += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
              "labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco.</p>";
  }
  return "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><style>"
         "@page { size: A4 portrait; margin: 72pt 72pt 72pt 72pt; } html, body { margin: 0; padding: 0; }"
         "[data-page-break=\"true\"] { height: 0; break-before: page; }</style></head><body>"
         "<main class=\"nuvra-print-document\"><article class=\"nuvra-print-content\">" +
         body + "</article></main></body></html>";
}

// Owns a temporary folder for the length of one benchmark function and deletes it on leaving,
// unless NUVRA_BENCH_KEEP is set. mkdtemp fills in the X characters in place, so the template has
// to be a writable array.
struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/nuvra-pdf-bench-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~Folder() { if (!std::getenv("NUVRA_BENCH_KEEP")) std::filesystem::remove_all(path); }
};

// The exporter and its cache folder are set up once, outside the timed loop, so what is kept in
// the cache stays there for later iterations.
void BM_ExportPDF(benchmark::State& state) {
  Folder dir;
  nuvra::pdf::ChromiumExporter exporter;
  exporter.engine.cacheDir = dir.path + "/cache";
  std::string html = FiftyPages();
  for (auto _ : state) {
    auto r = exporter.ExportPDF(dir.path + "/out.pdf", html);
    if (!r) state.SkipWithError(r.error().Message().c_str());
  }
}

void BM_BarePrintToPDF(benchmark::State& state) {
  Folder dir;
  std::string htmlPath = dir.path + "/document.html";
  (void)nuvra::fs::Local().WriteFile(htmlPath, FiftyPages(), 0600);
  for (auto _ : state) {
    // Each print starts with a new browser profile; the deletion runs inside the timed loop and
    // counts.
    std::filesystem::remove_all(dir.path + "/profile");
    std::vector<std::string> args = {kShell, "--headless", "--disable-gpu", "--no-pdf-header-footer",
                                     "--user-data-dir=" + dir.path + "/profile",
                                     "--print-to-pdf=" + dir.path + "/bare.pdf", "file://" + htmlPath};
    // Chromium refuses to start as root with its sandbox on. Position 1 keeps the program path as
    // argv[0].
    if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    std::vector<char*> argv;
    // These pointers refer to the strings in args, so args must not change from here to the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, kShell, &fa, nullptr, argv.data(), environ) != 0) state.SkipWithError("spawn failed");
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    // Waiting for the exit makes the iteration cover the whole print and leaves no zombie behind.
    waitpid(pid, &st, 0);
  }
}

BENCHMARK(BM_ExportPDF)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BarePrintToPDF)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
