// The largest picture any decoder here will allocate pixels for: a file may
// declare any size, so the header's dimensions are checked before decoding.
#pragma once

#include <cstdint>

namespace nuvra::picture {

constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = 100'000'000;

inline bool DimensionsAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

}  // namespace nuvra::picture
