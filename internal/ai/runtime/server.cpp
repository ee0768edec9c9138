// The Manager's folder and paths, and the local model server it runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "internal/ai/runtime/download.h"
#include "internal/ai/runtime/manager.h"
#include "internal/ai/runtime/state.h"
#include "internal/platform/config/env.h"
#include "internal/platform/http/client.h"
#include "internal/platform/process/process.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::runtime {

namespace process = platform::process;
using SteadyClock = std::chrono::steady_clock;

struct Manager::Shared {
  std::mutex mu;
  std::optional<process::Process> process;
  std::string modelID;
  // Set once the process's exit was handled (logged); the record itself is
  // read as empty from the moment the process has ended.
  std::shared_ptr<std::atomic<bool>> exitHandled;

  bool Alive() const { return process && !process->Exited(); }
};

namespace {

constexpr size_t kDiagnosticsBytes = 4096;
constexpr auto kReapLimit = std::chrono::seconds(2);

// Kills the server and gives it a moment to end (a killed process ends at
// once), so that the next server finds the port free.
// Also waits for its exit line, so nothing of it runs on after a shutdown.
void KillAndReap(Manager::Shared& s) {
  if (!s.process) return;
  (void)s.process->Kill();
  auto until = SteadyClock::now() + kReapLimit;
  while (!(s.exitHandled && *s.exitHandled) && SteadyClock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ReadDiagnostics(const std::string& root) {
  auto data = fs::Local().ReadFile(fs::Join(root, "llama-server.log"));
  if (!data || data->empty()) return {};
  std::string_view tail = *data;
  if (tail.size() > kDiagnosticsBytes) tail = tail.substr(tail.size() - kDiagnosticsBytes);
  return std::string(text::TrimSpace(tail));
}

}  // namespace

bool SafeRelative(std::string_view path) {
  std::string_view p = text::TrimSpace(path);
  if (p.empty() || fs::IsAbs(p)) return false;
  for (auto part : text::Split(p, "/"))
    if (part == "..") return false;
  return true;
}

std::string DefaultRoot() {
  std::string cache = platform::config::UserCacheDir();
  if (!text::IsBlank(cache)) return fs::Join(cache, "runtime");
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  return fs::Join(fs::Join(base, "Nuvra"), "runtime");
}

std::string ContextSizeForModel(std::string_view modelID) {
  return text::EqualFold(text::TrimSpace(modelID), "nuvra-focus-v1") ? "12288" : "8192";
}

Manager::Manager(ManagerOptions options)
    : options_(std::move(options)),
      root_(options_.root.empty() ? DefaultRoot() : options_.root),
      port_(options_.port),
      shared_(std::make_shared<Shared>()) {}

Manager::~Manager() { Stop(); }

std::shared_ptr<Manager> New() { return std::make_shared<Manager>(); }

std::string Manager::Endpoint() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string Manager::ModelPath(std::string_view modelID) const {
  std::string name(modelID);
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':' || c == ' ') c = '_';
  return fs::Join(fs::Join(root_, "models"), name + ".gguf");
}

std::string Manager::BinaryPath() const {
  std::string configured = platform::config::Env("NUVRA_LLAMA_SERVER_PATH");
  if (!configured.empty()) return configured;
  std::string bin = fs::Join(root_, "bin");
  if (auto data = fs::Local().ReadFile(fs::Join(root_, "runtime.json"))) {
    if (auto state = json::Unmarshal<RuntimeState>(*data); state && SafeRelative(state->executable))
      return fs::Join(bin, std::string(text::TrimSpace(state->executable)));
  }
  return fs::Join(bin, "llama-server");
}

bool Manager::Installed(std::string_view modelID) const { return Exists(ModelPath(modelID)); }

bool Manager::InstalledModel(std::string_view modelID, int64_t expectedSize) const {
  struct stat st;
  if (::stat(ModelPath(modelID).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return expectedSize <= 0 || st.st_size == expectedSize;
}

bool Manager::BinaryInstalled() const { return Exists(BinaryPath()); }

std::string Manager::Diagnostics() const { return ReadDiagnostics(root_); }

std::string Manager::ServingModel() const {
  std::lock_guard lk(shared_->mu);
  return shared_->Alive() ? shared_->modelID : std::string();
}

bool Manager::Healthy(const Context& ctx) const {
  auto [pctx, cancel] = WithTimeout(ctx, options_.probeTimeout);
  auto res = DefaultClient().Get(pctx, Endpoint() + "/health");
  cancel();
  return res && (*res)->statusCode >= 200 && (*res)->statusCode <= 299;
}

void Manager::Stop() {
  std::lock_guard lk(shared_->mu);
  KillAndReap(*shared_);
  shared_->process.reset();
  shared_->modelID.clear();
}

Status Manager::EnsureRunning(const Context& ctx, std::string_view modelID) {
  std::lock_guard lk(shared_->mu);
  auto& s = *shared_;
  if (!Installed(modelID))
    return FailForUser("el modelo {} aún no está descargado en Nuvra", text::Quote(modelID));
  if (s.Alive() && s.modelID == modelID && Healthy(ctx)) return Ok();
  KillAndReap(s);
  s.process.reset();
  s.modelID.clear();

  std::string bin = BinaryPath();
  if (!Exists(bin)) return FailForUser("el runtime administrado de Nuvra no está instalado: {}", bin);
  if (auto made = fs::Local().MkdirAll(root_, 0755); !made)
    return Fail(Error::Wrap("crear directorio del runtime", std::move(made).error()));
  std::string logPath = fs::Join(root_, "llama-server.log");
  auto logFd = fs::Local().OpenAppend(logPath, 0644, true);
  if (!logFd) return Fail(Error::Wrap("crear log del runtime", std::move(logFd).error()));

  // The server runs from its own folder, so a relative path must not be.
  if (!fs::IsAbs(bin) && bin.find('/') != std::string::npos) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) bin = fs::Join(cwd, bin);
  }
  std::string id(modelID);
  process::Command cmd{
      .path = bin,
      .args = {"--model", ModelPath(id), "--alias", id, "--host", "127.0.0.1", "--port", std::to_string(port_),
               "--ctx-size", ContextSizeForModel(id), "--parallel", "1", "--batch-size", "512", "--ubatch-size",
               "256", "--cache-type-k", "q8_0", "--cache-type-v", "q8_0", "--reasoning", "off", "--no-ui"},
      .dir = fs::Dir(bin),
      .stdoutFd = logFd->Get(),
      .stderrFd = logFd->Get(),
  };
  // Not bound to the caller's context: the server outlives the chat.
  auto started = process::Process::Start(Context::Background(), std::move(cmd));
  *logFd = fs::OwnedFd();  // the child holds its own copy
  if (!started) return Fail(Error::Wrap("iniciar runtime de Nuvra", std::move(started).error()));
  s.process = std::move(*started);
  s.modelID = id;
  auto handled = std::make_shared<std::atomic<bool>>(false);
  s.exitHandled = handled;

  // Runs on the process's wait task, or at once when it already ended; it
  // takes no lock, since this thread may hold it.
  std::string root = root_;
  s.process->OnExit([handled, root](const Status& result) {
    if (!result) log::Printf("[ai] llama-server exited: {}; diagnostics={}", result.error(), ReadDiagnostics(root));
    *handled = true;
  });

  auto deadline = SteadyClock::now() + options_.healthTimeout;
  while (SteadyClock::now() < deadline) {
    // Only our own child counts: whatever else answers on the port does not.
    if (!s.process || s.process->Exited()) break;
    if (Healthy(ctx) && s.process && !s.process->Exited()) return Ok();
    if (ctx.WaitFor(options_.healthInterval)) return Fail(ctx.Err().error());
  }
  KillAndReap(s);
  s.process.reset();
  s.modelID.clear();
  std::string diagnostics = Diagnostics();
  if (diagnostics.empty()) return FailForUser("el runtime de Nuvra no respondió en {}", Endpoint());
  return FailForUser("el runtime de Nuvra no respondió en {}: {}", Endpoint(), diagnostics);
}

}  // namespace nuvra::ai::runtime
