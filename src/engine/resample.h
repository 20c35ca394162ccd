#pragma once
// Resampling: up to RESAMPLE_BUFFER_SIZE 16-bit values of one voice at its
// current step, following the sample's loop mode (plain, loop, ping-pong),
// renewing the step for vibrato and portamento at their intervals, and
// ending the voice when a non-looping sample runs out.
//
// Positions and steps are 20.12 fixed point; values are linearly
// interpolated. Every position is checked against the sample's data, so a
// broken sample record (loop points beyond the data, no data, zero rates, a
// loop shorter than one step) gives silence or ends the voice; it never reads
// outside the data.

#include <cstdint>

namespace ondalyre {

constexpr int32_t RESAMPLE_BUFFER_SIZE = 4096;

// Produces up to *count values (at most RESAMPLE_BUFFER_SIZE) for the voice
// in `slot`, sets *count to the number produced and returns them. The
// pointer stays valid until the next call. May make the voice idle.
const int16_t* resample_for_voice(int slot, int32_t* count);

}  // namespace ondalyre
