#pragma once
// Turns a module's pattern data into events of the working list, row by row,
// 24 ticks a quarter note (one tick is 20 ms at the start tempo of 125 beats
// per minute, 6 ticks a row).
//
// Each module channel plays on the MIDI channel of its number, with the
// special patch of its sample (ME_SET_PATCH), its volume as expression and a
// pitch-wheel range of 60 semitones: a period between two notes of the table,
// a sample's finetune, tone portamento and vibrato are pitch-wheel offsets.
// Position jumps back are taken twice at most, so every module ends.

namespace ondalyre {

struct ModModule;

// Adds the module's events with add_event, ending with ME_ALL_NOTES_OFF on
// every channel at the song's end. Samples count as present when their
// header length (as read) is above 0.
void convert_mod_patterns(const ModModule& module);

}  // namespace ondalyre
