#pragma once
// Conversions to int32_t that saturate at the limits instead of overflowing.

#include <cstdint>

namespace ondalyre {

// x truncated toward zero, limited to the int32 range; NaN gives 0.
constexpr int32_t saturate_int32(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

constexpr int32_t saturate_int32(int64_t x) {
  if (x > INT32_MAX) return INT32_MAX;
  if (x < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(x);
}

}  // namespace ondalyre
