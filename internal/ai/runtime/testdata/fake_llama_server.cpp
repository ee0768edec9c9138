// A stand-in for the local model server in tests. It takes the real server's
// arguments (uses --port and --alias) plus test flags placed before them:
//   --fake-mode=ok|exit|never|slow   healthy at once; exit at once with status 3;
//                                    answer /health with 503 for ever; healthy
//                                    only once --fake-ready-file exists
//   --fake-ready-file=PATH
//   --fake-chat=ok|fail               chat calls answer or fail with 500
//   --fake-args-file=PATH             appends "cwd=<folder>", the real arguments one a
//                                    line, then "---"
// It ends by itself after two minutes so a crashed test leaves nothing behind.
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  std::string mode = "ok", chat = "ok", argsFile, alias = "model";
  std::string readyFile;
  int port = 0;
  std::vector<std::string> real;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* flag) -> const char* {
      size_t n = std::strlen(flag);
      return a.compare(0, n, flag) == 0 ? argv[i] + n : nullptr;
    };
    if (const char* v = value("--fake-mode=")) mode = v;
    else if (const char* v = value("--fake-ready-file=")) readyFile = v;
    else if (const char* v = value("--fake-chat=")) chat = v;
    else if (const char* v = value("--fake-args-file=")) argsFile = v;
    else {
      real.push_back(a);
      if (a == "--port" && i + 1 < argc) port = std::atoi(argv[i + 1]);
      if (a == "--alias" && i + 1 < argc) alias = argv[i + 1];
    }
  }
  if (!argsFile.empty()) {
    std::ofstream out(argsFile, std::ios::app);
    char cwd[4096];
    out << "cwd=" << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    for (const auto& a : real) out << a << "\n";
    out << "---\n";
  }
  std::fprintf(stderr, "fake llama-server loading %s on port %d\n", alias.c_str(), port);
  std::fflush(stderr);
  if (mode == "exit") {
    std::fprintf(stderr, "error: failed to load model\n");
    return 3;
  }

  httplib::Server server;
  server.Get("/health", [&](const httplib::Request&, httplib::Response& res) {
    bool ready = mode == "ok" || (mode == "slow" && ::access(readyFile.c_str(), F_OK) == 0);
    res.status = ready ? 200 : 503;
    res.set_content(ready ? R"({"status":"ok"})" : R"({"error":"loading"})", "application/json");
  });
  server.Post("/v1/chat/completions", [&](const httplib::Request& req, httplib::Response& res) {
    if (chat == "fail") {
      std::fprintf(stderr, "chat failed: out of memory\n");
      std::fflush(stderr);
      res.status = 500;
      res.set_content("boom", "text/plain");
      return;
    }
    std::string reply = "hola desde " + alias;
    if (req.body.find("\"stream\":true") != std::string::npos) {
      std::string body = "data: {\"choices\":[{\"delta\":{\"content\":\"" + reply + "\"}}]}\n\n" + "data: [DONE]\n\n";
      res.set_content(body, "text/event-stream");
      return;
    }
    res.set_content("{\"choices\":[{\"message\":{\"content\":\"" + reply + "\"}}]}", "application/json");
  });
  std::thread([&] {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    std::exit(0);
  }).detach();
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "cannot listen on port %d\n", port);
    return 4;
  }
  return 0;
}
