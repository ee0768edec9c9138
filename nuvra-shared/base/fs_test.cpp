#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/call_memory.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/base/testing/unprivileged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace nuvra::fs::atomic_write_test {
namespace {

using nuvra::testing::TempDir;

void WriteText(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

void MakeOld(const std::string& p) {
  struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(WriteAtomic, RemovesOnlyItsOwnStaleTemporaries) {
  TempDir dir;
  std::string target = (dir / "t.docx");
  WriteText(target, "previous");
  WriteText((dir / "elsewhere"), "x");
  struct Case {
    std::string name;
    char kind;  // f: file, d: folder, l: link
    bool removed;
  } cases[] = {
      {".t.docx.tmp1234567890", 'f', true},
      {".t.docx.tmp7", 'f', true},
      {".t.docx.tmp", 'f', false},       // no digits: not a name of ours
      {".t.docx.tmp12a", 'f', false},
      {".t.docx.tmp12.bak", 'f', false},
      {"t.docx.tmp12", 'f', false},      // not hidden
      {".u.docx.tmp12", 'f', false},     // another target's
      {".t.docx.tmp99", 'd', false},     // not a regular file
      {".t.docx.tmp98", 'l', false},
  };
  for (const auto& c : cases) {
    std::string p = (dir / c.name);
    if (c.kind == 'f') WriteText(p, "stale");
    if (c.kind == 'd') {
      ASSERT_EQ(::mkdir(p.c_str(), 0755), 0);
    }
    if (c.kind == 'l') {
      ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), p.c_str()), 0);
    }
    MakeOld(p);
  }
  ASSERT_TRUE(WriteFileAtomic(Local(), target, "new", 0644));
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  for (const auto& c : cases)
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status((dir / c.name))), c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists((dir / "elsewhere")));
}

std::string ReadText(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask of a block, restored after it.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

// A save keeps who may read the file it replaces; a new file gets what a
// file made in place would.
TEST(WriteAtomic, KeepsTheModeOfWhatItReplaces) {
  struct Case {
    int existing;  // -1: no file yet
    mode_t umask;
    mode_t want;
  } cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0604, 077, 0604}, {0755, 077, 0755},
      {-1, 077, 0600},   {-1, 022, 0644},   {-1, 002, 0664},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = dir / "nota.md";
    if (c.existing >= 0) {
      WriteText(path, "old");
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    Umask mask(c.umask);
    ASSERT_TRUE(WriteFileAtomic(Local(), path, "new"));
    EXPECT_EQ(ModeOf(path), c.want) << std::oct << c.existing << " under " << c.umask;
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"nota.md"});
  }
}

// A document that is a symbolic link is saved through to the file it names,
// and the link stays a link.
TEST(WriteAtomic, SavesThroughSymbolicLinks) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> what it holds, in order made
    std::string saved;                                       // the file that gets the bytes
  } cases[] = {
      {"absolute", {{"doc.md", "@/real/doc.md"}}, "real/doc.md"},
      {"relative", {{"doc.md", "real/doc.md"}}, "real/doc.md"},
      {"chain", {{"hop.md", "real/doc.md"}, {"doc.md", "hop.md"}}, "real/doc.md"},
      {"dangling", {{"doc.md", "real/new.md"}}, "real/new.md"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    WriteText(dir / "real/doc.md", "old");
    ASSERT_EQ(::chmod((dir / "real/doc.md").c_str(), 0600), 0);
    for (const auto& [link, to] : c.links) {
      std::string held = to.starts_with("@") ? dir / to.substr(2) : to;
      ASSERT_EQ(::symlink(held.c_str(), (dir / link).c_str()), 0);
    }
    ASSERT_TRUE(WriteFileAtomic(Local(), dir / "doc.md", "new")) << c.name;
    EXPECT_EQ(ReadText(dir / c.saved), "new") << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "doc.md")) << c.name;
    if (c.saved == "real/doc.md") {
      EXPECT_EQ(ModeOf(dir / c.saved), 0600u) << c.name;
    }
    EXPECT_EQ(dir.Entries("real").size(), c.saved == "real/doc.md" ? 1u : 2u) << c.name;
  }
  // A hard link is replaced like any file: the saved name gets the new bytes
  // whole, the other name keeps the old ones (never a torn shared file).
  TempDir dir;
  WriteText(dir / "a.md", "old");
  ASSERT_EQ(::link((dir / "a.md").c_str(), (dir / "b.md").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(Local(), dir / "a.md", "new"));
  EXPECT_EQ(ReadText(dir / "a.md"), "new");
  EXPECT_EQ(ReadText(dir / "b.md"), "old");
}

