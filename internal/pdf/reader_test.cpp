/*
 * Exercises Reader against real files in temporary folders, from opening a PDF to saving its notes
 * and reading them back. The tests recompute the side-car's name from the hash instead of asking
 * Reader, so a change of naming scheme shows up as a failure. One test forks a child to make a
 * write fail under a file size limit, and the last one changes environment variables of the test
 * process.
 */
#include "internal/pdf/reader.h"
#include "nuvra-shared/base/base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "internal/pdf/codec.h"
#include "internal/pdf/test_util.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::pdf {
namespace {

using testutil::ModeOf;
using testutil::ScopedEnv;
using testutil::TempDir;

TEST(ReaderTest, ReadsPDFBytesTitleAndAnnotations) {
  TempDir dir;
  Reader reader{dir / "config"};
  std::string pdf = dir / "Informe.final.pdf";
  // The length is given because the text holds a NUL, where a plain C string would end. It counts
  // 8 bytes of "%PDF-1.7", then newline, NUL and 0xff, then 8 of " binario": 19.
  std::string content = std::string("%PDF-1.7\n\x00\xff binario", 19);
  ASSERT_TRUE(fs::Local().WriteFile(pdf, content, 0644));

  auto first = reader.ReadDocument(pdf);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(first->path, pdf);
  EXPECT_EQ(first->title, "Informe.final");
  EXPECT_EQ(*base64::Decode(first->data), content);
  EXPECT_EQ(first->annotations, "");  // nothing saved yet

  const std::string notes = R"({"version":2,"highlights":[],"notes":[{"id":"n1","text":"¿ver?"}]})";
  EXPECT_EQ(*reader.WriteAnnotations(pdf, notes), notes);
  EXPECT_EQ(reader.ReadDocument(pdf)->annotations, notes);
  // This fixes the order of the JSON keys and the escaping of quotes inside the notes. The doubled
  // braces are fmt's way of writing a single one.
  EXPECT_EQ(*json::Marshal(*reader.ReadDocument(dir / "Informe.final.pdf")),
            fmt::format(R"({{"path":"{}","title":"Informe.final","data":"{}","annotations":"{}"}})", pdf,
                        base64::Encode(content), "{\\\"version\\\":2,\\\"highlights\\\":[],\\\"notes\\\":[{\\\"id\\\":\\\"n1\\\",\\\"text\\\":\\\"¿ver?\\\"}]}"));
}

TEST(ReaderTest, RefusesFilesThatAreNotPDF) {
  TempDir dir;
  Reader reader{dir / "config"};
  struct Case {
    std::string content;
    bool ok;
  };
  // "%PDF" has 4 bytes and fails, while "%PDF-" with 5 is the shortest content accepted: nothing
  // after the marker is examined.
  for (const auto& c : std::vector<Case>{{"%PDF", false}, {"%PDF-", true}, {"PK\x03\x04 zip", false}, {"", false}}) {
    SCOPED_TRACE(c.content);
    std::string path = dir / "archivo.pdf";
    ASSERT_TRUE(fs::Local().WriteFile(path, c.content, 0644));
    auto r = reader.ReadDocument(path);
    EXPECT_EQ(r.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error().Message(), "el archivo no parece ser un PDF válido");
    }
  }
  auto missing = reader.ReadDocument(dir / "no-existe.pdf");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Message(), ::testing::HasSubstr("no such file or directory"));

  // A blank path is a success with four empty fields, not an error, and no file is looked for.
  auto blank = reader.ReadDocument("  \t");
  ASSERT_TRUE(blank);
  EXPECT_EQ(*json::Marshal(*blank), R"({"path":"","title":"","data":"","annotations":""})");
}

TEST(ReaderTest, SideCarFollowsTheCleanedPath) {
  TempDir dir;
  Reader reader{dir / "config"};
  // No such PDF exists; the annotation methods use the path only to derive a name.
  // "/a/b/../c.pdf", "/a//c.pdf" and "/a/c.pdf/" all clean to "/a/c.pdf" and so share one
  // side-car.
  ASSERT_TRUE(reader.WriteAnnotations("/a/b/../c.pdf", "[1]"));
  EXPECT_EQ(*reader.ReadAnnotations("/a//c.pdf"), "[1]");
  EXPECT_EQ(*reader.ReadAnnotations("/a/c.pdf/"), "[1]");
  EXPECT_EQ(*reader.ReadAnnotations("a/c.pdf"), "");  // relative: another side-car
  EXPECT_EQ(*reader.ReadAnnotations("/a/otro.pdf"), "");

  // "Nuvra/pdf/<first 8 bytes of SHA-256 of the cleaned path>.json", mode 0644 in a 0755 folder.
  std::string sidecar = dir / ("config/pdf/" + HexLower(Sha256("/a/c.pdf").substr(0, 8)) + ".json");
  EXPECT_EQ(*fs::Local().ReadFile(sidecar), "[1]");
  EXPECT_EQ(ModeOf(sidecar), 0644u);
  EXPECT_EQ(ModeOf(dir / "config/pdf"), 0755u);
}

