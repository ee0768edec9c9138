// A 50-page export through ChromiumExporter, alternating in one run with a
// bare headless-shell --print-to-pdf of the same HTML; prints the medians and
// their ratio (the exporter should cost at most 1.5 times the bare print).
// Run: bench/pdf_export.sh, or build/bench/pdf_export_compare [rounds]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/pdf/exporter.h"
#include "nuvra-shared/base/fs.h"

extern char** environ;
using Steady = std::chrono::steady_clock;

namespace {

const char* kShell = "/usr/lib/chromium/chromium-headless-shell";

// main builds this once and gives the same text to the exporter and, through a file, to the bare
// print, so both lay out 50 chapters with 49 breaks between them.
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

// Runs one browser process to its end and reports true only for a normal exit with status 0; a
// failed spawn or a death by signal gives false. Removing the old profile first makes each print a
// fresh start, and main's timing includes it.
bool BarePrint(const std::string& dir, const std::string& htmlPath) {
  std::filesystem::remove_all(dir + "/profile");
  std::vector<std::string> args = {kShell, "--headless", "--disable-gpu", "--no-pdf-header-footer",
                                   "--user-data-dir=" + dir + "/profile", "--print-to-pdf=" + dir + "/bare.pdf",
                                   "file://" + htmlPath};
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  // argv borrows the strings in args, so the flag for root has to be inserted before this point.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, kShell, &fa, nullptr, argv.data(), environ);
  // Released before the result is checked, so both paths free it; after a failed spawn pid holds
  // no child and must not reach waitpid.
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper middle
// value: of ten values, index 5, the sixth smallest. The vector must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  char tmpl[] = "/tmp/nuvra-pdf-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string html = FiftyPages();
  std::string htmlPath = dir + "/document.html";
  (void)nuvra::fs::Local().WriteFile(htmlPath, html, 0600);
  nuvra::pdf::ChromiumExporter exporter;
  // The cache lies in the new temporary folder, so it starts empty, and whatever is kept there
  // carries over between rounds.
  exporter.engine.cacheDir = dir + "/cache";

  std::vector<double> exported, bare;
  // Alternating the two within a round lets drift in the machine's load touch both sides alike; t1
  // closes the export and opens the print.
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Steady::now();
    if (auto r = exporter.ExportPDF(dir + "/out.pdf", html); !r) {
      std::fprintf(stderr, "export failed: %s\n", r.error().Message().c_str());
      return 1;
    }
    auto t1 = Steady::now();
    if (!BarePrint(dir, htmlPath)) {
      std::fprintf(stderr, "bare print failed\n");
      return 1;
    }
    auto t2 = Steady::now();
    exported.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    bare.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::filesystem::remove_all(dir);
  // A ratio above 1 is the exporter's extra cost: 600 ms against 400 ms prints 1.50.
  double e = Median(exported), b = Median(bare);
  std::printf("50-page export, median of %d: exporter %.0f ms, bare --print-to-pdf %.0f ms, ratio %.2f\n", rounds, e,
              b, e / b);
  return 0;
}