// A file the user may not write is not replaced, even in a folder they may
// write; the check runs as an unprivileged user, since root writes anything.
TEST(WriteAtomic, RefusesFilesTheUserMayNotWrite) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  struct Case {
    std::string name;
    mode_t mode;
    bool own;  // owned by the unprivileged user
    std::string want;
  } cases[] = {
      {"solo-lectura.md", 0444, true, std::string(kReadOnlyMessage)},
      {"ajeno.md", 0644, false, std::string(kReadOnlyMessage)},
      {"propio.md", 0644, true, "saved"},
  };
  bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    std::string path = dir / c.name;
    WriteText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (root && c.own) {
      ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNobody), 0);
    }
    if (!root && !c.own) continue;  // only root can give a file to someone else
    std::string got = testing::RunUnprivileged([&] {
      auto r = WriteFileAtomic(Local(), path, "new");
      if (r) return std::string("saved");
      return r.error().Is(kReadOnlyTag) ? r.error().Message() : "untagged: " + r.error().Message();
    });
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(ReadText(path), c.want == "saved" ? "new" : "old") << c.name;
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"ajeno.md", "propio.md", "solo-lectura.md"}));
}

// Its temporary goes whatever fails after it was made, also when the folder
// was moved meanwhile (its name then leads nowhere).
TEST(WriteAtomic, RemovesItsTemporaryOnAnyFailure) {
  struct Case {
    std::string name;
    std::function<void(const TempDir&)> during;  // runs while the temporary is filled
    std::string folderAfter;                     // where the temporary was made, by then
  } cases[] = {
      {"folder renamed", [](const TempDir& d) { ::rename((d / "docs").c_str(), (d / "moved").c_str()); }, "moved"},
      {"target became a folder",
       [](const TempDir& d) {
         ::unlink((d / "docs/t.md").c_str());
         ::mkdir((d / "docs/t.md").c_str(), 0755);
         WriteText(d / "docs/t.md/x", "x");
       },
       "docs"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "docs").c_str(), 0755), 0);
    WriteText(dir / "docs/t.md", "old");
    auto r = WriteAtomic(Local(), dir / "docs/t.md", 0666, [&](File& f) -> Status {
      NUVRA_CHECK(f.Write("new"));
      c.during(dir);
      return Ok();
    });
    EXPECT_FALSE(r.has_value()) << c.name;
    std::vector<std::string> left = dir.Entries(c.folderAfter);
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const std::string& n) { return n.starts_with(".t.md.tmp"); }))
        << c.name << ": " << (left.empty() ? "" : left.front());
  }
}

// Every open of a file to read takes regular files only and answers at once.
TEST(OpenRegular, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  std::string fifo = dir / "tubo.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteText(dir / "bien.pdf", "%PDF-1.4");
  struct Case {
    std::string path;
    std::string error;  // "" when it opens
  } cases[] = {
      {fifo, "open " + fifo + ": not a regular file"},
      {"/dev/zero", "open /dev/zero: not a regular file"},
      {"/dev/stdin", "open /dev/stdin: not a regular file"},
      {dir.path(), "open " + dir.path() + ": not a regular file"},
      {dir / "bien.pdf" + std::string(1, '\0') + ".md", "path holds a NUL character"},
      {dir / "bien.pdf", ""},
  };
  for (const auto& c : cases) {
    auto r = Local().ReadFileAtMost(c.path, 1 << 20);
    std::string got = r ? "" : r.error().Message();
    if (c.error.empty()) EXPECT_EQ(got, "") << c.path;
    else EXPECT_NE(got.find(c.error), std::string::npos) << c.path << ": " << got;
  }
}


// Streams pass whatever the size: a call whose share holds far less than
// the file still writes and reads it whole, and nothing is charged.
TEST(StreamWriter, CommitsAStreamLargerThanTheCallBudget) {
  TempDir dir;
  std::string target = dir / "modelo.gguf";
  WriteText(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string piece(64 << 10, 'm');
  callmem::Budget budget(16 << 10);
  callmem::Share share(budget);
  {
    auto w = StreamWriter::Create(Local(), target, 0644);
    ASSERT_TRUE(w) << w.error().Message();
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(w->Write(piece));
    EXPECT_EQ(w->Size(), 16u * piece.size());
    EXPECT_EQ(ReadText(target), "old");  // untouched until the commit
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"modelo.gguf"});
  EXPECT_EQ(ModeOf(target), 0640u);
  uint64_t read = 0;
  bool same = true;
  ASSERT_TRUE(Local().ReadStream(target, [&](std::string_view chunk) -> Status {
    read += chunk.size();
    same = same && chunk.find_first_not_of('m') == std::string_view::npos;
    return Ok();
  }));
  EXPECT_EQ(read, 16u * piece.size());
  EXPECT_TRUE(same);
  EXPECT_EQ(budget.Peak(), 0u);
  // Reading it whole is what the budget is for.
  auto whole = Local().ReadFile(target);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().Message(), "open " + target + ": file too large");
}