TEST(ReaderTest, WriteAcceptsAnyJSONValueOnly) {
  TempDir dir;
  Reader reader{dir / "config"};
  struct Case {
    std::string text;
    bool ok;
  };
  // "[] []" fails because one value must fill the whole text, and the last case because JSON
  // strings need double quotes. The spaces around the version object must come back unchanged.
  const std::vector<Case> cases = {
      {"null", true}, {"[]", true}, {" {\"version\": 2} ", true}, {"\"texto\"", true},
      {"", false},    {"{", false}, {"[] []", false},              {"{'a': 1}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = reader.WriteAnnotations("/docs/x.pdf", c.text);
    if (c.ok) {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(*r, c.text);
      EXPECT_EQ(*reader.ReadAnnotations("/docs/x.pdf"), c.text);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), "las anotaciones no son JSON válido");
    }
  }
  // A blank path writes nothing.
  EXPECT_EQ(*reader.WriteAnnotations(" ", "[]"), "");
  // All the accepted writes went to one PDF, so a second entry here would be a stray file or a
  // side-car made for the blank path.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/pdf"), {}), 1);
}

// A write that fails midway (the disk full; here a cap on the size of the
// files the process writes) leaves the side-car as it was, never a cut-off
// text that reopening the PDF would hand back.
TEST(ReaderTest, FailedWriteKeepsTheSideCarWhole) {
  TempDir dir;
  Reader reader{dir / "config"};
  const std::string pdf = "/docs/x.pdf";
  // 1000 spaces and two brackets make 1002 bytes, far from either failing size, so a partly
  // replaced file cannot pass for the old one.
  const std::string old = "[" + std::string(1000, ' ') + "]";
  ASSERT_TRUE(reader.WriteAnnotations(pdf, old));
  struct Case {
    size_t size;  // of the new text
    // The cap is 64 KiB: 849 and 200 KiB exceed it, 8 KiB fits. The fitting case must stay last,
    // because it replaces the old text that the failing ones are compared with.
    bool fits;    // under the cap
  } cases[] = {{size_t{849} << 10, false}, {size_t{200} << 10, false}, {size_t{8} << 10, true}};
  for (const auto& c : cases) {
    std::string text = "[" + std::string(c.size - 2, ' ') + "]";
    // A lowered hard limit cannot be raised again by an ordinary process, so it is set in a child
    // that ends with the attempt.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with EFBIG, which WriteAnnotations can return. _exit leaves without running the
    // test program's own exit handlers.
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit cap{64 << 10, 64 << 10};
      ::setrlimit(RLIMIT_FSIZE, &cap);
      ::_exit(reader.WriteAnnotations(pdf, text) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.fits ? 0 : 1) << c.size;
    auto stored = reader.ReadAnnotations(pdf);
    ASSERT_TRUE(stored);
    // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of kilobytes of spaces.
    EXPECT_TRUE(*stored == (c.fits ? text : old)) << c.size << ": " << stored->size() << " bytes stored";
    // A single entry shows that the failed write left no temporary file beside the side-car.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/pdf"), {}), 1) << c.size;
  }
}

TEST(ReaderTest, UnreadableSideCarStillOpensThePDF) {
  TempDir dir;
  Reader reader{dir / "config"};
  std::string pdf = dir / "doc.pdf";
  ASSERT_TRUE(fs::Local().WriteFile(pdf, "%PDF-1.4", 0644));
  ASSERT_TRUE(reader.WriteAnnotations(pdf, "[]"));
  // A folder where the side-car file should be cannot be read as a file.
  std::string sidecar = dir / ("config/pdf/" + HexLower(Sha256(pdf).substr(0, 8)) + ".json");
  std::filesystem::remove(sidecar);
  std::filesystem::create_directory(sidecar);
  // Read directly, the notes give an error; ReadDocument drops that same error and leaves them
  // blank.
  EXPECT_FALSE(reader.ReadAnnotations(pdf));
  auto opened = reader.ReadDocument(pdf);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->annotations, "");
}

TEST(ReaderTest, UsesTheUserConfigurationFolder) {
  TempDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  Reader reader;
  ASSERT_TRUE(reader.WriteAnnotations("/x.pdf", "{}"));
  EXPECT_TRUE(std::filesystem::exists(dir / ("Nuvra/pdf/" + HexLower(Sha256("/x.pdf").substr(0, 8)) + ".json")));
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
  // With neither variable set there is no folder to build the side-car's path from, so the write
  // fails instead of picking some other place.
  EXPECT_FALSE(reader.WriteAnnotations("/x.pdf", "{}"));
}

}  // namespace
}  // namespace nuvra::pdf
