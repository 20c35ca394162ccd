#pragma once
// The voice loops one value at a time: the reference arithmetic of every
// kernel set (voice_kernels.h), and the tails the vector forms leave over.

#include <cstdint>

#include "engine/engine_state.h"

namespace ondalyre {

// n values at pos, pos + step, ...; returns the position after the last.
inline int64_t interpolate_values(const int16_t* d, int64_t pos, int64_t step, int64_t n,
                                  int16_t* out) {
  for (int64_t k = 0; k < n; ++k) {
    const int64_t i = pos >> FRACTION_BITS;
    const int32_t here = d[i];
    const int32_t frac = static_cast<int32_t>(pos & FRACTION_MASK);
    out[k] = static_cast<int16_t>(here + ((frac * (d[i + 1] - here)) >> FRACTION_BITS));
    pos += step;
  }
  return pos;
}

// Gains are 0..8191 and values 16-bit: a 16 x 16 -> 32 bit product, added
// with wrapping.
inline uint32_t mix_product(int16_t gain, int16_t value) {
  return static_cast<uint32_t>(int32_t{gain} * int32_t{value});
}

inline void mix_stereo_values(uint32_t* t, const int16_t* src, int32_t n, int16_t left,
                              int16_t right) {
  for (int32_t i = 0; i < n; ++i) {
    t[ptrdiff_t{2} * i] += mix_product(left, src[i]);
    t[ptrdiff_t{2} * i + 1] += mix_product(right, src[i]);
  }
}

inline void mix_mono_values(uint32_t* t, const int16_t* src, int32_t n, int16_t gain) {
  for (int32_t i = 0; i < n; ++i) t[i] += mix_product(gain, src[i]);
}

}  // namespace ondalyre
