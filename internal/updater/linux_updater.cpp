/*
 * Finds a newer release, downloads and verifies it, swaps it in for the installed folder and
 * relaunches the program. Check stores the offer in available_; DownloadAndInstall copies it, runs
 * Install and sets installed_, without which Restart refuses. Install must keep its order: cheap
 * checks, download with hashing, digest and signature, unpacking, exchange. mu_ guards state_,
 * available_ and installed_, and is not held during network or disk work. Progress reaches the
 * page as JSON events, and a failure is reported with the stage it happened in.
 */
#include "internal/updater/linux_updater.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "internal/platform/http/client.h"
#include "internal/platform/process/process.h"
#include "internal/updater/signature.h"
#include "internal/updater/version.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::updater {
namespace {

namespace http = platform::http;
constexpr char kProvider[] = "manifest";
const log::Logger kLog("updater");

// The four kinds of refused entry share one text, so the error reads the same whichever check
// stopped the unpacking.
const platform::archive::Messages& UnpackMessages() {
  static const platform::archive::Messages m{.unsafePath = "unsafe archive entry {0}",
                                             .outsidePath = "unsafe archive entry {0}",
                                             .absoluteLink = "unsafe archive entry {0}",
                                             .unsupportedEntry = "unsafe archive entry {0}",
                                             .tooLarge = "update archive too large",
                                             .readFailure = "read update archive: {0}",
                                             .quote = true};
  return m;
}

struct Progress {
  uint64_t written = 0;
  // 0 when neither the manifest nor the response gives a size.
  uint64_t total = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("written", s.written);
    v("total", s.total);
  }
};

struct ErrorEvent {
  std::string stage, message, provider;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("stage", s.stage);
    v("message", s.message);
    v("provider", s.provider);
  }
};

}  // namespace

// Waits for the old process to end, then runs the new program in its place.
Status RelaunchAfterExit(const std::string& executable, pid_t waitFor) {
  // The process id and the program arrive as $1 and $2 instead of being pasted into the script, so
  // spaces or quotes in the path need no escaping. kill -0 sends no signal; it only tests whether
  // the process can still be signalled.
  static constexpr char kScript[] = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"";
  // With sh -c the first argument after the script becomes $0, so "nuvra-restart" fills that slot
  // and the process id lands in $1.
  auto started = platform::process::StartDetached(platform::process::Command{
      .path = "/bin/sh", .args = {"-c", kScript, "nuvra-restart", std::to_string(waitFor), executable}});
  // Success means only that the shell was started; a later failure of its exec does not come back
  // here.
  if (!started) return Fail(Errorf("restart {}: {}", executable, started.error().Message()));
  return Ok();
}

namespace {

// Because of lstat, a symlink at this path is not a regular file, even when it points to one.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class LinuxSelfUpdater : public SelfUpdater {
 public:
  // client_ takes its timeouts from o_, as the parameter has been moved from by then. This works
  // because o_ is declared before client_ and so is initialised first; keep that order.
  LinuxSelfUpdater(LinuxUpdaterOptions o, PublicKey key)
      : o_(std::move(o)),
        key_(std::move(key)),
        client_(http::ClientOptions{.idleTimeout = o_.idleTimeout, .connectTimeout = o_.connectTimeout}) {
    if (!o_.relaunch) o_.relaunch = RelaunchAfterExit;
  }

  std::string CurrentVersion() const override { return o_.currentVersion; }
  std::string State() const override {
    std::lock_guard lock(mu_);
    return state_;
  }

  Result<std::optional<Release>> Check(const Context& ctx) override {
    SetState(kStateChecking);
    Emit(kEventCheckStarted, "null");
    // The request runs before the lock is taken, so State() can answer while the server is slow.
    auto found = FetchRelease(ctx);
    std::lock_guard lock(mu_);
    if (!found) {
      // Forgets an earlier offer, so DownloadAndInstall after a failed check reports that there is
      // nothing to install.
      available_.reset();
      return FailStage("check", std::move(found).error());
    }
    available_ = *found;
    // After a successful check Restart is refused until an install succeeds again; a failed check
    // leaves the flag as it was.
    installed_ = false;
    if (*found) {
      state_ = kStateAvailable;
      EmitValue(kEventUpdateAvailable, **found);
    } else {
      state_ = kStateUpToDate;
      Emit(kEventNoUpdate, "null");
    }
    return std::move(*found);
  }

