// The stand-in cloud service over HTTP on 127.0.0.1: the account calls, the
// links its mails carry, the remote writer, and the model catalog, runtime
// manifest and release manifest read from its data folder.
//
// Data folder: "cloud.db" (accounts), "outbox/" (mails), and optionally
// "models.json" ({"models": [...]}), "runtime/llama.cpp-<os>-<arch>.json"
// and "releases/<channel>.json".
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cloud/accounts.h"
#include "cloud/mail.h"
#include "cloud/writer.h"
#include "nuvra-shared/base/clock.h"

namespace nuvra::cloud {

class HttpServer;

struct ServerOptions {
  std::string dataDir;
  int port = 0;  // 0: any free port
  AccountsOptions accounts;  // publicURL is filled in from the bound port
  // Each connection holds a worker while its request is read: many more
  // workers than slow clients, a short wait for each read, and a bound on
  // the whole time to read one request (head and body), so that
  // connections that never finish their request, or send it a byte now
  // and then, do not starve the rest.
  size_t workers = 64;
  std::chrono::milliseconds readTimeout{std::chrono::seconds(3)};
  std::chrono::milliseconds requestReadTimeout{std::chrono::seconds(2)};
  // Wait for a connection's next request (whole seconds).
  std::chrono::seconds keepAliveTimeout{std::chrono::seconds(2)};
  WriterSettings writer;
};

class Server {
 public:
  // Creates the data folder (mode 0700), opens the store and binds the
  // port. `clock` also times the reading of requests.
  static Result<std::unique_ptr<Server>> Create(ServerOptions options, const Clock& clock = SystemClock());
  ~Server();

  int Port() const { return port_; }
  std::string URL() const;
  const std::string& OutboxFolder() const { return mailer_->Folder(); }

  // Serves until Stop; Start does it on a thread of its own.
  void Run();
  void Start();
  void Stop();

 private:
  Server() = default;
  void Routes();

  ServerOptions options_;
  std::unique_ptr<OutboxMailer> mailer_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<Writer> writer_;
  std::unique_ptr<HttpServer> http_;
  std::thread thread_;
  int port_ = 0;
};

// $XDG_DATA_HOME/Nuvra/cloud, else ~/.local/share/Nuvra/cloud; empty when unknown.
std::string DefaultDataDir();

}  // namespace nuvra::cloud
