#pragma once
// Per-voice gains, the six-stage amplitude envelope and tremolo.
//
// recompute_gains turns velocity, channel volume and expression, the sample's
// volume and the master gain into linear gains split by the pan; apply_gains
// folds the envelope and tremolo in and produces the integer mix gains
// (0..8191) the mixer multiplies by. The mixer runs refresh_voice_gains once
// every control_ratio output samples for voices whose envelope or tremolo
// moves. Functions that can free a voice return true when they did.

#include <cstdint>

namespace ondalyre {

// Fills amp_left, amp_right and pan_mode of the voice in `slot`.
void recompute_gains(int slot);
// Envelope and tremolo into mix_left / mix_right; true when a released voice
// fell silent (gains 15 or less) and was freed.
bool apply_gains(int slot);
// Enters the next envelope stage; true when the envelope is over and the
// voice was freed.
bool next_envelope_stage(int slot);
// One control step of the envelope; true when the voice was freed.
bool advance_envelope(int slot);
// One control step of the tremolo oscillator (sets tremolo.gain).
void advance_tremolo(int slot);
// One control step of voice `v` in `slot`: envelope, tremolo, gains. True
// when the voice was freed.
struct VoiceState;
bool refresh_voice_gains(VoiceState& v, int slot);

// Envelope gain of a level index 0..127: 2^(6 (i - 127) / 127).
double envelope_gain(int index);
// One period of a sine in 1024 steps (x is taken modulo 1024).
double lfo_sine(int32_t x);

}  // namespace ondalyre
