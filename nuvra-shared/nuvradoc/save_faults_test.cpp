// Every way a document reaches a user's file, under a write that fails and
// under a writer killed midway: the old file stays byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "nuvra-shared/docx/exporter.h"
#include "nuvra-shared/nuvradoc/store.h"
#include "nuvra-shared/pptx/exporter.h"
#include "nuvra-shared/xlsx/exporter.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::nuvradoc::save_faults_test {
namespace {

using workdoc::Block;
using workdoc::NativeDocument;

using nuvra::testing::TempDir;

std::string Read(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteText(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

NativeDocument TextDoc(const std::string& kind) {
  NativeDocument d = workdoc::NewNativeDocument("Informe");
  d.kind = kind;
  d.blocks.clear();
  for (int i = 0; i < 20; ++i) {
    Block b{.id = "b" + std::to_string(i), .type = "paragraph"};
    b.content.push_back({.text = "Párrafo número " + std::to_string(i) + " con algo de texto."});
    d.blocks.push_back(std::move(b));
  }
  return d;
}

NativeDocument SheetDoc() {
  NativeDocument d = TextDoc("spreadsheet");
  std::string cells;
  for (int r = 0; r < 20; ++r)
    cells += (r ? "," : "") + fmt::format(R"("{0}:{0}":{{"0:0":{{"value":"fila {0} con bastante texto"}}}})", r);
  d.extensions["spreadsheet"] = nlohmann::json::parse(
      R"({"activeSheetId":"s1","sheets":[{"id":"s1","name":"Hoja 1","cells":{)" + cells + "}}]}");
  return d;
}

struct Child {
  int signal = 0;      // what killed it; 0 when it finished
  std::string answer;  // "ok" or the save's error
};

// Runs `save` in a child whose files may not grow past `limit` bytes. With
// SIGXFSZ ignored the write that crosses the limit fails (EFBIG); with its
// default action the kernel kills the child inside that write.
Child RunLimited(rlim_t limit, bool killAtLimit, const std::function<Status()>& save) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "pipe"};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    struct rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(SIGXFSZ, killAtLimit ? SIG_DFL : SIG_IGN);
    struct rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    auto st = save();
    std::string answer = st ? "ok" : st.error().Message();
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  Child c;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) c.answer.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) c.signal = WTERMSIG(status);
  return c;
}

struct Save {
  std::string name;
  std::function<Status(const std::string&)> run;
};

std::vector<Save> Saves() {
  return {
      {"informe.docx", [](const std::string& p) { return docx::Exporter{}.ExportNative(p, TextDoc("document")); }},
      {"plano.docx", [](const std::string& p) { return docx::Exporter{}.Export(p, {"uno", "dos"}); }},
      {"pagina.docx", [](const std::string& p) { return docx::Exporter{}.ExportHTML(p, "<p>hola</p>"); }},
      {"charla.pptx",
       [](const std::string& p) { return pptx::Exporter{}.ExportPresentation(p, TextDoc("presentation")); }},
      {"libro.xlsx", [](const std::string& p) { return xlsx::Exporter{}.ExportNative(p, SheetDoc()); }},
      {"libro.csv", [](const std::string& p) { return xlsx::Exporter{}.ExportCSV(p, SheetDoc()); }},
      {"nota.nuvradoc", [](const std::string& p) { return Store{}.Save(p, TextDoc("document")); }},
  };
}

constexpr rlim_t kLimit = 256;  // below every save's size, above the old file's

TEST(SaveFaults, AFailingWriteLeavesTheOldFile) {
  for (const auto& s : Saves()) {
    TempDir dir;
    std::string path = (dir / s.name);
    WriteText(path, "previous");
    Child c = RunLimited(kLimit, false, [&] { return s.run(path); });
    EXPECT_EQ(c.signal, 0) << s.name;
    EXPECT_NE(c.answer.find("file too large"), std::string::npos) << s.name << ": " << c.answer;
    EXPECT_EQ(Read(path), "previous") << s.name;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{s.name}) << s.name;
  }
}

TEST(SaveFaults, AKilledWriterLeavesTheOldFileAndTheNextSaveTidiesUp) {
  for (const auto& s : Saves()) {
    TempDir dir;
    std::string path = (dir / s.name);
    WriteText(path, "previous");
    Child c = RunLimited(kLimit, true, [&] { return s.run(path); });
    ASSERT_EQ(c.signal, SIGXFSZ) << s.name << ": " << c.answer;
    EXPECT_EQ(Read(path), "previous") << s.name;
    auto entries = dir.Entries();
    ASSERT_EQ(entries.size(), 2u) << s.name;
    std::string left = entries[0] == s.name ? entries[1] : entries[0];
    EXPECT_TRUE(left.starts_with("." + s.name + ".tmp")) << left;

    // Long untouched, it is taken for the dead writer's; a fresh one of a
    // live writer stays.
    struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / left).c_str(), old, 0), 0);
    std::string live = "." + s.name + ".tmp42";
    WriteText((dir / live), "in flight");
    ASSERT_TRUE(s.run(path)) << s.name;
    EXPECT_NE(Read(path), "previous") << s.name;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{live, s.name})) << s.name;
  }
}

}  // namespace
}  // namespace nuvra::nuvradoc::save_faults_test
