/*
 * Checks that a failure keeps its meaning on the way from errno to the caller. The first test maps
 * errno values to code names, the second wraps errors in several ways and asks which code comes
 * out, and the third provokes real failures in a temporary folder and reads their codes and tags.
 * The tests are tables of cases whose name or errno text is printed on a mismatch.
 */
#include "nuvra-shared/base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra {
namespace {

TEST(ErrorCode, SystemErrorsSayWhatHappened) {
  struct Case {
    int err;
    std::string_view code;
  };
  const Case cases[] = {
      {ENOENT, "not-found"}, {ENOTDIR, "not-found"},  {EACCES, "permission"}, {EPERM, "permission"},
      {EROFS, "permission"}, {ENOSPC, "disk-full"},   {EDQUOT, "disk-full"},  {EFBIG, "too-large"},
      {EIO, ""},             {EEXIST, ""},
  };
  for (const auto& c : cases) {
    // The code is asked for twice, through PathError and straight from CodeOfErrno, so the two
    // cannot drift apart. EIO and EEXIST stand in the table with an empty name because they map to
    // no code.
    EXPECT_EQ(CodeName(fs::PathError("open", "/d/a.md", c.err).Code()), c.code) << fs::ErrnoText(c.err);
    EXPECT_EQ(CodeName(CodeOfErrno(c.err)), c.code);
  }
}

TEST(ErrorCode, TheRootsCodeOutlivesItsWrappers) {
  // Two roots feed the table: one that carries kNotFound from ENOENT and one without a code.
  // Wrapping the first with kInvalidWord still gives kNotFound, while the same wrapping of the
  // second gives kInvalidWord.
  const Error missing = fs::PathError("open", "/d/a.docx", ENOENT);
  const Error plain("zip: not a valid zip file");
  struct Case {
    std::string name;
    Error error;
    ErrorCode code;
  };
  const Case cases[] = {
      {"plain", plain, ErrorCode::kNone},
      {"wrapped", Error::Wrap("open docx", missing), ErrorCode::kNotFound},
      {"wrapped twice", Wrapf(Error::WithCause("read: x", missing), "import {}", "a"), ErrorCode::kNotFound},
      {"a wrapper's code does not hide its cause's", Error::Wrap("open docx", missing, ErrorCode::kInvalidWord),
       ErrorCode::kNotFound},
      {"a wrapper's code stands for a cause with none", Error::Wrap("open docx", plain, ErrorCode::kInvalidWord),
       ErrorCode::kInvalidWord},
      {"OrCode likewise", Error::Wrap("x", missing).OrCode(ErrorCode::kInvalidPdf), ErrorCode::kNotFound},
      {"OrCode on a plain error", Error(plain).OrCode(ErrorCode::kInvalidPdf), ErrorCode::kInvalidPdf},
      {"cancelled", Error::Wrap("stream", Error::Canceled()), ErrorCode::kCancelled},
      {"deadline", Error::Wrap("stream", Error::DeadlineExceeded(), ErrorCode::kUnavailable), ErrorCode::kDeadline},
      {"for the user", Error::Wrap("x", Error("el encargo necesita un tema", ErrorCode::kUserMessage)),
       ErrorCode::kUserMessage},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.Code(), c.code) << c.name;
  // The text and the tags are as they were.
  Error tagged("stream not found: x", ErrorCode::kNotFound, "stream-not-found");
  Error wrapped = Error::Wrap("cancel", tagged, ErrorCode::kBusy);
  EXPECT_EQ(wrapped.Message(), "cancel: stream not found: x");
  EXPECT_TRUE(wrapped.Is("stream-not-found"));
  EXPECT_EQ(wrapped.Code(), ErrorCode::kNotFound);
}

// The failure of a read, as a status.
Status ReadOutcome(const Result<std::string>& r) {
  // Drops the contents, so that reads and renames fit the one Status column of the table below.
  if (!r) return Fail(r.error());
  return Ok();
}

TEST(ErrorCode, FileSystemFailuresCarryTheirCause) {
  testing::TempDir dir;
  fs::FileSystem& files = fs::Local();
  ASSERT_TRUE(fs::WriteFileAtomic(files, dir / "a.md", "hola", 0644));
  ASSERT_TRUE(fs::WriteFileAtomic(files, dir / "b.md", "adiós", 0644));
  struct Case {
    std::string name;
    Status status;
    ErrorCode code;
    std::string_view tag;
  };
  // The operations run while this table is being built, in the order written, so a.md and b.md
  // must exist before it. "a.md/x" fails with ENOTDIR rather than ENOENT, and both count as not
  // found.
  const Case cases[] = {
      {"read a missing file", ReadOutcome(files.ReadFile(dir / "no.md")), ErrorCode::kNotFound, ""},
      {"read through a file", ReadOutcome(files.ReadFile(dir / "a.md/x")), ErrorCode::kNotFound, ""},
      {"read past a bound", ReadOutcome(files.ReadFileAtMost(dir / "a.md", 2)), ErrorCode::kTooLarge, ""},
      {"rename a missing file", files.Rename(dir / "no.md", dir / "c.md"), ErrorCode::kNotFound, ""},
      {"rename without replacing, missing", files.RenameNoReplace(dir / "no.md", dir / "c.md"), ErrorCode::kNotFound,
       ""},
      {"rename onto a name taken", files.RenameNoReplace(dir / "a.md", dir / "b.md"), ErrorCode::kNone, fs::kExistsTag},
      {"write into a missing folder", fs::WriteFileAtomic(files, dir / "no/a.md", "x", 0644), ErrorCode::kNotFound,
       ""},
  };
  for (const auto& c : cases) {
    // Stops here on an unexpected success, since the lines below read the error of the status.
    ASSERT_FALSE(c.status) << c.name;
    EXPECT_EQ(c.status.error().Code(), c.code) << c.name << ": " << c.status.error().Message();
    // An empty tag means that the case makes no claim about tags.
    if (!c.tag.empty()) {
      EXPECT_TRUE(c.status.error().Is(c.tag)) << c.name;
    }
  }
}

}  // namespace
}  // namespace nuvra
