// Conversions of numbers read from outside input: documents, packages and
// server replies may carry any value, and an out-of-range cast is undefined.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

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

// The whole text read as a decimal number ("2.5", "-1e3", ".5") whatever the
// process locale says, as std::from_chars reads it: no leading "+", and
// "inf" and "nan" too. Nothing when it is not one or lies outside the
// range of a double.
inline std::optional<double> ParseDouble(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

}  // namespace nuvra::number