// A writer that is not committed leaves the target as it was: a temporary
// goes with it, a resumable partial file stays to be gone on from, and is
// removed when discarded or when a commit fails before its rename.
TEST(StreamWriter, LeavesNothingAtTheTargetUnlessCommitted) {
  TempDir dir;
  std::string target = dir / "m.gguf", partial = target + ".download";
  WriteText(target, "old");
  {
    auto w = StreamWriter::Create(Local(), target, 0644);
    ASSERT_TRUE(w && w->Write("half"));
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"m.gguf"});
  {
    auto w = StreamWriter::Resume(Local(), target, partial, 0644, true);
    ASSERT_TRUE(w && w->Write("first "));
  }
  EXPECT_EQ(ReadText(partial), "first ");
  {
    auto w = StreamWriter::Resume(Local(), target, partial, 0644, true);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Size(), 6u);
    ASSERT_TRUE(w->Write("second"));
    ASSERT_TRUE(w->Commit());
  }
  EXPECT_EQ(ReadText(target), "first second");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"m.gguf"});
  {
    WriteText(partial, "stale bytes");
    auto w = StreamWriter::Resume(Local(), target, partial, 0644, false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Size(), 0u);
    ASSERT_TRUE(w->Write("x"));
    w->Discard();
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"m.gguf"});
  // The target turned into a folder: the rename fails, the temporary goes.
  std::string blocked = dir / "blocked";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
  WriteText(dir / "blocked/x", "x");
  auto w = StreamWriter::Create(Local(), blocked, 0644);
  ASSERT_TRUE(w && w->Write("new"));
  EXPECT_FALSE(w->Commit());
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"blocked", "m.gguf"}));
  EXPECT_EQ(ReadText(target), "first second");
}

// The streaming calls refuse what OpenRegular refuses, at once and in the
// same words, and never empty or wait on a pipe or a device.
TEST(StreamCalls, RefuseWhatIsNoRegularFile) {
  TempDir dir;
  std::string fifo = dir / "tubo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = dir / "carpeta";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  auto readStream = [](const std::string& p) { return Local().ReadStream(p, [](std::string_view) { return Ok(); }); };
  auto append = [](const std::string& p) -> Status {
    NUVRA_TRY(OwnedFd fd, Local().OpenAppend(p, 0644, true));
    return Ok();
  };
  auto resume = [&](const std::string& p) -> Status {
    NUVRA_TRY(StreamWriter w, StreamWriter::Resume(Local(), dir / "t", p, 0644, false));
    return Ok();
  };
  for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
    for (const auto& [name, call] : std::vector<std::pair<std::string, std::function<Status(const std::string&)>>>{
             {"read stream", readStream}, {"open append", append}, {"resume", resume}}) {
      auto r = call(path);
      EXPECT_EQ(r ? "" : r.error().Message(), "open " + path + ": not a regular file") << name;
    }
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"carpeta", "tubo"}));
}

// A log is added to, or emptied first when asked.
TEST(StreamCalls, OpenAppendAddsOrStartsOver) {
  TempDir dir;
  std::string log = dir / "server.log";
  for (bool truncate : {false, false, true}) {
    auto fd = Local().OpenAppend(log, 0600, truncate);
    ASSERT_TRUE(fd) << fd.error().Message();
    ASSERT_EQ(::write(fd->Get(), "line\n", 5), 5);
  }
  EXPECT_EQ(ReadText(log), "line\n");
  EXPECT_EQ(ModeOf(log), 0600u);
  auto again = Local().OpenAppend(log, 0600);
  ASSERT_TRUE(again);
  ASSERT_EQ(::write(again->Get(), "more\n", 5), 5);
  EXPECT_EQ(ReadText(log), "line\nmore\n");
}

// A folder of the moment is the user's alone and goes with all it holds,
// never with what a link inside it names.
TEST(TempFolder, PrivateAndRemovedWithItsHolder) {
  TempDir dir;
  WriteText(dir / "fuera.txt", "keep");
  std::string path;
  {
    auto folder = TempFolder::Make(Local(), dir.path(), "nuvra-pdf-");
    ASSERT_TRUE(folder) << folder.error().Message();
    path = folder->Path();
    EXPECT_TRUE(Base(path).starts_with("nuvra-pdf-"));
    EXPECT_EQ(ModeOf(path), 0700u);
    EXPECT_GE(folder->Fd(), 0);
    ASSERT_EQ(::mkdir((path + "/profile").c_str(), 0700), 0);
    WriteText(path + "/profile/state", "x");
    ASSERT_EQ(::symlink((dir / "fuera.txt").c_str(), (path + "/enlace").c_str()), 0);
    TempFolder moved = std::move(*folder);
    EXPECT_EQ(moved.Path(), path);
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"fuera.txt"});
  EXPECT_EQ(ReadText(dir / "fuera.txt"), "keep");
  // Removed early, it is not removed again: what later takes its name stays.
  std::string early;
  {
    auto folder = TempFolder::Make(Local(), dir.path(), "x-");
    ASSERT_TRUE(folder);
    early = folder->Path();
    ASSERT_TRUE(folder->Remove());
    EXPECT_FALSE(std::filesystem::exists(early));
    ASSERT_EQ(::mkdir(early.c_str(), 0700), 0);
  }
  EXPECT_TRUE(std::filesystem::is_directory(early));
}

}  // namespace
}  // namespace nuvra::fs::atomic_write_test