  Status DownloadAndInstall(const Context& ctx) override {
    std::optional<Release> release;
    {
      std::lock_guard lock(mu_);
      // Install works on this copy, so a Check running meanwhile can replace available_ without
      // changing the release being installed.
      release = available_;
    }
    // Install rewrites this as it advances, so the error event names the step that failed.
    // Failures before the download keep "install".
    std::string stage = "install";
    auto st = Install(ctx, release, stage);
    std::lock_guard lock(mu_);
    if (!st) return FailStage(stage, std::move(st).error());
    installed_ = true;
    state_ = kStateReady;
    // Install fails on an empty release, so there is a value to dereference here.
    EmitValue(kEventUpdateReady, *release);
    return Ok();
  }

  Status Restart(const Context& ctx) override {
    NUVRA_CHECK(ctx.Err());
    {
      std::lock_guard lock(mu_);
      if (!installed_) return Fail(Error("no installed update to restart into"));
    }
    // Passing our own process id makes the default relaunch wait for this process to end. Nothing
    // here ends it; that stays with the caller.
    return o_.relaunch(fs::Join(o_.installDir, o_.executableName), getpid());
  }

 private:
  void SetState(const char* s) {
    std::lock_guard lock(mu_);
    state_ = s;
  }
  void Emit(std::string_view name, std::string data) {
    // The callback runs with mu_ held for the closing events of a check or an install and for
    // errors, so it must not call State() or another method that locks mu_.
    if (o_.emit) o_.emit(name, std::move(data));
  }
  template <class T>
  void EmitValue(std::string_view name, const T& v) {
    // An event that cannot be encoded is dropped without failing the update.
    if (auto text = json::Marshal(v)) Emit(name, std::move(*text));
  }
  // Called with mu_ held.
  std::unexpected<Error> FailStage(const std::string& stage, Error e) {
    state_ = kStateError;
    EmitValue(kEventError, ErrorEvent{stage, e.Message(), kProvider});
    kLog.Printf("{} failed: {}", stage, e.Message());
    return Fail(std::move(e));
  }

  Result<std::optional<Release>> FetchRelease(const Context& ctx) {
    std::string url = o_.endpoint.ManifestURL(o_.platform, o_.arch, o_.currentVersion);
    NUVRA_TRY(auto resp, client_.Get(ctx, url, {{"Accept", "application/json"}}));
    if (resp->statusCode != 200) return Failf("release manifest: unexpected status {}", resp->status);
    // One byte beyond the limit is allowed in, so that a body of exactly 8388608 bytes passes
    // while 8388609 shows that the manifest is too large.
    NUVRA_TRY(std::string body, http::ReadAtMost(resp->Body(), kMaxManifestBytes + 1));
    if (body.size() > kMaxManifestBytes) return Fail(Error("release manifest is larger than 8 MiB"));
    NUVRA_TRY(Manifest m, ParseManifest(body));
    Target target{o_.currentVersion, o_.endpoint.Channel(), o_.platform, o_.arch};
    // The response's own address is the preferred base for relative artifact addresses; the
    // requested one stands in when it is empty.
    return SelectRelease(m, target, resp->url.empty() ? url : resp->url);
  }

  // What the artifact must carry before anything is downloaded.
  struct Expected {
    std::string digest, signature;
  };
  // Runs before the staging folder is made, so an artifact without digest or signature costs no
  // download. A blank algorithm counts as ed25519.
  Result<Expected> CheckArtifact(const Release& r) {
    const Artifact& a = r.artifact;
    std::string algo = text::ToLower(text::TrimSpace(a.signatureAlgo));
    if (!algo.empty() && algo != "ed25519")
      return Failf("unsupported update signature algorithm {}", text::Quote(a.signatureAlgo));
    if (text::IsBlank(a.digest)) return Fail(Error("update artifact has no digest"));
    if (text::IsBlank(a.signature)) return Fail(Error("update artifact has no signature"));
    Expected e;
    // Decoded to raw bytes, because Install compares it directly with the digester's result and
    // hands the same bytes to the signature check.
    auto digest = base64::Decode(text::TrimSpace(a.digest), base64::Padding::kOptional);
    if (!digest) return Fail(Error::Wrap("update artifact digest", std::move(digest).error()));
    auto sig = base64::Decode(text::TrimSpace(a.signature), base64::Padding::kOptional);
    if (!sig) return Fail(Error::Wrap("update artifact signature", std::move(sig).error()));
    e.digest = std::move(*digest);
    e.signature = std::move(*sig);
    return e;
  }

