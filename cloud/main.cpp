// nuvra-cloud: the stand-in cloud service on 127.0.0.1.
//   nuvra-cloud [--data FOLDER] [--port N]
// The writer's OpenAI-compatible service comes from NUVRA_CLOUD_WRITER_BASE_URL,
// NUVRA_CLOUD_WRITER_MODEL and NUVRA_CLOUD_WRITER_API_KEY (kept out of the
// command line, where other users could read it).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cloud/server.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace {

// A signal handler gets no argument but the signal number, so it reaches the server through this
// global.
nuvra::cloud::Server* gServer = nullptr;

void OnSignal(int) {
  // Only closes the listening socket; Run then returns on the main thread.
  if (gServer) gServer->Stop();
}

// An unset variable and a blank one both come back as an empty string.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(nuvra::text::TrimSpace(v)) : std::string();
}

int Usage() {
  std::fprintf(stderr, "usage: nuvra-cloud [--data FOLDER] [--port N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nuvra;
  cloud::ServerOptions options;
  options.dataDir = cloud::DefaultDataDir();
  options.port = 48740;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--data" || a == "--port") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "--data") {
        options.dataDir = v;
      } else {
        char* end = nullptr;
        long p = std::strtol(v.c_str(), &end, 10);
        // The whole value must be a number: "80x" stops at the x and is refused, and so is 70000.
        // Port 0 passes and lets Create pick a free port.
        if (!end || *end || p < 0 || p > 65535) return Usage();
        options.port = static_cast<int>(p);
      }
    } else {
      // An option without its value ends here too.
      return Usage();
    }
  }
  options.writer.baseURL = Env("NUVRA_CLOUD_WRITER_BASE_URL");
  while (!options.writer.baseURL.empty() && options.writer.baseURL.back() == '/') options.writer.baseURL.pop_back();
  options.writer.model = Env("NUVRA_CLOUD_WRITER_MODEL");
  options.writer.apiKey = Env("NUVRA_CLOUD_WRITER_API_KEY");
  log::Logger logger("cloud");
  // Checked before the server gets the options; clearing the address starts the service without
  // that writer instead of stopping it.
  if (!options.writer.baseURL.empty() && !cloud::SecureOrLoopback(options.writer.baseURL)) {
    logger.Printf("writer disabled: NUVRA_CLOUD_WRITER_BASE_URL must use https (plain http only for loopback)");
    options.writer.baseURL.clear();
  }
  if (!options.writer.Configured()) logger.Printf("writer not configured: writer requests will be refused");

  auto server = cloud::Server::Create(options);
  if (!server) {
    logger.Printf("cannot start: {}", server.error().Message());
    return 1;
  }
  // Set before the handlers are installed, so a signal that arrives early finds the server.
  gServer = server->get();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // The URL comes from the server, not from options.port, because port 0 is replaced by the one
  // bound.
  logger.Printf("listening on {} (data in {})", (*server)->URL(), options.dataDir);
  (*server)->Run();
  logger.Printf("stopped");
  return 0;
}
