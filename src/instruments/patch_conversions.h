#pragma once
// Conversions of GUS patch parameters into engine units. `rate` is the output
// rate in Hz, `control_ratio` the samples per control step. Integer arithmetic
// truncates; the intermediate products are 64-bit so that no input byte can
// overflow them.

#include <cstdint>

namespace ondalyre {

int32_t envelope_rate_from_patch(uint8_t r, int32_t rate, int32_t control_ratio, bool fast_decay);
int32_t tremolo_sweep_from_patch(uint8_t s, int32_t rate, int32_t control_ratio);
int32_t tremolo_rate_from_patch(uint8_t r, int32_t rate, int32_t control_ratio);
int32_t vibrato_rate_from_patch(uint8_t r, int32_t rate);
int32_t vibrato_sweep_from_patch(uint8_t s, int32_t ctl, int32_t rate);

// The release table: row r (1..4, the value of modify_release) gives patch
// bytes for envelope stages 3, 4 and 5.
struct ReleaseRow {
  uint8_t rates[3];
  uint8_t offsets[3];
};
const ReleaseRow& release_table_row(int r);

}  // namespace ondalyre
