/*
 * Checks the dialog hook against real files in a temporary folder. The fixture makes an "answers"
 * folder for each test; one test goes through the launches that must get no hook, the other writes
 * answers and takes them until none is left.
 */
#include "internal/shell/dialog_answers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::shell {
namespace {

namespace stdfs = std::filesystem;

// SetUp creates the folder first because ForLaunch gives no hook for one that does not exist.
class DialogAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    stdfs::create_directories(root_ / "answers");
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "answers" / name) << text;
  }
  std::string Folder() const { return (root_ / "answers").string(); }

  nuvra::testing::TempDir temp_;
  stdfs::path root_;
};

TEST_F(DialogAnswersTest, OnlyADrivenLaunchNamingAFolderGetsTheHook) {
  std::ofstream(root_ / "plain-file") << "x";
  std::string file = (root_ / "plain-file").string();
  std::string missing = (root_ / "missing").string();
  struct Case {
    bool automation;
    const char* folder;
    bool hooked;
  };
  const Case cases[] = {
      {false, Folder().c_str(), false},  // a user's launch never, whatever its environment says
      {true, nullptr, false},
      {true, "", false},
      {true, "answers", false},  // relative: would depend on where it was started
      {true, missing.c_str(), false},
      {true, file.c_str(), false},
  };
  // Each row breaks one condition of ForLaunch, so a null result is expected.
  for (const auto& c : cases)
    EXPECT_EQ(DialogAnswers::ForLaunch(c.automation, c.folder) != nullptr, c.hooked)
        << c.automation << " " << (c.folder ? c.folder : "(unset)");
  // The accepted case: a driven launch with an absolute, existing folder, whose path is kept
  // unchanged.
  std::string folder = Folder();
  auto hook = DialogAnswers::ForLaunch(true, folder.c_str());
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->Folder(), folder);
}

TEST_F(DialogAnswersTest, AnswersAreTakenInNameOrderOnce) {
  // Written out of order, so the order taken can only come from the names.
  Write("0002", "cancel\n");
  Write("0001", "  /tmp/informe final.nuvradoc\n");
  Write("0003", "/tmp/otro.docx");
  Write(".0000-writing", "/tmp/not-yet");  // still being written
  std::string folder = Folder();
  auto hook = DialogAnswers::ForLaunch(true, folder.c_str());
  ASSERT_NE(hook, nullptr);

  // Only the outer blanks and the newline are trimmed; the space inside the file name stays.
  EXPECT_EQ(hook->Take("Guardar documento Nuvra"), "/tmp/informe final.nuvradoc");
  EXPECT_EQ(hook->Take("Abrir documento"), "");  // cancelled
  EXPECT_EQ(hook->Take("Abrir documento"), "/tmp/otro.docx");
  // Three answers have been taken and the dotted file does not count, so the fourth call fails
  // instead of waiting.
  auto none = hook->Take("Exportar PDF");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "dialog \"Exportar PDF\": no test answer is waiting");

  // Taken answers are gone; the unfinished one is left alone.
  std::vector<std::string> left;
  // The iterator also lists names with a leading point, so the unfinished file shows up here.
  for (const auto& e : stdfs::directory_iterator(root_ / "answers")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".0000-writing"});
}

}  // namespace
}  // namespace nuvra::shell
