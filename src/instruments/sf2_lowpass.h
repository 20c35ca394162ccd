#pragma once
// The resonant low-pass filter run on SoundFont sample data at load time when
// a layer has a cutoff frequency.

#include <cstdint>

namespace ondalyre {

// Filters `count` values in place: cutoff fc in Hz, resonance r (0 = none),
// sample rate in Hz. A cutoff above twice the sample rate gives a warning and
// leaves the data alone.
void lowpass_filter(int16_t* data, int64_t count, int32_t sample_rate, int32_t fc,
                    double resonance);

}  // namespace ondalyre
