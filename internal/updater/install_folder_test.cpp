/*
 * Lays out a program behind a relative symlink in a temporary folder and asks for its install
 * folder before and after the marker file appears.
 */
#include "internal/updater/install_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "internal/updater/test_support.h"

namespace nuvra::updater {
namespace {

using namespace testing;

TEST(UpdaterInstallFolder, OnlyAMarkedFolderIsAnInstall) {
  TempDir dir;
  WriteFile(dir / "lib/nuvra/nuvra", "program");
  std::filesystem::create_directories(dir / "bin");
  ASSERT_EQ(::symlink("../lib/nuvra/nuvra", (dir / "bin/nuvra").c_str()), 0);
  EXPECT_EQ(InstallFolderOf(dir / "bin/nuvra"), "") << "a build tree";
  WriteFile(dir / "lib/nuvra/nuvra-install-folder", "");
  // The function returns a realpath result, so the expected folder is made canonical too; the
  // temporary folder may itself lie behind a link.
  std::string real = std::filesystem::canonical(dir / "lib/nuvra").string();
  EXPECT_EQ(InstallFolderOf(dir / "bin/nuvra"), real);
  EXPECT_EQ(InstallFolderOf(dir / "missing"), "");
  EXPECT_EQ(RunningInstallFolder(), "") << "the test binary runs from the build tree";
}

}  // namespace
}  // namespace nuvra::updater
