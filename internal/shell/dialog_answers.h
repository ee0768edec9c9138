// Test hook: file dialogs answered from a folder instead of by a person, so
// end-to-end tests can save and open through the real window. It exists only
// for a launch driven by WebKitWebDriver (--automation) whose environment
// names the folder; every other launch shows the native dialogs.
//
// The test drops one file per answer into the folder (written elsewhere or
// under a name starting with "." and then renamed): its text is the chosen
// path, or "cancel". Each dialog takes the answer whose file name sorts
// first and deletes it. Safe for concurrent callers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::shell {

// The environment variable that names the answers folder.
inline constexpr char kDialogAnswersVariable[] = "NUVRA_TEST_DIALOG_ANSWERS";

class DialogAnswers {
 public:
  // The hook for this launch, or none: only when `automation` is on and
  // `folder` is the absolute path of an existing folder.
  static std::unique_ptr<DialogAnswers> ForLaunch(bool automation, const char* folder);

  // The next answer for the dialog titled `title`: the chosen path, or ""
  // for "cancel". Fails when no answer is waiting, so a test that forgot to
  // answer sees an error instead of a dialog nobody can close.
  Result<std::string> Take(std::string_view title);

  const std::string& Folder() const { return folder_; }

 private:
  explicit DialogAnswers(std::string folder) : folder_(std::move(folder)) {}

  std::string folder_;
  std::mutex mu_;
};

}  // namespace nuvra::shell
