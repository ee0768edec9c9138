// Helpers shared by the runtime package's tests: temp folders, SHA-256 of
// test data, free loopback ports and the fake local model server.
#pragma once

#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "nuvra-shared/base/testing/temp_dir.h"

// The stand-in model server built beside the tests (internal/CMakeLists.txt).
extern "C" const char nuvra_fake_llama_server[];

namespace nuvra::ai::runtime::testutil {

using nuvra::testing::TempDir;

inline std::string Sha256Hex(std::string_view data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += fmt::format("{:02x}", d[i]);
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, std::string_view data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// A port nothing listens on right now, taken below the kernel's ephemeral
// range: a port from bind(0) is also what the next outgoing connection of a
// test running beside may get, and the fake server then cannot listen on it.
inline int FreePort() {
  int ephemeralLow = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> ephemeralLow;
  const int low = 20000, span = std::max(ephemeralLow - low, 1000);
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int tries = 0; tries < 200; ++tries) {
    int port = low + static_cast<int>(pick() % static_cast<unsigned>(span));
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

// Writes an executable script at `path` that runs the fake server with the
// test flags in front of the arguments it is given.
inline void WriteFakeServer(const std::string& path, const std::vector<std::string>& flags) {
  std::string script = std::string("#!/bin/sh\nexec '") + nuvra_fake_llama_server + "'";
  for (const auto& f : flags) script += " '" + f + "'";
  script += " \"$@\"\n";
  WriteFile(path, script);
  ::chmod(path.c_str(), 0755);
}

}  // namespace nuvra::ai::runtime::testutil
