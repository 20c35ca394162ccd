#pragma once
// Effects on the mix: per-channel reverb sends with the controlled reverb,
// the simple stereo and mono reverbs over the whole mix, and the presence
// balance (one side delayed by a few milliseconds).
//
// All delay lines and accumulators are fixed-size state of the synthesizer; the
// line lengths follow the output rate given to reset_reverb.

#include <cstdint>

namespace ondalyre {

// Values of the reverb input accumulators and the presence history.
constexpr int32_t REVERB_BUFFER_VALUES = 8192;

// A channel's reverb level (ME_REVERB_EFFECT; 0 at a controller reset).
void set_reverb_level(int channel, int level);
// Recomputes which channels share a reverb buffer (channels with equal
// levels share the lowest one's).
void update_reverb_sharing();
// True when a level changed since the last update_reverb_sharing.
bool reverb_sharing_invalid();
// Feeds n values into the reverb input with the level's weight.
void reverb_send(const int32_t* buffer, int32_t n, int level);
// Stereo reverb of the accumulated input, written over buffer (n values).
void controlled_reverb(int32_t* buffer, int32_t n);
void simple_reverb_stereo(int32_t* buffer, int32_t n);
void simple_reverb_mono(int32_t* buffer, int32_t n);
// Clears every line, index, filter state and accumulator; line lengths from
// the rate (1..65000 Hz).
void reset_reverb(int output_rate);
// The weight of reverb level 0..127.
double reverb_level_weight(int level);

// Presence balance over a block of `frames` frames at the start of `buffer`
// (the mix buffer, room for 4096 stereo frames). frames 0 clears the history.
void presence_balance(int32_t* buffer, int32_t frames);

}  // namespace ondalyre
