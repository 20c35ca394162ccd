// The AVX2 forms of the voice loops: eight interpolated values or eight
// mixed frames per step. The functions carry their own target, so the rest
// of the program (and every inline function it shares with this file) stays
// built for the baseline processor; the engine only calls them when the
// processor has AVX2.

#include "engine/voice_kernels.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

#include <immintrin.h>

#include <cstring>

#include "engine/scalar_loops.h"

#define ONDALYRE_AVX2 __attribute__((target("avx2")))

namespace ondalyre {
namespace {

// A block of eight values whose positions span at most WINDOW_REACH
// fraction units finds every pair it needs in the WINDOW_VALUES values from
// its lowest index on (its pairs start at most 15 values after that index).
constexpr int64_t WINDOW_REACH = int64_t{15} << FRACTION_BITS;
constexpr int64_t WINDOW_VALUES = 17;

// The eight (here, next) pairs of a block, each as one 32-bit lane, from
// the window w[0 .. 16], for lanes holding positions relative to w (20.12):
// the pair at an even index is a lane of the window itself, at an odd one a
// lane of the window moved by one value.
ONDALYRE_AVX2 inline __m256i window_pairs(const int16_t* w, __m256i lanes) {
  const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 1));
  const __m256i lane = _mm256_srli_epi32(lanes, FRACTION_BITS + 1);
  const __m256 a = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, lane));
  const __m256 b = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, lane));
  // The index's low bit, moved to the sign bit, picks b.
  const __m256 pick = _mm256_castsi256_ps(_mm256_slli_epi32(lanes, 31 - FRACTION_BITS));
  return _mm256_castps_si256(_mm256_blendv_ps(a, b, pick));
}

// As in the SSE2 form: (here * (4096 - f) + next * f) >> 12 per lane, one
// multiply-add of 16-bit pairs.
ONDALYRE_AVX2 inline __m256i interpolated(__m256i pairs, __m256i lanes) {
  const __m256i frac = _mm256_and_si256(lanes, _mm256_set1_epi32(FRACTION_MASK));
  const __m256i one = _mm256_set1_epi32(1 << FRACTION_BITS);
  const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(one, frac), _mm256_slli_epi32(frac, 16));
  return _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights), FRACTION_BITS);
}

// Eight or sixteen results, packed to 16 bits (they lie between two 16-bit
// values, so the saturation never acts).
ONDALYRE_AVX2 inline void store8(int16_t* out, __m256i r) {
  const __m128i v = _mm_packs_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

ONDALYRE_AVX2 inline void store16(int16_t* out, __m256i a, __m256i b) {
  const __m256i v = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}

// A block's lanes hold its positions relative to the block's lowest index
// `base` (small, so 32 bits suffice whatever the sample's length); their low
// twelve bits are the fractions. Going forwards the first position is the
// lowest, going backwards the last.
template <bool Forward>
struct Block {
  int64_t base;
  __m256i lanes;

  ONDALYRE_AVX2 Block(int64_t pos, int64_t span, __m256i lane_steps) {
    const int64_t lowest = Forward ? pos : pos + span;
    base = lowest >> FRACTION_BITS;
    const int64_t first = Forward ? (pos & FRACTION_MASK) : (lowest & FRACTION_MASK) - span;
    lanes = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(first)), lane_steps);
  }
};

template <bool Forward>
ONDALYRE_AVX2 inline __m256i windowed_block(const int16_t* d, int64_t pos, int64_t span,
                                            __m256i lane_steps) {
  const Block<Forward> b(pos, span, lane_steps);
  return interpolated(window_pairs(d + b.base, b.lanes), b.lanes);
}

ONDALYRE_AVX2 inline int32_t pair_word(const int16_t* d, int64_t p) {
  int32_t w;
  std::memcpy(&w, d + (p >> FRACTION_BITS), sizeof w);
  return w;
}

// Long steps: each pair is one 32-bit load, put in its lane.
ONDALYRE_AVX2 inline __m256i loaded_block(const int16_t* d, int64_t pos, int64_t step) {
  __m128i lo = _mm_cvtsi32_si128(pair_word(d, pos));
  lo = _mm_insert_epi32(lo, pair_word(d, pos + step), 1);
  lo = _mm_insert_epi32(lo, pair_word(d, pos + 2 * step), 2);
  lo = _mm_insert_epi32(lo, pair_word(d, pos + 3 * step), 3);
  __m128i hi = _mm_cvtsi32_si128(pair_word(d, pos + 4 * step));
  hi = _mm_insert_epi32(hi, pair_word(d, pos + 5 * step), 1);
  hi = _mm_insert_epi32(hi, pair_word(d, pos + 6 * step), 2);
  hi = _mm_insert_epi32(hi, pair_word(d, pos + 7 * step), 3);
  const __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  // The low 32 bits of the positions carry their fractions.
  const __m256i lanes =
      _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(pos)),
                       _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  return interpolated(pairs, lanes);
}

// Blocks of eight from `blocks` windows, all inside the data.
template <bool Forward>
ONDALYRE_AVX2 int64_t windowed_blocks(const int16_t* d, int64_t pos, int64_t step, int64_t blocks,
                                      int16_t* out) {
  const int64_t span = 7 * step;
  const __m256i lane_steps = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)),
                                                _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const int64_t step8 = 8 * step;
  int64_t k = 0;
  for (; k + 2 <= blocks; k += 2) {
    const __m256i a = windowed_block<Forward>(d, pos, span, lane_steps);
    const __m256i b = windowed_block<Forward>(d, pos + step8, span, lane_steps);
    store16(out + 8 * k, a, b);
    pos += 2 * step8;
  }
  if (k < blocks) {
    store8(out + 8 * k, windowed_block<Forward>(d, pos, span, lane_steps));
    pos += step8;
  }
  return pos;
}

