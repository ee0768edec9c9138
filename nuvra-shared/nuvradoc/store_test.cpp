/*
 * Exercises the document store against real temporary folders. The first tests save documents and
 * read them back, checking mode, escaping, the piecewise encoding and the migration of older
 * files. The later ones provoke failures: bad text, unsupported versions, oversized files and,
 * through a file system that breaks at a named step, interrupted saves. What these check is both
 * the error prefix and what remains on disk.
 */
#include "nuvra-shared/nuvradoc/store.h"
#include "nuvra-shared/base/testing/temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace nuvra::nuvradoc {
namespace {

using workdoc::NativeDocument;

using nuvra::testing::TempDir;

// Binary mode on both helpers keeps bytes unchanged, so comparisons with saved text are exact.
std::string Read(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteText(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(Store, SaveWritesAtomicallyWithModeAndNewline) {
  TempDir dir;
  // With this umask a new file's 0666 becomes 0600, which the mode check below expects.
  mode_t old = ::umask(0077);  // a new file is as private as the umask asks
  auto doc = workdoc::NewNativeDocument("Ventas <Q1> & más");
  // An old version number makes the save migrate. Save works on a copy, so doc still says 1
  // afterwards and has to be set to 2 by hand before it is compared with what was read back.
  doc.schemaVersion = 1;
  std::string path = fs::Join(dir.path(), "a/b/doc.nuvradoc");
  ASSERT_TRUE(Store{}.Save(path, doc).has_value());
  ::umask(old);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = Read(path);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text[text.size() - 2], '\n');
  EXPECT_NE(text.find(R"("schemaVersion":2)"), std::string::npos);
  EXPECT_NE(text.find(R"(Ventas \u003cQ1\u003e \u0026 más)"), std::string::npos);
  auto back = Store{}.Open(path);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  doc.schemaVersion = 2;
  EXPECT_EQ(*back, doc);
  // The target is the folder's sole entry, so the temporary file is gone after a successful save.
  EXPECT_EQ(dir.Entries("a/b"), std::vector<std::string>{"doc.nuvradoc"});
  EXPECT_NE(Read(path).find('\n'), text.size() - 2);  // compact: only the final newline
}

TEST(Store, LargeDocumentReadsBackAsSaved) {
  // Longer than the writer's pieces, with a picture over a megabyte and text
  // full of escapes: what is read back is what was saved, in both forms.
  TempDir dir;
  NativeDocument doc = workdoc::NewNativeDocument("Grande");
  doc.blocks.clear();
  // 6000 paragraphs of more than 600 characters come to over 3.6 million bytes, many times the 256
  // KiB piece size, so piece boundaries fall in the middle of blocks and escapes.
  for (int i = 0; i < 6000; ++i) {
    workdoc::Block b;
    b.id = "b" + std::to_string(i);
    b.type = "paragraph";
    b.content.push_back({"Párrafo " + std::to_string(i) + " con \"comillas\" <marcas> & saltos\n" +
                         std::string(600, 'x')});
    doc.blocks.push_back(std::move(b));
  }
  doc.assets["a1"] = {"image/png", "embedded", std::string(size_t{3} << 20, 'Q')};
  for (bool indent : {false, true}) {
    std::string path = fs::Join(dir.path(), indent ? "i.nuvradoc" : "c.nuvradoc");
    // SaveInPlace may change its argument, so each round saves a fresh copy and keeps doc as the
    // reference.
    NativeDocument saved = doc;
    ASSERT_TRUE(Store{indent}.SaveInPlace(path, saved).has_value());
    EXPECT_EQ(saved, doc);  // already in the current form: migrating changed nothing
    auto back = Store{}.Open(path);
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    EXPECT_TRUE(*back == doc) << indent;
    // The streamed file must equal the text marshalled in one go plus the final newline, so
    // cutting it into pieces may not lose, repeat or alter a byte.
    EXPECT_TRUE(Read(path) == *json::Marshal(doc, indent) + "\n") << indent;
  }
}

TEST(Store, IndentedForm) {
  TempDir dir;
  std::string path = fs::Join(dir.path(), "i.nuvradoc");
  ASSERT_TRUE(Store{true}.Save(path, workdoc::NewNativeDocument("x")).has_value());
  // The expected prefix is 22 characters long: brace, newline, two spaces, the quoted 15-character
  // key, colon, space and the digit.
  EXPECT_EQ(Read(path).substr(0, 22), "{\n  \"schemaVersion\": 2");
}

TEST(Store, OpenReadsOlderAndLooseFiles) {
  TempDir dir;
  std::string path = fs::Join(dir.path(), "old.nuvradoc");
  // Loose in three ways: an old schema version, keys in the wrong letter case, and an unknown key.
  std::string v1 = R"({"SCHEMAVERSION":1,"Kind":"document","metadata":{"Title":"t"},"layout":{},"blocks":[{"id":"x","type":"paragraph"}],"mystery":true})";
  WriteText(path, v1);
  auto doc = Store{}.Open(path);
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  EXPECT_EQ(doc->schemaVersion, 2);
  EXPECT_EQ(doc->metadata.title, "t");
  EXPECT_EQ(Read(path), v1);  // opening never rewrites
  std::string out = fs::Join(dir.path(), "new.nuvradoc");
  ASSERT_TRUE(Store{}.Save(out, *doc).has_value());
  // An unknown key is tolerated on reading but not carried along, so saving the opened document
  // drops it.
  EXPECT_EQ(Read(out).find("mystery"), std::string::npos);
}

TEST(Store, Failures) {
  TempDir dir;
  std::string path = fs::Join(dir.path(), "f.nuvradoc");
  WriteText(path, "not json");
  auto r = Store{}.Open(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message().starts_with("decode native document: ")) << r.error().Message();
  // Well-formed JSON with a version newer than 2 passes the decoder and is turned down by the
  // migration, hence the different prefix.
  WriteText(path, R"({"schemaVersion":3,"kind":"document","metadata":{"title":"t"},"blocks":[{"id":"a","type":"paragraph"}]})");
  EXPECT_EQ(Store{}.Open(path).error().Message(), "migrate native document: unsupported schemaVersion: 3");
  EXPECT_TRUE(Store{}.Open(fs::Join(dir.path(), "missing")).error().Message().starts_with("read native document: open "));

  NativeDocument empty = workdoc::NewNativeDocument("t");
  // A document without blocks fails validation, which runs before any file is touched, so the old
  // content must survive.
  empty.blocks.clear();
  WriteText(path, "old");
  EXPECT_EQ(Store{}.Save(path, empty).error().Message(),
            "validate native document: document must contain at least one block");
  EXPECT_EQ(Read(path), "old");
}

TEST(Store, OpenRefusesWhatIsTooLargeToBeADocument) {
  TempDir dir;
  std::string big = fs::Join(dir.path(), "big.nuvradoc"), fits = fs::Join(dir.path(), "fits.nuvradoc");
  NativeDocument doc = workdoc::NewNativeDocument("t");
  ASSERT_TRUE(Store{}.Save(fits, doc));
  // Leading spaces are legal JSON, so this would decode if read; its size, over 5000 bytes against
  // a limit of 4096, is the sole reason to refuse it.
  WriteText(big, std::string(5000, ' ') + Read(fits));
  Store small;
  small.maxBytes = 4096;
  // The device has no end, so it has to be turned down for not being a regular file rather than by
  // reading up to the limit. The last case shows that the small limit still lets an ordinary
  // document through.
  struct Case {
    std::string path, error;  // empty: opens
  } cases[] = {
      {"/dev/zero", "read native document: open /dev/zero: not a regular file"},
      {big, "read native document: read " + big + ": file too large"},
      {fits, ""},
  };
  for (const auto& c : cases) {
    auto r = small.Open(c.path);
    EXPECT_EQ(r ? "" : r.error().Message(), c.error) << c.path;
  }
  // A file system without the bounded read still gets the check.
  auto whole = fs::Local().FileSystem::ReadFileAtMost(big, 4096);
  // Naming FileSystem:: in the call skips virtual dispatch, so the base class version ran here
  // rather than an override in the local file system.
  EXPECT_EQ(whole ? "" : whole.error().Message(), "read " + big + ": file too large");
}

// Fails one chosen step and records what was left behind.
class FailingFiles : public fs::FileSystem {
 public:
  // The step is matched by name in the overrides below; a name that none of them knows makes this
  // behave like the local file system.
  explicit FailingFiles(std::string step) : step_(std::move(step)) {}
  Result<std::string> ReadFile(const std::string& p) override { return fs::Local().ReadFile(p); }
  Result<std::unique_ptr<fs::File>> CreateTemp(const std::string& dir, std::string_view prefix,
                                               std::string_view suffix, mode_t mode) override {
    if (step_ == "create") return Fail(fs::PathError("open", dir + "/" + std::string(prefix), EACCES));
    NUVRA_TRY(auto f, fs::Local().CreateTemp(dir, prefix, suffix, mode));
    // The wrapper takes ownership of the real temporary file, so the bytes written before a chosen
    // failure do reach the disk and there is something to clean up.
    return std::unique_ptr<fs::File>(new Wrapped(std::move(f), step_));
  }
  Status Rename(const std::string& a, const std::string& b) override {
    if (step_ == "rename") return Fail(Error("rename: permission denied"));
    return fs::Local().Rename(a, b);
  }
  Status Remove(const std::string& p) override { return fs::Local().Remove(p); }
  Status MkdirAll(const std::string& p, mode_t m) override { return fs::Local().MkdirAll(p, m); }
  Status SyncDir(const std::string& p) override {
    if (step_ == "syncdir") return Fail(Error("sync directory: sync " + p + ": input/output error"));
    return fs::Local().SyncDir(p);
  }
  Status WriteFile(const std::string& p, std::string_view d, mode_t m) override { return fs::Local().WriteFile(p, d, m); }
  Result<std::vector<fs::DirEntry>> ReadDir(const std::string& p) override { return fs::Local().ReadDir(p); }

 private:
  // Forwards to the real file it owns and fails in Write, Sync or Chmod when the step names them.
  // Close has no failing step.
  struct Wrapped : fs::File {
    Wrapped(std::unique_ptr<fs::File> f, std::string step) : f(std::move(f)), step(std::move(step)) {}
    const std::string& Name() const override { return f->Name(); }
    Status Write(std::string_view d) override {
      // Counted before the test, so with "second write" the first piece succeeds and the next one
      // fails, leaving a partly filled temporary file.
      ++writes;
      if (step == "write" || (step == "second write" && writes == 2))
        return Fail(Error("write: no space left on device"));
      return f->Write(d);
    }
    Status Sync() override { return step == "sync" ? Fail(Error("sync failed")) : f->Sync(); }
    Status Close() override { return f->Close(); }
    Status Chmod(mode_t m) override { return step == "chmod" ? Fail(Error("chmod failed")) : f->Chmod(m); }
    std::unique_ptr<fs::File> f;
    std::string step;
    int writes = 0;
  };
  std::string step_;
};

TEST(Store, FailedStepsLeaveTargetAndNoTemporary) {
  // Each step is paired with the prefix its error must carry, which tells a caller how far the
  // save got.
  struct Case {
    const char* step;
    const char* prefix;
  } cases[] = {
      {"create", "create temporary file: open "},
      {"write", "write temporary file: "},
      {"second write", "write temporary file: "},  // a document written in pieces, failing midway
      {"sync", "sync temporary file: "},
      {"chmod", "set permissions: "},
      {"rename", "replace native document: "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = fs::Join(dir.path(), "t.nuvradoc");
    WriteText(path, "previous");
    FailingFiles files(c.step);
    // Pictures enough for the file to be written in more than one piece.
    NativeDocument doc = workdoc::NewNativeDocument("x");
    // Three pictures of 3 MiB make about 9 MiB of text against pieces of 256 KiB, so a second
    // write is certain to happen.
    for (const char* id : {"p1", "p2", "p3"}) doc.assets[id] = {"image/png", "embedded", std::string(size_t{3} << 20, 'Q')};
    auto r = Store{false, &files}.Save(path, doc);
    ASSERT_FALSE(r.has_value()) << c.step;
    EXPECT_TRUE(r.error().Message().starts_with(c.prefix)) << r.error().Message();
    EXPECT_EQ(Read(path), "previous") << c.step;
    // The target alone may remain: a temporary file left behind by the failed step would show up
    // as a second entry.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.nuvradoc"}) << c.step;
  }
  // After the rename a failed folder sync still reports, with the new file in place.
  TempDir dir;
  std::string path = fs::Join(dir.path(), "t.nuvradoc");
  FailingFiles files("syncdir");
  // The folder is synced after the rename, so this failure is reported although the save has
  // already replaced the target. A caller can't read an error as proof that the old file is still
  // there.
  auto r = Store{false, &files}.Save(path, workdoc::NewNativeDocument("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message().starts_with("sync directory: "));
  EXPECT_TRUE(Store{}.Open(path).has_value());
}

}  // namespace
}  // namespace nuvra::nuvradoc
