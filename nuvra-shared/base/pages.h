// Handing memory back to the system without freeing it: for long buffers a
// program is done reading, whose allocator would otherwise keep their pages
// (the programs' allocator settings keep what is freed, to serve the next
// call without fresh pages).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nuvra::pages {

// The whole pages inside [data, data + size) go back to the system and read
// as zeros afterwards; returns the end of what went back (`data` when
// nothing did). Pages are taken as huge pages (2 MiB, aligned), which a
// system may give the heap: handing back part of one splits it, and what
// is touched there again comes back a small page at a time, dozens of
// times slower. The partial pages at either end stay, with the allocator's
// own records.
const char* Release(const void* data, size_t size);

// Room for at least `room` bytes in `s`, kept as it is. A long text grows
// through a new buffer whose old one gives its pages back before it is
// freed, so a text read in steps leaves no copies of its beginning behind.
void Reserve(std::string& s, size_t room);

// Appends a default element to a vector read from a long text (a
// document's blocks): once the buffer is large it doubles through a new one,
// and the old one's pages go back before it is freed.
template <class T>
T& GrowBack(std::vector<T>& v) {
  constexpr size_t kApartBytes = size_t{1} << 20;
  if (v.size() == v.capacity() && v.capacity() * sizeof(T) >= kApartBytes) {
    std::vector<T> bigger;
    bigger.reserve(v.capacity() * 2);
    for (T& e : v) bigger.push_back(std::move(e));
    v.clear();
    Release(v.data(), v.capacity() * sizeof(T));
    v.swap(bigger);
  }
  return v.emplace_back();
}

}  // namespace nuvra::pages
