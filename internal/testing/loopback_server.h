// A cpp-httplib server on 127.0.0.1 and an ephemeral port, for tests that
// stand in for model servers and web services. Handlers that wait should poll
// Stopping() so the server can shut down.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace nuvra::testing {

class LoopbackServer {
 public:
  LoopbackServer() { server_.new_task_queue = [] { return new httplib::ThreadPool(8); }; }
  ~LoopbackServer() { Stop(); }

  httplib::Server& server() { return server_; }

  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    stopping_ = true;
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  bool Stopping() const { return stopping_; }

  // Sleeps up to d, returning early when the server stops.
  void Sleep(std::chrono::milliseconds d) const {
    auto end = std::chrono::steady_clock::now() + d;
    while (!stopping_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace nuvra::testing
