#pragma once
// Conversions of 32-bit mix values (full scale about +-2^28) into the output
// encodings, in place over `count` values (a stereo frame is two values).
// 16-bit results are written as 16-bit values in host order (or swapped) from
// the start of the buffer, 8-bit results as bytes from the start of the
// buffer; the caller then writes bytes_out(count) bytes from buffer.
//
// The 8-bit linear forms apply noise shaping when settings().noise_shap_type
// is non-zero, with the taps in settings().ns_tap and the past errors kept per
// side (left and right) across calls; `channels` (1 or 2) says how values map
// to sides. reset_noise_shaping() clears the past errors.

#include <array>
#include <cstdint>

namespace ondalyre {

void to_s8(int32_t* buffer, int32_t count, int channels);
void to_u8(int32_t* buffer, int32_t count, int channels);
void to_s16(int32_t* buffer, int32_t count);
void to_u16(int32_t* buffer, int32_t count);
void to_s16_swapped(int32_t* buffer, int32_t count);
void to_u16_swapped(int32_t* buffer, int32_t count);
void to_ulaw(int32_t* buffer, int32_t count);
void to_alaw(int32_t* buffer, int32_t count);

void reset_noise_shaping();

// The largest mix magnitude every encoding takes without clipping.
constexpr int32_t MIX_FULL_SCALE = (1 << 28) - 1;

// One mix value as a 16-bit value: 32767 from 2^28 up, -32768 below -2^28,
// else x >> 13.
constexpr int16_t mix_to_s16(int32_t x) {
  if (x >= (1 << 28)) return 32767;
  if (x < -(1 << 28)) return -32768;
  return static_cast<int16_t>(x >> 13);
}

// G.711 code tables indexed by (v >> 2) & 16383 for a 16-bit value v.
const std::array<uint8_t, 16384>& ulaw_table();
const std::array<uint8_t, 16384>& alaw_table();

}  // namespace ondalyre
