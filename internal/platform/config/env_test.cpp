/*
 * Tests how the loader parses lines, orders files, limits line length and checks ownership, and
 * how the path list is built. LoadEnvFiles runs against FakeFiles, so no real file is read, but it
 * changes the real process environment. EnvGuard therefore clears the named variables first and
 * restores them when it goes out of scope. Get tells an unset variable from an empty one, which
 * Env does not.
 */
#include "internal/platform/config/env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

#include "nuvra-shared/base/log.h"

namespace nuvra::platform::config {
namespace {

// In-memory files with owners and modes.
class FakeFiles : public EnvFileSystem {
 public:
  // The defaults pass the loader's check: the owner equals CurrentUser and 0644 gives no write
  // access to group or others. A test that only cares about content sets nothing else.
  struct File {
    std::string content;
    uid_t owner = 1000;
    mode_t mode = S_IFREG | 0644;
  };
  std::map<std::string, File> files;
  std::optional<Info> Stat(const std::string& p) override {
    auto it = files.find(p);
    if (it == files.end()) return std::nullopt;
    return Info{it->second.owner, it->second.mode};
  }
  std::optional<std::string> Read(const std::string& p) override {
    auto it = files.find(p);
    if (it == files.end()) return std::nullopt;
    return it->second.content;
  }
  uid_t CurrentUser() override { return 1000; }
};

// Restores the variables a test touches.
class EnvGuard {
 public:
  // Saves and then unsets each variable, because the loader keeps values that exist and one left
  // in the caller's environment would change the result.
  explicit EnvGuard(std::vector<std::string> keys) : keys_(std::move(keys)) {
    for (auto& k : keys_) {
      const char* v = std::getenv(k.c_str());
      saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(k.c_str());
    }
  }
  ~EnvGuard() {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (saved_[i]) ::setenv(keys_[i].c_str(), saved_[i]->c_str(), 1);
      else ::unsetenv(keys_[i].c_str());
    }
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::optional<std::string>> saved_;
};

std::string Get(const char* k) {
  const char* v = std::getenv(k);
  return v ? v : "<unset>";
}

TEST(LoadEnvFiles, LineRules) {
  EnvGuard g({"NX_PLAIN", "NX_EXPORT", "NX_DQ", "NX_SQ", "NX_MIXED", "NX_EMPTYQ", "NX_HASH", "NX_PRESET", "NX_DUP", "NX_CRLF"});
  ::setenv("NX_PRESET", "", 1);
  FakeFiles files;
  // Each line exercises one rule. The mismatched quotes of NX_MIXED stay in the value, a # after
  // the equals sign is part of the value, and the lines without an equals sign or without a key
  // are dropped.
  files.files["/w/.env.local"].content =
      "# comment\n"
      "NX_PLAIN=uno\n"
      "export NX_EXPORT=dos\n"
      "NX_DQ=\"tres cuatro\"\n"
      "NX_SQ='cinco'\n"
      "NX_MIXED=\"seis'\n"
      "NX_EMPTYQ=\"\"\n"
      "  NX_HASH  =  valor # no comentario  \n"
      "NX_PRESET=from-file\n"
      "no equals here\n"
      "=sin clave\n"
      "NX_DUP=first\n"
      "NX_DUP=second\n"
      "NX_CRLF=win\r\n";
  LoadEnvFiles({"/w/.env.local"}, files);
  EXPECT_EQ(Get("NX_PLAIN"), "uno");
  EXPECT_EQ(Get("NX_EXPORT"), "dos");
  EXPECT_EQ(Get("NX_DQ"), "tres cuatro");
  EXPECT_EQ(Get("NX_SQ"), "cinco");
  EXPECT_EQ(Get("NX_MIXED"), "\"seis'");
  EXPECT_EQ(Get("NX_EMPTYQ"), "");
  EXPECT_EQ(Env("NX_EMPTYQ", "fb"), "fb");
  EXPECT_EQ(Get("NX_HASH"), "valor # no comentario");
  EXPECT_EQ(Get("NX_PRESET"), "");  // an empty process value is kept
  EXPECT_EQ(Env("NX_PRESET", "fb"), "fb");
  EXPECT_EQ(Get("NX_DUP"), "first");
  EXPECT_EQ(Get("NX_CRLF"), "win");
}

TEST(LoadEnvFiles, PrecedenceLongLinesAndOwnership) {
  EnvGuard g({"NX_A", "NX_B", "NX_C", "NX_D", "NX_FOREIGN", "NX_OPEN"});
  FakeFiles files;
  // "NX_C=" is 5 bytes, so with 65530 more the line has 65535 and is just under the limit; NX_D
  // after it is still read.
  files.files["/w/.env.local"].content = "NX_A=work\nNX_C=" + std::string(65530, 'c') + "\nNX_D=after\n";
  // Here 5 + 65531 makes 65536, which ends this file before NX_X. NX_A was already set by the
  // first file, so only NX_B comes from this one.
  files.files["/.env.local"].content = "NX_A=parent\nNX_B=parent\nNX_D=" + std::string(65531, 'd') + "\nNX_X=no\n";
  files.files["/foreign/.env.local"] = {"NX_FOREIGN=1\n", 4242, S_IFREG | 0644};
  files.files["/open/.env.local"] = {"NX_OPEN=1\n", 1000, S_IFREG | 0666};
  std::vector<std::string> lines;
  // Captures the log to show that each refused file gives one line, in the order of the paths. The
  // old sink goes back before the checks.
  auto old = log::SetSink([&](std::string_view l) { lines.emplace_back(l); });
  LoadEnvFiles({"/w/.env.local", "/.env.local", "/foreign/.env.local", "/open/.env.local"}, files);
  log::SetSink(old);
  EXPECT_EQ(Get("NX_A"), "work");
  EXPECT_EQ(Get("NX_B"), "parent");
  EXPECT_EQ(Get("NX_C").size(), 65530u);  // a 65,535-byte line is read
  EXPECT_EQ(Get("NX_D"), "after");
  EXPECT_EQ(Get("NX_FOREIGN"), "<unset>");
  EXPECT_EQ(Get("NX_OPEN"), "<unset>");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("/foreign/.env.local"), std::string::npos);
  EXPECT_EQ(lines[0].find("NX_FOREIGN"), std::string::npos);  // never the values

