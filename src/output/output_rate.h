#pragma once
// The rate the program renders at and its control step. Everything that
// converts times to samples (instrument loads, song conversion, the engine)
// asks these two functions, so that they agree at every rate.

#include <cstdint>

namespace ondalyre {

// The rate a fresh start gives an output mode that names none.
inline constexpr int32_t DEFAULT_OUTPUT_RATE = 22050;
inline constexpr int32_t MAX_CONTROL_RATIO = 255;

// The selected output mode's rate; when there is no mode or it has no rate,
// the -s rate; else DEFAULT_OUTPUT_RATE. Always positive.
int32_t output_rate();

// Output samples per control step: the -C ratio when one is set, else
// output_rate() / 1000; within 1..MAX_CONTROL_RATIO.
int32_t control_ratio();

}  // namespace ondalyre
