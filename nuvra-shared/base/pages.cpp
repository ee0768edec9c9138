#include "nuvra-shared/base/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace nuvra::pages {

void Release(const void* data, size_t size) {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  auto to = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void Reserve(std::string& s, size_t room) {
  if (room <= s.capacity()) return;
  std::string bigger;
  bigger.reserve(room);
  bigger.append(s);
  Release(s.data(), s.size());
  s.swap(bigger);
}

}  // namespace nuvra::pages
