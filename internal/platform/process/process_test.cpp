/*
 * Runs real children, from small shell scripts in temporary folders to sleep and python3, and
 * judges them by their output, the files they write and whether their processes are gone. The
 * tests go from path lookup through captured and redirected output to start failures, then to
 * signals, groups and inherited descriptors. Most use Run; those that act on a child while it
 * lives hold a Process.
 */
#include "internal/platform/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "internal/testing/process_gone.h"
#include "nuvra-shared/base/testing/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace nuvra::platform::process {
namespace {

using namespace std::chrono_literals;

using nuvra::testing::TempDir;

// Writes an executable (by default) file in the folder; its path.
std::string Write(const TempDir& dir, const std::string& name, const std::string& content, mode_t mode = 0755) {
  std::string p = dir / name;
  // The temporary stream is closed at the end of this statement, so the file is complete and no
  // longer open for writing when a test executes it.
  std::ofstream(p) << content;
  ::chmod(p.c_str(), mode);
  return p;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using nuvra::testing::ProcessGone;

TEST(LookPathTest, SearchesAbsoluteFoldersForExecutableFiles) {
  TempDir a, b;
  Write(a, "tool", "data", 0644);  // not executable: passed over
  Write(b, "tool", "#!/bin/sh\n");
  // A folder with mode 0755 passes an execute check, so this entry is turned away for not being a
  // regular file.
  std::filesystem::create_directory(a.path() + "/dir");
  ::chmod((a.path() + "/dir").c_str(), 0755);
  // Splits into "relative", an empty entry, a and b; the first two are skipped for not starting
  // with "/".
  std::string search = "relative::" + a.path() + ":" + b.path();

  struct Case {
    std::string name, want, wantError;
  };
  // The unusable tool in a is passed over during a search, but naming it by its full path gives
  // the second kind of error.
  std::vector<Case> cases = {
      {"tool", b.path() + "/tool", ""},
      {"dir", "", "exec: \"dir\": executable file not found in $PATH"},
      {"missing", "", "exec: \"missing\": executable file not found in $PATH"},
      {b.path() + "/tool", b.path() + "/tool", ""},
      {a.path() + "/tool", "", "exec: \"" + a.path() + "/tool\": not an executable file"},
  };
  for (const auto& c : cases) {
    auto got = LookPath(c.name, search);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().Message(), c.wantError);
    }
  }
}

TEST(RunTest, CapturesStreamsSeparatelyAndTogether) {
  TempDir dir;
  // The pauses let the wait task read one stream before the other is written; without them the
  // order in the combined text could vary.
  std::string prog = Write(dir, "talk", "#!/bin/sh\necho out1\n/bin/sleep 0.05\necho err1 >&2\n/bin/sleep 0.05\n"
                                       "echo out2\nprintf '%s|%s' \"$PWD\" \"$NUVRA_PROC_TEST\" >&2\nexit 3\n");
  // This list replaces the whole environment, so the child gets no PATH from us and the script
  // names sleep in full.
  auto out = process::Run(Context::Background(), {.path = prog,
                                         .dir = dir.path(),
                                         .env = std::vector<std::string>{"NUVRA_PROC_TEST=seen"}});
  ASSERT_FALSE(out.status);
  EXPECT_EQ(out.status.error().Message(), "exit status 3");
  EXPECT_EQ(out.standardOutput, "out1\nout2\n");
  EXPECT_EQ(out.standardError, "err1\n" + dir.path() + "|seen");
  EXPECT_EQ(out.combined, "out1\nerr1\nout2\n" + dir.path() + "|seen");
  EXPECT_FALSE(out.truncated);
}

