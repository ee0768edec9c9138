#include "nuvra-shared/base/pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace nuvra::pages {

const char* Release(const void* data, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  auto from = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  auto to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (to <= from) return static_cast<const char*>(data);
  (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  return reinterpret_cast<const char*>(to);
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