// Blocks of eight. When the steps are short and every window of the run
// lies inside the data, each block takes its pairs from its window; else a
// block loads them one by one, unless its own window fits.
ONDALYRE_AVX2 void interpolate(const int16_t* d, int64_t length, int64_t pos, int64_t step,
                               int64_t n, int16_t* out) {
  const int64_t blocks = n / 8;
  if (blocks > 0) {
    const int64_t span = 7 * step;
    const bool short_steps = (span < 0 ? -span : span) <= WINDOW_REACH;
    const int64_t last = pos + step * (8 * blocks - 1);
    const int64_t top = (last > pos ? last : pos) >> FRACTION_BITS;
    if (short_steps && top + WINDOW_VALUES <= length) {
      pos = step >= 0 ? windowed_blocks<true>(d, pos, step, blocks, out)
                      : windowed_blocks<false>(d, pos, step, blocks, out);
    } else {
      const __m256i lane_steps = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)),
                                                    _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      for (int64_t k = 0; k < blocks; ++k) {
        const int64_t lowest = step >= 0 ? pos : pos + span;
        if (short_steps && (lowest >> FRACTION_BITS) + WINDOW_VALUES <= length) {
          store8(out + 8 * k, step >= 0 ? windowed_block<true>(d, pos, span, lane_steps)
                                        : windowed_block<false>(d, pos, span, lane_steps));
        } else {
          store8(out + 8 * k, loaded_block(d, pos, step));
        }
        pos += 8 * step;
      }
    }
  }
  interpolate_values(d, pos, step, n - 8 * blocks, out + 8 * blocks);
}

// Eight frames: each value twice in a row as 32-bit lanes (its low half is
// what counts), times the gains (left, 0) and (right, 0) in one multiply-add.
ONDALYRE_AVX2 inline void mix_stereo8(uint32_t* t, const int16_t* src, __m256i gains) {
  const __m256i x =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
  const __m256i first = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                         4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
  const __m256i second =
      _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11,  //
                       12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15);
  __m256i* p = reinterpret_cast<__m256i*>(t);
  const __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi8(x, first), gains);
  const __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi8(x, second), gains);
  _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), a));
  _mm256_storeu_si256(p + 1, _mm256_add_epi32(_mm256_loadu_si256(p + 1), b));
}

// Four frames, the same way from the four values in both halves.
ONDALYRE_AVX2 inline void mix_stereo4(uint32_t* t, const int16_t* src, __m256i gains) {
  const __m256i x = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
  const __m256i first = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                         4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
  __m256i* p = reinterpret_cast<__m256i*>(t);
  const __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi8(x, first), gains);
  _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), a));
}

ONDALYRE_AVX2 void mix_stereo(uint32_t* t, const int16_t* src, int32_t n, int16_t left,
                              int16_t right) {
  const __m256i gains = _mm256_set1_epi64x(static_cast<int64_t>(
      (uint64_t{static_cast<uint16_t>(right)} << 32) | static_cast<uint16_t>(left)));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    mix_stereo8(t + ptrdiff_t{2} * i, src + i, gains);
    mix_stereo8(t + ptrdiff_t{2} * i + 16, src + i + 8, gains);
  }
  if (i + 8 <= n) {
    mix_stereo8(t + ptrdiff_t{2} * i, src + i, gains);
    i += 8;
  }
  if (i + 4 <= n) {
    mix_stereo4(t + ptrdiff_t{2} * i, src + i, gains);
    i += 4;
  }
  mix_stereo_values(t + ptrdiff_t{2} * i, src + i, n - i, left, right);
}

// Eight values, sign-extended to 32-bit lanes, times (gain, 0).
ONDALYRE_AVX2 inline void mix_mono8(uint32_t* t, const int16_t* src, __m256i gain) {
  const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
  __m256i* p = reinterpret_cast<__m256i*>(t);
  _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), _mm256_madd_epi16(x, gain)));
}

ONDALYRE_AVX2 void mix_mono(uint32_t* t, const int16_t* src, int32_t n, int16_t gain) {
  const __m256i g = _mm256_set1_epi32(static_cast<uint16_t>(gain));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    mix_mono8(t + i, src + i, g);
    mix_mono8(t + i + 8, src + i + 8, g);
  }
  if (i + 8 <= n) {
    mix_mono8(t + i, src + i, g);
    i += 8;
  }
  if (i + 4 <= n) {
    const __m128i x =
        _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)));
    __m128i* p = reinterpret_cast<__m128i*>(t + i);
    _mm_storeu_si128(
        p, _mm_add_epi32(_mm_loadu_si128(p), _mm_madd_epi16(x, _mm256_castsi256_si128(g))));
    i += 4;
  }
  mix_mono_values(t + i, src + i, n - i, gain);
}

constexpr VoiceKernels AVX2{&interpolate, &mix_stereo, &mix_mono};

}  // namespace

const VoiceKernels* avx2_kernels() { return &AVX2; }

}  // namespace ondalyre

#else

namespace ondalyre {
const VoiceKernels* avx2_kernels() { return nullptr; }
}  // namespace ondalyre

#endif
