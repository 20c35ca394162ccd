/*
 * Turns 32-bit mix values into 8-bit linear, 16-bit or companded output inside the caller's own
 * buffer, through one loop for each of these three kinds. A loop runs from front to back and its
 * results are narrower than their sources, so no write reaches a value still to be read. Only the
 * noise-shaped 8-bit path carries state from call to call, the past errors; the companding tables
 * are built on first use and then only read.
 */
#include "output/sample_convert.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/saturate.h"
#include "core/settings.h"
#include "core/synth.h"

namespace ondalyre {

namespace {

struct NoiseShapingErrors {
  // side[0] serves the left channel or mono, side[1] the right; entry 0 is the newest error.
  std::array<int32_t, 4> side[2]{};
};

NoiseShapingErrors& shaping_errors() { return synth_state<NoiseShapingErrors>(); }

// One 8-bit step is 2^21 mix units, so 2^28 gives 128 and is clipped to 127.
int32_t quantize8(int32_t x) { return std::clamp(x >> 21, -128, 127); }

// 8-bit output with optional noise shaping; flip = 0x80 for unsigned bytes.
void to_8bit(int32_t* buffer, int32_t count, int channels, uint8_t flip) {
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  const Settings& s = settings();
  if (s.noise_shap_type == 0) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t q = quantize8(buffer[i]);
      out[i] = static_cast<unsigned char>(static_cast<uint8_t>(q) ^ flip);
    }
    return;
  }
  const std::array<int, 4> tap = s.ns_tap;
  NoiseShapingErrors& errors = shaping_errors();
  for (int32_t i = 0; i < count; ++i) {
    // Sides follow the parity of the index within this call, so a stereo block must start with a
    // left value.
    std::array<int32_t, 4>& e = errors.side[channels == 2 ? (i & 1) : 0];
    int64_t shaped = int64_t{buffer[i]} + int64_t{tap[0]} * e[0] + int64_t{tap[1]} * e[1] +
                     int64_t{tap[2]} * e[2] + int64_t{tap[3]} * e[3];
    int32_t x = saturate_int32(shaped);
    int32_t q = quantize8(x);
    e[3] = e[2];
    e[2] = e[1];
    e[1] = e[0];
    // The error is taken from the shaped value, so earlier feedback is part of it: x = 3000000
    // gives q = 1 and leaves 902848. The older errors must have moved up first, or the previous
    // one would be lost.
    e[0] = saturate_int32(int64_t{x} - int64_t{q} * (1 << 21));
    out[i] = static_cast<unsigned char>(static_cast<uint8_t>(q) ^ flip);
  }
}

template <bool Swap>
void to_16bit(int32_t* buffer, int32_t count, uint16_t flip) {
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  int32_t i = 0;
#if defined(__SSE2__)
  // Eight values at a time: x >> 13 packed with signed saturation is
  // mix_to_s16 (from 2^28 up the shift gives 32768 or more, below -2^28
  // less than -32768). Each step reads its values before writing, and its
  // results end before the values of the next step begin.
  const __m128i f = _mm_set1_epi16(static_cast<int16_t>(flip));
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i + 4));
    __m128i v = _mm_packs_epi32(_mm_srai_epi32(a, 13), _mm_srai_epi32(b, 13));
    // The flip has to come before the swap, since 0x8000 is the sign bit only in host order.
    v = _mm_xor_si128(v, f);
    if constexpr (Swap) v = _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * static_cast<size_t>(i)), v);
  }
#endif
  // Takes the last values that fill no group of eight, or the whole block without SSE2.
  for (; i < count; ++i) {
    uint16_t v = static_cast<uint16_t>(mix_to_s16(buffer[i])) ^ flip;
    if constexpr (Swap) v = static_cast<uint16_t>((v >> 8) | (v << 8));
    std::memcpy(out + 2 * static_cast<size_t>(i), &v, 2);
  }
}