TEST(RunTest, CapsCapturedOutputWithoutBlockingTheChild) {
  TempDir dir;
  // 300000 bytes exceed the cap and also the usual 64 KiB pipe buffer, so head can finish only if
  // the task keeps reading past the limit.
  std::string prog = Write(dir, "flood", "#!/bin/sh\n/usr/bin/head -c 300000 /dev/zero\necho done >&2\n");
  auto out = process::Run(Context::Background(), {.path = prog, .outputLimit = 1000});
  ASSERT_TRUE(out.status) << out.status.error().Message();
  EXPECT_EQ(out.standardOutput.size(), 1000u);
  EXPECT_EQ(out.standardError, "done\n");
  // The zero bytes have used up the combined text's 1000 bytes before "done" arrives. Standard
  // error has its own allowance and still holds it.
  EXPECT_EQ(out.combined.size(), 1000u);
  EXPECT_TRUE(out.truncated);
}

TEST(RunTest, WritesToGivenDescriptorsAndReadsNoInput) {
  TempDir dir;
  std::string log = dir.path() + "/log.txt";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // cat ends at once because its input is /dev/null; with an open input the run would hang here.
  std::string prog = Write(dir, "logger", "#!/bin/sh\necho to-out\necho to-err >&2\n/bin/cat\n");
  // Both streams get duplicates of one descriptor, which share a file offset, so the second line
  // follows the first instead of overwriting it.
  auto out = process::Run(Context::Background(), {.path = prog, .stdoutFd = fd, .stderrFd = fd});
  ::close(fd);
  ASSERT_TRUE(out.status) << out.status.error().Message();
  EXPECT_EQ(out.combined, "");
  EXPECT_EQ(ReadFile(log), "to-out\nto-err\n");
}

TEST(RunTest, StartFailures) {
  TempDir dir;
  auto missing = process::Run(Context::Background(), {.path = dir.path() + "/nothing"});
  ASSERT_FALSE(missing.status);
  EXPECT_EQ(missing.status.error().Message(), "exec " + dir.path() + "/nothing: no such file or directory");

  auto unknown = process::Run(Context::Background(), {.path = "nuvra-no-such-program-here"});
  ASSERT_FALSE(unknown.status);
  EXPECT_EQ(unknown.status.error().Message(),
            "exec: \"nuvra-no-such-program-here\": executable file not found in $PATH");

  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  std::string marker = dir.path() + "/ran";
  auto ended = process::Run(ctx, {.path = "/bin/touch", .args = {marker}});
  ASSERT_FALSE(ended.status);
  EXPECT_TRUE(ended.status.error().IsCanceled());
  // The marker is what touch would have created, so its absence shows that no child ran at all.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessTest, EndedContextKillsTheWholeGroup) {
  TempDir dir;
  std::string pidFile = dir.path() + "/child.pid";
  // The id is written to the file before "ready" is printed, so any captured output means the file
  // can be read. `wait` keeps the parent alive beside its child.
  std::string prog = Write(dir, "parent", "#!/bin/sh\n/bin/sleep 30 &\necho $! > " + pidFile + "\necho ready\nwait\n");
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto p = Process::Start(ctx, {.path = prog});
  ASSERT_TRUE(p) << p.error().Message();
  while (p->Stdout().empty()) std::this_thread::sleep_for(2ms);
  pid_t grandchild = std::stoi(ReadFile(pidFile));

  cancel();
  // The background sleep inherited the captured pipe, so Wait returns early only if the kill
  // reached it as well; otherwise the pipe would stay open for up to 30 seconds.
  auto st = p->Wait();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().IsCanceled()) << st.error().Message();
  EXPECT_TRUE(p->Exited());
  EXPECT_TRUE(ProcessGone(p->Pid()));
  EXPECT_TRUE(ProcessGone(grandchild));
}