  Status Install(const Context& ctx, const std::optional<Release>& release, std::string& stage) {
    if (!release) return Fail(Error("no update is available to install"));
    // Compared again although SelectRelease did so: 1.2.4 over a running 1.2.4 gives 0 and is
    // refused, as is anything older.
    NUVRA_TRY(int order, CompareVersions(release->version, o_.currentVersion));
    if (order <= 0)
      return Failf("release {} is not newer than the running version {}", release->version, o_.currentVersion);
    NUVRA_TRY(Expected want, CheckArtifact(*release));
    NUVRA_TRY(Digester digester, Digester::New(release->artifact.digestAlgo));
    if (o_.installDir.empty())
      return Fail(Error("this copy of Nuvra was not installed from a release archive and cannot update itself"));

    std::string installDir = fs::Clean(o_.installDir);
    // For /opt/nuvra the staging folder is made in /opt with a name starting ".nuvra.update-". It
    // sits beside the installed folder because a rename cannot cross file systems.
    NUVRA_TRY(fs::TempFolder folder,
              fs::TempFolder::Make(fs::Local(), fs::Dir(installDir), "." + fs::Base(installDir) + ".update-"));
    const std::string staging = folder.Path();
    // Removes staging on each way out of Install from here on, so the early returns need no
    // cleanup of their own. A failed removal is logged and does not change the result.
    struct Cleanup {
      fs::TempFolder& folder;
      ~Cleanup() {
        if (auto removed = folder.Remove(); !removed) kLog.Printf("{}", removed.error());
      }
    } cleanup{folder};

    stage = "download";
    SetState(kStateDownloading);
    std::string archivePath = fs::Join(staging, "download");
    NUVRA_CHECK(Download(ctx, release->artifact, archivePath, digester));

    stage = "verify";
    SetState(kStateVerifying);
    Emit(kEventVerifying, "null");
    // Download fed the digester each block it wrote, so the archive need not be read a second
    // time.
    if (digester.Finish() != want.digest) return Fail(Error("update digest mismatch"));
    // The signature covers the digest bytes, not the archive, so it vouches for the archive only
    // together with the match just above. Both checks must stay ahead of Unpack, which is the
    // first step to interpret the content.
    if (!key_.Verify(want.digest, want.signature)) return Fail(Error("update signature verification failed"));

    stage = "install";
    SetState(kStateInstalling);
    Emit(kEventInstalling, "null");
    // Kept apart from the downloaded archive, because ReleaseRoot counts the entries of this
    // folder.
    std::string unpacked = fs::Join(staging, "bundle");
    NUVRA_CHECK(fs::Local().MkdirAll(unpacked, 0755));
    NUVRA_CHECK(platform::archive::Unpack(ctx, archivePath, unpacked, platform::archive::Format::kTarOrZip,
                                          UnpackMessages(), o_.unpack));
    NUVRA_TRY(std::string root, ReleaseRoot(unpacked));
    (void)fs::Local().Chmod(root, 0755);
    // The last point where cancelling still stops the update; after the exchange the new folder is
    // in place.
    NUVRA_CHECK(ctx.Err());
    // One atomic exchange: the new folder takes the installed name, the old
    // one lands in staging and goes with it.
    if (renameat2(AT_FDCWD, root.c_str(), AT_FDCWD, installDir.c_str(), RENAME_EXCHANGE) != 0)
      return Fail(fs::PathError("rename", installDir, errno));
    kLog.Printf("installed {} into {}", release->version, installDir);
    return Ok();
  }