void to_companded(int32_t* buffer, int32_t count, const std::array<uint8_t, 16384>& table) {
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = mix_to_s16(buffer[i]);
    out[i] = table[static_cast<uint32_t>(v >> 2) & 16383u];
  }
}

// Index of the first segment end at or above value; 8 when above all.
int segment_of(int value, const int (&ends)[8]) {
  for (int i = 0; i < 8; ++i)
    if (value <= ends[i]) return i;
  return 8;
}

// The bias of 33 puts the smallest magnitudes inside segment 0, and the final XOR inverts the code
// and sets the sign. For 1000: 250 + 33 = 283, segment 3, step 1, so 0x31 ^ 0xFF = 0xCE. A clipped
// magnitude becomes 8192, past the last end, and takes the outermost code.
uint8_t encode_ulaw(int v16) {
  static constexpr int kEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
  int magnitude = v16 >> 2;  // 14 bits
  int mask = 0xFF;
  if (magnitude < 0) {
    magnitude = -magnitude;
    mask = 0x7F;
  }
  magnitude = std::min(magnitude, 8159) + 33;  // clip, bias
  int seg = segment_of(magnitude, kEnds);
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((seg << 4) | ((magnitude >> (seg + 1)) & 0xF)) ^ mask);
}

// Negative values are encoded from the magnitude (-v) >> 3.
uint8_t encode_alaw(int v16) {
  static constexpr int kEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int mask;
  int magnitude;
  if (v16 >= 0) {
    mask = 0xD5;
    magnitude = v16 >> 3;
  } else {
    mask = 0x55;
    magnitude = (-v16) >> 3;
  }
  int seg = segment_of(magnitude, kEnds);
  // Only -32768 gets here: its magnitude 4096 lies above the last end, while 32767 gives 4095 and
  // still fits segment 7.
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int code = seg << 4;
  // Segments 0 and 1 share one step size, hence the same shift. For 1000: magnitude 125, segment
  // 2, code 0x2F, and 0x2F ^ 0xD5 = 0xFA.
  code |= (seg < 2 ? (magnitude >> 1) : (magnitude >> seg)) & 0xF;
  return static_cast<uint8_t>(code ^ mask);
}

template <uint8_t (*Encode)(int)>
std::array<uint8_t, 16384> make_table() {
  std::array<uint8_t, 16384> t{};
  // The upper half of the index stands for negative values, matching the masked v >> 2 in
  // to_companded(): v = -4 gives index 16383, which is encoded here as -4.
  for (int k = 0; k < 16384; ++k)
    t[static_cast<size_t>(k)] = Encode((k < 8192 ? k : k - 16384) * 4);
  return t;
}

}  // namespace

const std::array<uint8_t, 16384>& ulaw_table() {
  static const std::array<uint8_t, 16384> table = make_table<encode_ulaw>();
  return table;
}

const std::array<uint8_t, 16384>& alaw_table() {
  static const std::array<uint8_t, 16384> table = make_table<encode_alaw>();
  return table;
}

void reset_noise_shaping() { shaping_errors() = NoiseShapingErrors{}; }

void to_s8(int32_t* buffer, int32_t count, int channels) { to_8bit(buffer, count, channels, 0); }
void to_u8(int32_t* buffer, int32_t count, int channels) { to_8bit(buffer, count, channels, 0x80); }
void to_s16(int32_t* buffer, int32_t count) { to_16bit<false>(buffer, count, 0); }
void to_u16(int32_t* buffer, int32_t count) { to_16bit<false>(buffer, count, 0x8000); }
void to_s16_swapped(int32_t* buffer, int32_t count) { to_16bit<true>(buffer, count, 0); }
void to_u16_swapped(int32_t* buffer, int32_t count) { to_16bit<true>(buffer, count, 0x8000); }
void to_ulaw(int32_t* buffer, int32_t count) { to_companded(buffer, count, ulaw_table()); }
void to_alaw(int32_t* buffer, int32_t count) { to_companded(buffer, count, alaw_table()); }

}  // namespace ondalyre