TEST(ProcessTest, SignalsExitCallbacksAndReaping) {
  auto p = Process::Start(Context::Background(), {.path = "/bin/sleep", .args = {"30"}});
  ASSERT_TRUE(p) << p.error().Message();
  // Atomic because the callback runs on the wait task. Wait may return before the callback has
  // run, hence the polling loop further down.
  std::atomic<int> calls{0};
  std::string seen;
  p->OnExit([&](const Status& st) {
    // Written before the counter goes up, so the test may read it without a lock once calls is no
    // longer 0.
    seen = st ? "ok" : st.error().Message();
    ++calls;
  });
  EXPECT_FALSE(p->Exited());
  ASSERT_TRUE(p->Signal(SIGTERM));
  auto st = p->Wait();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "signal: terminated");
  while (calls.load() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(seen, "signal: terminated");
  // The child is already reaped, so the call fails without sending anything to its old id.
  auto again = p->Kill();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "os: process already finished");

  // Registered after the end: runs at once, here.
  bool late = false;
  p->OnExit([&](const Status&) { late = true; });
  EXPECT_TRUE(late);

  auto ok = Process::Start(Context::Background(), {.path = "/bin/true"});
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->Wait());
}

TEST(ProcessTest, DroppingTheHandleKillsARunningChild) {
  pid_t pid;
  {
    auto p = Process::Start(Context::Background(), {.path = "/bin/sleep", .args = {"30"}});
    ASSERT_TRUE(p);
    // Copied out because the handle is gone after this block; its destructor sends the kill but
    // does not wait for the child to end.
    pid = p->Pid();
  }
  EXPECT_TRUE(ProcessGone(pid));
}

// The descriptor numbers the child holds, read from /proc/self/fd without
// opening one of its own.
constexpr char kListFds[] =
    "import os\n"
    "print(' '.join(str(fd) for fd in range(1024) if os.path.lexists('/proc/self/fd/%d' % fd)))\n";

TEST(ProcessTest, ChildHoldsOnlyTheDescriptorsItIsGiven) {
  // Ours, deliberately inheritable: a pipe, a socket and a file.
  int leaked[2];
  // pipe without flags leaves both ends inheritable, so only the closing done for the child keeps
  // them out of it.
  ASSERT_EQ(::pipe(leaked), 0);
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  int file = ::open("/dev/null", O_RDONLY);
  int mapped[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mapped), 0);

  auto plain = process::Run(Context::Background(), {.path = "python3", .args = {"-c", kListFds}});
  ASSERT_TRUE(plain.status) << plain.status.error().Message() << plain.standardError;
  EXPECT_EQ(plain.standardOutput, "0 1 2\n");

  // Mapped in reverse order of their numbers: neither overwrites the other.
  std::string script = std::string(kListFds) + "os.write(4, os.read(3, 10))\n";
  // Four bytes fit in the pipe's buffer, so they can be written before a reader exists. The child
  // reads them on 3 and sends them back on 4.
  ASSERT_EQ(::write(leaked[1], "ping", 4), 4);
  auto withFds = process::Run(Context::Background(),
                     {.path = "python3", .args = {"-c", script}, .extraFds = {leaked[0], mapped[1]}});
  ::close(leaked[1]);
  ASSERT_TRUE(withFds.status) << withFds.status.error().Message() << withFds.standardError;
  EXPECT_EQ(withFds.standardOutput, "0 1 2 3 4\n");
  char buf[8] = {};
  // mapped[1] was the child's 4, so its answer arrives at this other end of the pair. The zeroed
  // buffer ends the text for the comparison below.
  EXPECT_EQ(::read(mapped[0], buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "ping");
  for (int fd : {leaked[0], sock, file, mapped[0], mapped[1]}) ::close(fd);
}

// The helper's output goes to /dev/null so that it does not hold the captured pipe. Otherwise the
// wait task would still be draining when the leader exits and would not get to the group kill
// until the helper ended.
TEST(ProcessTest, GroupIsKilledAfterTheLeaderExits) {
  // The leader starts a helper that would outlive it, reports its id, exits.
  auto p = Process::Start(Context::Background(),
                          {.path = "/bin/sh", .args = {"-c", "sleep 600 >/dev/null 2>&1 & echo $!"}, .killGroupAfterExit = true});
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Wait());
  pid_t helper = std::stoi(p->Stdout());
  EXPECT_TRUE(ProcessGone(helper));
}

}  // namespace
}  // namespace nuvra::platform::process
