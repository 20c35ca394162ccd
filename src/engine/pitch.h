#pragma once
// Pitch of a voice: frequency from note, pitch bend, tuning and portamento;
// the resampling step from it; vibrato steps (cached per phase); portamento
// controls of a channel and the glide steps of a voice.
//
// Pitch offsets are in 1/8192 semitone; a positive offset i multiplies the
// frequency by 2^(((i >> 5) & 255) / 3072) * 2^(((i >> 13) & 127) / 12), a
// negative one divides by the factor of -i.

#include <cstdint>

namespace ondalyre {

// The frequency factor of a pitch offset (see above).
double pitch_offset_factor(int32_t offset);

// Fills frequency and step of the voice in `slot`.
void recompute_frequency(int slot);
// The resampling step for the next vibrato interval (negative when
// backwards).
int32_t vibrato_step(int slot, bool backwards);

// Portamento controls of a channel from its portamento_time.
void update_portamento_controls(int channel);
// After ME_PORTAMENTO_TIME: controls recomputed and handed to gliding voices.
void portamento_time_changed(int channel);
// After ME_PORTAMENTO 0: the switch and every glide of the channel off.
void portamento_off(int channel);
// One glide step of the voice; returns the new porta_rate (0 = arrived).
int32_t portamento_step(int slot);

}  // namespace ondalyre
