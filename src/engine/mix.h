#pragma once
// Mixing: adds voices into the 32-bit mix buffer (one value per frame for
// mono output, left/right pairs for stereo) with their integer gains,
// updating envelope and tremolo every control_ratio samples and fading cut
// voices out within 20 samples.

#include <cstdint>

namespace ondalyre {

// Adds `count` frames of the voice in `slot` into `target`.
void mix_one_voice(int32_t* target, int slot, int32_t count);

// The voice part of rendering one block of `count` frames into `buffer`
// (the mix buffer at the write position, already cleared): reverb sharing,
// per-channel reverb buffers, every sounding voice mixed, pedal hold times
// checked, voices_in_use lowered past idle slots, reverbs applied. Reads
// song_position as the block's start; the caller advances it afterwards.
void render_voices(int32_t* buffer, int32_t count);

}  // namespace ondalyre
