#pragma once
// The last steps of reading a song: beat marks, channel mapping and the
// conversion of the tick-timed working list into the sample-timed array.
// Used by read_song; tests call them on a list they built.

#include <cstdint>
#include <vector>

#include "readers/midi_event.h"

namespace ondalyre {

// The 16.16 samples-per-tick step for a tempo (us per quarter note),
// divisions and output rate: integer part and 16-bit fraction.
struct TickStep {
  int64_t samples;   // integer part
  int64_t fraction;  // 0..65535
};
TickStep samples_per_tick(int32_t tempo, int32_t divisions, int32_t rate);

// Adds ME_NOTE_STEP at every multiple of `divisions` below the last event.
void add_beat_marks(int32_t divisions);

// Maps channels above 15 to free channels and those above 31 into 0..31;
// sets the current song's max channel. Changes the working list in place.
void map_channels();

// Converts the working list (which it gives back); empty on failure.
std::vector<MidiEvent> convert_event_list(int32_t divisions, int32_t rate, int32_t* total_samples);

}  // namespace ondalyre
