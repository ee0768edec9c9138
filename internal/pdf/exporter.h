// ChromiumExporter turns the page's print HTML into a PDF file by rendering it
// in a headless browser driven over the DevTools protocol. The browser comes
// from NUVRA_PDF_BROWSER, else the managed engine in the user cache folder,
// else the system's headless shell, else a verified download that is
// installed once (a process-wide lock serialises finding and installing).
// Each export runs its own browser with a private profile and temporary
// folder; the page may load only data: addresses and files of that folder.
// The exporter keeps no state between calls and is safe to share.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::pdf {

// The managed engine's build and platform (folder names of the install).
inline constexpr std::string_view kBrowserVersion = "153.0.8010.36";
inline constexpr std::string_view kBrowserPlatform = "linux64";

// What the managed download needs of the network; the HTTP client fills it.
struct FetchResult {
  int statusCode = 0;
  std::string body;  // at most the asked number of bytes
};
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // A GET bounded only by ctx; reads at most maxBytes of the body. Transport
  // and body-read failures are the error.
  virtual Result<FetchResult> Fetch(const Context& ctx, const std::string& url, size_t maxBytes) const = 0;
};

// Where the engine comes from. The defaults are the application's own.
struct EngineSettings {
  // The user cache folder's application folder; blank: the system's.
  std::string cacheDir;
  // The engine the installed system provides; it takes the place of an
  // archive carried inside the application. Blank: none.
  std::string systemBrowser = "/usr/lib/chromium/chromium-headless-shell";
  // The engine archive the build carries as a resource file (trusted, not
  // digest-checked). Blank: none.
  std::string carriedArchivePath;
  // The public download location and the archive's expected SHA-256 (hex).
  // A blank digest refuses every download: nothing unverified is run.
  std::string downloadBase = "https://storage.googleapis.com";
  std::string archiveSha256;
  // nullptr: the application's HTTP client (HTTPFetcher).
  const Fetcher* fetcher = nullptr;
  std::chrono::milliseconds downloadTimeout{std::chrono::minutes(10)};
  // The largest archive a download may bring.
  size_t maxArchiveBytes = size_t{300} << 20;
};

struct RenderSettings {
  std::string tempDir;  // blank: $TMPDIR, else /tmp
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
  // How long the page may take to report its fonts and images ready.
  std::chrono::milliseconds readyTimeout{std::chrono::seconds(45)};
};

struct ChromiumExporter {
  EngineSettings engine;
  RenderSettings render;

  // Renders `html` and writes the PDF at `path` (mode 0600, no folders
  // created). The target is written only once complete PDF bytes arrived.
  Status ExportPDF(const std::string& path, std::string_view html) const;
  Status ExportPDF(const Context& ctx, const std::string& path, std::string_view html) const;
};

}  // namespace nuvra::pdf
