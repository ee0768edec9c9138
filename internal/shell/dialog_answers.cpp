/*
 * Gives a driven launch its dialog answers from files in a folder. ForLaunch decides whether the
 * hook exists at all; Take then lists the folder, reads the file with the smallest name, deletes
 * it and returns its text. One mutex is held through the whole of Take, so two threads sharing the
 * hook cannot take the same file.
 */
#include "internal/shell/dialog_answers.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::shell {
namespace {

const log::Logger kLog("shell");

}  // namespace

std::unique_ptr<DialogAnswers> DialogAnswers::ForLaunch(bool automation, const char* folder) {
  // The null test comes before `*folder` is read.
  if (!automation || !folder || !*folder || !fs::IsAbs(folder)) return nullptr;
  std::error_code ec;
  // With an error code, a missing path answers false instead of throwing.
  if (!std::filesystem::is_directory(folder, ec)) return nullptr;
  kLog.Printf("file dialogs are answered from {}", folder);
  return std::unique_ptr<DialogAnswers>(new DialogAnswers(folder));
}

Result<std::string> DialogAnswers::Take(std::string_view title) {
  std::lock_guard lock(mu_);
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    std::string name = entry.path().filename().string();
    // Files still being written carry a leading point.
    if (name.empty() || name.front() == '.' || !entry.is_regular_file(ec)) continue;
    names.push_back(std::move(name));
  }
  if (ec) return Fail(Errorf("dialog {}: read test answers: {}", text::Quote(title), ec.message()));
  if (names.empty()) return Fail(Errorf("dialog {}: no test answer is waiting", text::Quote(title)));
  // Names compare as text, so "10" sorts before "9"; numbered answers need leading zeros.
  std::string path = fs::Join(folder_, *std::min_element(names.begin(), names.end()));
  auto content = fs::Local().ReadFile(path);
  if (!content) return Fail(Error::Wrap(fmt::format("dialog {}: read test answer", text::Quote(title)), content.error()));
  // A file that cannot be deleted fails the call, since it would otherwise answer the next dialog
  // too.
  if (auto removed = fs::Local().Remove(path); !removed)
    return Fail(Error::Wrap(fmt::format("dialog {}: take test answer", text::Quote(title)), removed.error()));
  std::string answer(text::TrimSpace(*content));
  kLog.Printf("dialog {} answered by the test hook", text::Quote(title));
  // An empty or blank file gives the same "" as "cancel".
  if (answer == "cancel") return std::string();
  return answer;
}

}  // namespace nuvra::shell