  // The folder holding the executable: the archive's root or its one folder.
  Result<std::string> ReleaseRoot(const std::string& unpacked) {
    if (IsRegularFile(fs::Join(unpacked, o_.executableName))) return unpacked;
    std::vector<std::string> dirs;
    size_t count = 0;
    // If the folder cannot be opened, the iterator starts at its end, the loop is skipped and the
    // missing executable is reported.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(unpacked, ec)) {
      ++count;
      if (e.is_directory(ec) && !e.is_symlink(ec)) dirs.push_back(e.path().string());
    }
    // count includes plain files, so one folder next to a README is refused: count is 2 while dirs
    // holds 1. An archive with just nuvra-1.3.0/nuvra gives that folder.
    if (count == 1 && dirs.size() == 1 && IsRegularFile(fs::Join(dirs[0], o_.executableName))) return dirs[0];
    return Failf("update archive does not contain {}", text::Quote(o_.executableName));
  }

  Status Download(const Context& ctx, const Artifact& a, const std::string& path, Digester& digester) {
    NUVRA_TRY(auto resp, client_.Get(ctx, a.url));
    if (resp->statusCode != 200) return Failf("download update: unexpected status {}", resp->status);
    // The manifest's size wins over the response's length. total serves the early refusal and the
    // percentage; the loop below counts what really arrives.
    uint64_t total = a.size > 0 ? static_cast<uint64_t>(a.size)
                                : (resp->contentLength > 0 ? static_cast<uint64_t>(resp->contentLength) : 0);
    if (total > o_.maxArtifactBytes) return Fail(Error("update archive is too large"));
    // The archive appears under its name only once whole and synced.
    NUVRA_TRY(fs::StreamWriter out, fs::StreamWriter::Create(fs::Local(), path, 0600));

    std::string buf(1 << 16, '\0');
    uint64_t written = 0;
    int lastPercent = -1;
    uint64_t lastReport = 0;
    Emit(kEventDownloadProgress, *json::Marshal(Progress{0, total}));
    for (;;) {
      NUVRA_TRY(size_t n, resp->Body().Read(buf.data(), buf.size()));
      if (n == 0) break;
      written += n;
      // Checked before the block is hashed or written. The general cap also holds when no size was
      // announced.
      if (written > o_.maxArtifactBytes || (a.size > 0 && written > static_cast<uint64_t>(a.size)))
        return Fail(Error("update archive is larger than announced"));
      digester.Update(std::string_view(buf.data(), n));
      NUVRA_CHECK(out.Write(std::string_view(buf.data(), n)));
      // With a total of 200 MiB, 32 full blocks of 64 KiB make one percent, so most reads send no
      // event. Without a total, an event goes out after at least one further MiB. Starting
      // lastPercent at -1 lets the first block report even at 0 percent.
      int percent = total > 0 ? static_cast<int>(written * 100 / total) : -1;
      if ((total > 0 && percent != lastPercent) || (total == 0 && written - lastReport >= (1u << 20))) {
        lastPercent = percent;
        lastReport = written;
        Emit(kEventDownloadProgress, *json::Marshal(Progress{written, total}));
      }
    }
    // Catches a body that ended early; one that is too long was stopped in the loop. Commit comes
    // last, so a short file does not get the final name.
    if (a.size > 0 && written != static_cast<uint64_t>(a.size))
      return Failf("update archive size {} differs from the announced {}", written, a.size);
    return out.Commit();
  }

  LinuxUpdaterOptions o_;
  PublicKey key_;
  http::Client client_;
  mutable std::mutex mu_;
  std::string state_ = kStateIdle;
  // What the latest check offered; empty after one that failed or found nothing.
  std::optional<Release> available_;
  bool installed_ = false;
};

}  // namespace

Result<std::unique_ptr<SelfUpdater>> NewLinuxSelfUpdater(LinuxUpdaterOptions options) {
  // The key is read while options still owns the PEM text, before the move below. A bad key
  // therefore fails here and not at the first update.
  NUVRA_TRY(PublicKey key, PublicKey::FromPEM(options.publicKeyPem));
  return std::unique_ptr<SelfUpdater>(new LinuxSelfUpdater(std::move(options), std::move(key)));
}

}  // namespace nuvra::updater
