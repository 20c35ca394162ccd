// GUS patch parameter conversions.

#include "instruments/patch_conversions.h"

#include <cstdint>
#include <limits>

#include "core/saturate.h"

namespace ondalyre {

namespace {

// Scales patch bytes by the output rate, working in 64 bits or double and saturating the result to
// 32 bits. A divisor that would be zero gives 0 before any division. The release rows hold raw
// patch bytes, so their rates still need envelope_rate_from_patch.
const ReleaseRow kReleaseTable[4] = {
    {{0x96, 0xC8, 0xC8}, {0xAA, 0x55, 0x00}},
    {{0xC8, 0xC8, 0xC8}, {0x32, 0x19, 0x00}},
    {{0xE6, 0xE6, 0xE6}, {0xC8, 0x64, 0x08}},
    {{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
};

}  // namespace

int32_t envelope_rate_from_patch(uint8_t r, int32_t rate, int32_t control_ratio, bool fast_decay) {
  if (rate <= 0) return 0;
  // The top two bits choose a left shift of 9, 6, 3 or 0 for the low six: 0x96 holds 2 and 22,
  // giving 22 << 3 = 176.
  int64_t v = static_cast<int64_t>(r & 63) << ((3 - (r >> 6)) * 3);
  v = v * 44100 / rate;
  // Fast decay shifts one bit further, doubling the rate.
  v = (v * control_ratio) << (fast_decay ? 10 : 9);
  return saturate_int32(v);
}

int32_t tremolo_sweep_from_patch(uint8_t s, int32_t rate, int32_t control_ratio) {
  if (s == 0 || rate <= 0) return 0;
  return saturate_int32((static_cast<int64_t>(control_ratio) * 38 << 16) /
                        (static_cast<int64_t>(rate) * s));
}

int32_t tremolo_rate_from_patch(uint8_t r, int32_t rate, int32_t control_ratio) {
  if (rate <= 0) return 0;
  return saturate_int32((static_cast<int64_t>(control_ratio) * 1024 * r * 32) /
                        (static_cast<int64_t>(rate) * 38));
}

int32_t vibrato_rate_from_patch(uint8_t r, int32_t rate) {
  if (r == 0) return 0;
  return saturate_int32((static_cast<int64_t>(rate) * 38) / (static_cast<int64_t>(r) * 64));
}

int32_t vibrato_sweep_from_patch(uint8_t s, int32_t ctl, int32_t rate) {
  if (s == 0 || rate <= 0) return 0;
  return saturate_int32(ctl * 38.0 * 65536.0 / (static_cast<double>(rate) * s));
}

const ReleaseRow& release_table_row(int r) {
  // Clamping keeps the index within the four rows: 0 reads the first, 9 the last.
  if (r < 1) r = 1;
  if (r > 4) r = 4;
  return kReleaseTable[r - 1];
}

}  // namespace ondalyre
