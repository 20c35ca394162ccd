// The SSE2 forms of the voice loops, for every x86-64 processor: four
// interpolated values or eight mixed frames per step.

#include "engine/voice_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>

#include "engine/scalar_loops.h"

namespace ondalyre {
namespace {

// data[p >> 12] and the value after it, as the low 32 bits of a vector
// (built in registers: going through memory would stall on the reload).
inline __m128i pair_at(const int16_t* d, int64_t p) {
  int32_t w;
  std::memcpy(&w, d + (p >> FRACTION_BITS), sizeof w);
  return _mm_cvtsi32_si128(w);
}

// Each (here, next) pair is one 32-bit load, and
// here + ((f * (next - here)) >> 12) = (here * (4096 - f) + next * f) >> 12
// is one multiply-add of 16-bit pairs (here * 4096 is a multiple of 4096, so
// the shift rounds the same way). The vector lanes only carry the fraction
// bits, so their 32-bit sums may wrap.
void interpolate(const int16_t* d, int64_t /*length*/, int64_t pos, int64_t step, int64_t n,
                 int16_t* out) {
  int64_t k = 0;
  if (n >= 4) {
    const __m128i mask = _mm_set1_epi32(FRACTION_MASK);
    const __m128i one = _mm_set1_epi32(1 << FRACTION_BITS);
    const __m128i step4 = _mm_set1_epi32(static_cast<int32_t>(4 * step));
    __m128i p4 =
        _mm_set_epi32(static_cast<int32_t>(pos + 3 * step), static_cast<int32_t>(pos + 2 * step),
                      static_cast<int32_t>(pos + step), static_cast<int32_t>(pos));
    for (; k + 4 <= n; k += 4) {
      const __m128i pairs = _mm_unpacklo_epi64(
          _mm_unpacklo_epi32(pair_at(d, pos), pair_at(d, pos + step)),
          _mm_unpacklo_epi32(pair_at(d, pos + 2 * step), pair_at(d, pos + 3 * step)));
      const __m128i f = _mm_and_si128(p4, mask);
      const __m128i weights = _mm_or_si128(_mm_sub_epi32(one, f), _mm_slli_epi32(f, 16));
      const __m128i r = _mm_srai_epi32(_mm_madd_epi16(pairs, weights), FRACTION_BITS);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(r, r));
      p4 = _mm_add_epi32(p4, step4);
      pos += 4 * step;
    }
  }
  interpolate_values(d, pos, step, n - k, out + k);
}

// Eight values times a gain: the 32-bit products of the low and high four.
inline void products8(const int16_t* src, __m128i gain, __m128i& lo, __m128i& hi) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i pl = _mm_mullo_epi16(x, gain);
  const __m128i ph = _mm_mulhi_epi16(x, gain);
  lo = _mm_unpacklo_epi16(pl, ph);
  hi = _mm_unpackhi_epi16(pl, ph);
}

inline void add4(uint32_t* t, __m128i x) {
  __m128i* p = reinterpret_cast<__m128i*>(t);
  _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), x));
}

void mix_stereo(uint32_t* t, const int16_t* src, int32_t n, int16_t left, int16_t right) {
  const __m128i gl = _mm_set1_epi16(left), gr = _mm_set1_epi16(right);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i l_lo, l_hi, r_lo, r_hi;
    products8(src + i, gl, l_lo, l_hi);
    products8(src + i, gr, r_lo, r_hi);
    uint32_t* o = t + ptrdiff_t{2} * i;
    add4(o, _mm_unpacklo_epi32(l_lo, r_lo));
    add4(o + 4, _mm_unpackhi_epi32(l_lo, r_lo));
    add4(o + 8, _mm_unpacklo_epi32(l_hi, r_hi));
    add4(o + 12, _mm_unpackhi_epi32(l_hi, r_hi));
  }
  mix_stereo_values(t + ptrdiff_t{2} * i, src + i, n - i, left, right);
}

void mix_mono(uint32_t* t, const int16_t* src, int32_t n, int16_t gain) {
  const __m128i g = _mm_set1_epi16(gain);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i lo, hi;
    products8(src + i, g, lo, hi);
    add4(t + i, lo);
    add4(t + i + 4, hi);
  }
  mix_mono_values(t + i, src + i, n - i, gain);
}

constexpr VoiceKernels SSE2{&interpolate, &mix_stereo, &mix_mono};

}  // namespace

const VoiceKernels* sse2_kernels() { return &SSE2; }

}  // namespace ondalyre

#else

namespace ondalyre {
const VoiceKernels* sse2_kernels() { return nullptr; }
}  // namespace ondalyre

#endif
