/*
 * Resolves a program path through its links and returns the real folder only when the marker lies
 * there as a regular file; a failed lookup gives an empty string.
 */
#include "internal/updater/install_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "nuvra-shared/base/fs.h"

namespace nuvra::updater {

std::string InstallFolderOf(const std::string& executable) {
  char real[PATH_MAX];
  if (!::realpath(executable.c_str(), real)) return "";
  std::string folder = fs::Dir(real);
  struct stat st;
  std::string marker = fs::Join(folder, kInstallMarker);
  // lstat does not follow links, so a symlink carrying the marker's name does not count.
  if (::lstat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return folder;
}

std::string RunningInstallFolder() { return InstallFolderOf("/proc/self/exe"); }

}  // namespace nuvra::updater
