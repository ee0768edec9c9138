// Manager owns the managed local runtime: its folder (server, models, state
// file, server log), the one local model server it runs as a child process
// for one installed model at a time, the managed model catalog, and model
// and server installs.
//
// Thread rules: every operation may be called from many tasks at once.
// EnsureRunning holds the server lock while it starts a server and waits for
// its health (so concurrent starts queue); Stop takes it only to clear the
// record. A server that ended counts as not running. Installing the server is serialised on a lock of
// its own; catalog, paths and model installs take no lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/domain/catalog.h"
#include "internal/ai/port/port.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::runtime {

inline constexpr int kDefaultPort = 48731;

// One entry of the managed model catalog.
struct ManagedModel {
  std::string id;
  std::string name;
  std::string description;
  std::string size;  // for display ("2.5 GB", "Próximamente")
  int64_t sizeBytes = 0;
  std::string parameters;
  int64_t context = 0;
  std::vector<std::string> supports;
  std::string artifactUrl;
  std::string sha256;
  std::string runtime;  // "managed": served without a local file
  std::string version;
  std::string license;
  bool available = false;
  std::string status;  // "available", "comingSoon"

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("name", s.name);
    v("description", s.description);
    v("size", s.size);
    v("sizeBytes", s.sizeBytes);
    v("parameters", s.parameters);
    v("context", s.context);
    v("supports", s.supports);
    v("artifactUrl", s.artifactUrl);
    v("sha256", s.sha256);
    v("runtime", s.runtime);
    v("version", s.version);
    v("license", s.license);
    v("available", s.available);
    v("status", s.status);
  }
};

// The catalog shipped with the application, used when the cloud's is not.
std::vector<ManagedModel> BuiltinModelCatalog();

struct ManagerOptions {
  std::string root;  // empty: DefaultRoot()
  int port = kDefaultPort;
  std::string platformBaseURL;  // empty: PlatformAPIBaseURL() at each use
  std::chrono::milliseconds healthTimeout{20000};
  std::chrono::milliseconds healthInterval{150};
  std::chrono::milliseconds probeTimeout{800};
  std::chrono::milliseconds catalogTimeout{2000};
  std::chrono::milliseconds manifestTimeout{10000};
};

class Manager {
 public:
  explicit Manager(ManagerOptions options = {});
  // Stops the server; its exit task still reaps it.
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  const std::string& Root() const { return root_; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string Endpoint() const;

  // "<root>/models/<id with / \ : and spaces as _>.gguf"
  std::string ModelPath(std::string_view modelID) const;
  // NUVRA_LLAMA_SERVER_PATH, else "bin/" + the state file's executable, else
  // "bin/llama-server" in the root.
  std::string BinaryPath() const;
  // Anything at the model's path.
  bool Installed(std::string_view modelID) const;
  // A regular file of the expected size (any size when 0 or less).
  bool InstalledModel(std::string_view modelID, int64_t expectedSize) const;
  bool BinaryInstalled() const;
  // The last 4096 bytes of the server log, trimmed; empty without a log.
  std::string Diagnostics() const;

  // Makes the server serve this model: reuses a healthy server for it,
  // otherwise (re)starts one and waits for its health probe.
  Status EnsureRunning(const Context& ctx, std::string_view modelID);
  // Kills the running server, if any; does not wait for it.
  void Stop();
  // The model the recorded server serves; empty when none.
  std::string ServingModel() const;

  // The cloud catalog, else the built-in one; never fails.
  std::vector<ManagedModel> CatalogModels(const Context& ctx) const;
  // Lays the catalog, with install states, over the discovered models
  // (replacing entries of the same key, adding the others at the end).
  void MergeCatalog(std::vector<domain::LocalModel>& models) const;
  // Installs the server when missing, then downloads and verifies the model,
  // reporting stages to `progress` (may be empty). Returns when done.
  Status Install(const Context& ctx, std::string_view modelID, const port::InstallProgressSink& progress);
  // Stops the server and deletes the model file (not its partial download).
  Status Remove(const Context& ctx, std::string_view modelID);
  // Makes sure a server executable is there, downloading and unpacking the
  // runtime named by the cloud's manifest when it is not.
  Status EnsureBinary(const Context& ctx, std::string_view modelID, const port::InstallProgressSink& progress);

  struct Shared;

 private:
  std::string BaseURL() const;
  bool Healthy(const Context& ctx) const;
  Status InstallBinary(const Context& ctx, std::string_view modelID, const port::InstallProgressSink& progress);

  ManagerOptions options_;
  std::string root_;
  int port_;
  std::shared_ptr<Shared> shared_;  // lock, process record; outlives us in exit tasks
  // One server installation at a time; a second waits (cancellably) for it.
  std::mutex installMu_;
  std::condition_variable installCv_;
  bool installing_ = false;
};

// A new Manager on the default folder and port; nothing is created on disk.
std::shared_ptr<Manager> New();

// The user cache folder's "Nuvra/runtime", else $TMPDIR or /tmp instead of
// the cache folder.
std::string DefaultRoot();
// NUVRA_PLATFORM_API_URL without trailing slashes, else the default service.
std::string PlatformAPIBaseURL();
// "12288" for the focus model, "8192" for every other.
std::string ContextSizeForModel(std::string_view modelID);
// The version made safe for a file name; "current" when blank.
std::string SafeRuntimeName(std::string_view version);
// "zip" or "tar.gz".
std::string ArchiveExtension(std::string_view archiveType);
Status ExtractRuntimeArchive(const Context& ctx, const std::string& archivePath, const std::string& dest,
                             std::string_view archiveType);

}  // namespace nuvra::ai::runtime
