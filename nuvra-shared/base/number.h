// Conversions of numbers read from outside input: documents, packages and
// server replies may carry any value, and an out-of-range cast is undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace nuvra::number {

// Toward zero, saturating at the int64 range; NaN gives 0.
inline int64_t SaturatingInt64(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9223372036854774784.0;  // the largest double below 2^63
  if (v >= kLimit) return std::numeric_limits<int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// v × factor for a positive factor, kept within [-limit, limit].
inline int64_t ScaledWithin(int64_t v, int64_t factor, int64_t limit) {
  if (v > limit / factor) return limit;
  if (v < -(limit / factor)) return -limit;
  return v * factor;
}

}  // namespace nuvra::number
