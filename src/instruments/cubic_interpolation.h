#pragma once
// Four-point cubic (Lagrange) interpolation of 16-bit sample values: with
// y0..y3 the values at indices i - 1 .. i + 2 and f the 12-bit fraction of a
// position past index i,
//   v = y1 + f (y2 - y1/2 - y0/3 - y3/6) + f^2 (y0/2 - y1 + y2/2)
//         + f^3 (y1/2 - y2/2 + y3/6 - y0/6),
// truncated towards zero and clipped to -32768..32767. The four weights of
// each of the 4096 fractions come from a table made once.

#include <algorithm>
#include <array>
#include <cstdint>

namespace ondalyre {

struct CubicWeights {
  float w0, w1, w2, w3;
};

// The weights of every 12-bit fraction (thread-safe, made on first use).
const std::array<CubicWeights, 4096>& cubic_weight_table();

inline int16_t cubic_interpolate(const CubicWeights& w, int32_t y0, int32_t y1, int32_t y2,
                                 int32_t y3) {
  float v = w.w0 * static_cast<float>(y0) + w.w1 * static_cast<float>(y1) +
            w.w2 * static_cast<float>(y2) + w.w3 * static_cast<float>(y3);
  v = std::min(std::max(v, -32768.0f), 32767.0f);
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace ondalyre