  // A 65,536-byte line stops that file; the lines before it stay.
  EnvGuard g2({"NX_BEFORE", "NX_AFTER"});
  FakeFiles f2;
  // "NX_LONG=" is 8 bytes, so the line is exactly 65536 long.
  f2.files["/l/.env.local"].content = "NX_BEFORE=1\nNX_LONG=" + std::string(65536 - 8, 'x') + "\nNX_AFTER=1\n";
  LoadEnvFiles({"/l/.env.local"}, f2);
  EXPECT_EQ(Get("NX_BEFORE"), "1");
  EXPECT_EQ(Get("NX_AFTER"), "<unset>");
  EXPECT_EQ(Get("NX_LONG"), "<unset>");
  ::unsetenv("NX_X");
}

TEST(CollectEnvPaths, ChainsWithoutRepeats) {
  EnvStart s;
  s.workingDir = "/home/u/proj/sub";
  s.executable = "/home/u/proj/bin/../bin/nuvra";
  s.configDir = "/home/u/.config/Nuvra";
  auto got = CollectEnvPaths(s);
  // The working folder gives the first five paths. The executable adds only its bin folder, since
  // the parents repeat that chain, and the configuration folder comes last.
  std::vector<std::string> want = {"/home/u/proj/sub/.env.local", "/home/u/proj/.env.local", "/home/u/.env.local",
                                   "/home/.env.local", "/.env.local", "/home/u/proj/bin/.env.local",
                                   "/home/u/.config/Nuvra/.env.local"};
  EXPECT_EQ(got, want);
  // With no working folder the chain starts at the folder of argv0.
  EnvStart noCwd;
  noCwd.argv0 = "/opt/app/nuvra";
  EXPECT_EQ(CollectEnvPaths(noCwd).front(), "/opt/app/.env.local");
}

}  // namespace
}  // namespace nuvra::platform::config
