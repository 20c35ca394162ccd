#pragma once
// Notes and voices: how note events take voice slots and give them back.
//
// A note-on finds its instrument and samples, allocates one slot per sample
// (cutting, alternate groups, stealing when all slots are busy), starts each
// voice with its pitch, gains, envelope and modulation state and may double it
// for the chorus effect. Note-off releases (or, with the pedal down, holds)
// the voices of that key; the pedal, the per-instrument hold time, all notes
// off, all sounds off, pressure and the voice-count commands complete the set.
//
// Every function works on the engine's voice and channel records
// (engine/engine_state.h) and runs on the engine's thread. Slots are indexes
// into the 256 voice records; channels are 0..31. Out-of-range channels,
// notes and slots are ignored.
//
// The channel-wide "adjust_*" helpers are what the event dispatcher calls
// after it has stored a controller value in the channel record. While
// engine().pre_resampling_pass is set no interface call is made.

#include <cstdint>

#include "core/note_freq.h"
#include "readers/midi_event.h"

namespace ondalyre {

struct Instrument;
struct Sample;

// Event entries.
void note_on(const MidiEvent& event);
void note_off(const MidiEvent& event);
void key_pressure(const MidiEvent& event);
void channel_pressure(const MidiEvent& event);
void all_notes_off(int channel);
void all_sounds_off(int channel);
// Pedal up: every pedal-held voice of the channel is released.
void release_sustained(int channel);

// Finds the samples and voice slots for a note-on; fills out_voices (room
// for 256) and returns how many there are (0 = nothing sounds).
int find_note_instruments(const MidiEvent& event, int* out_voices);
// The instrument of a tone bank program or drum set note, loading pending
// elements on demand and falling back to bank 0. Null when none.
Instrument* get_instrument(bool is_drum, int bank, int index);
// Allocates one voice per matching sample (velocity and key range; the
// nearest root frequency when none matches) and returns the count. With
// `own_notes` a sample that has a fixed note plays at it instead of `note`.
int select_voices(Sample* samples, int count, int note, int* out_voices, const MidiEvent& event,
                  bool own_notes = false);
// A slot for a new note of the event's channel (cuts, steals when full).
int allocate_voice_for_note(const MidiEvent& event);
// A slot for a chorus copy: the first idle slot below `voices`, or a stolen
// one; -1 when none can be had.
int allocate_free_voice();
void start_note(const MidiEvent& event, int slot, int note_instance, int more_to_follow);
// Releases a voice (envelope to its release stages).
void release_voice_note(int slot);
// Sets the hold time of a pedal-held voice from its bank element's timeout.
void set_hold_time(int slot, int channel, int note);
// Cut: the mixer fades the voice out within its next mixing call.
void cut_voice(int slot);
// Cuts every sounding voice and clears all overlap counters.
void cut_all_voices();
// Every slot idle, voices_in_use 0, counters cleared; no interface calls.
void init_all_voices();
void chorus_copy(int slot, int level);
// The voice-count commands.
void add_voices(int count);
void remove_voices(int count);

// Overlapping-note counters (used with opt_overlap_voice_allow).
void clear_note_counters(int channel);
void clear_all_note_counters();
// Chorus pan counters back to 0 (start of a run).
void reset_chorus_pan_counters();

// Channel-wide updates after a controller change.
// Pitch bend, tuning, NRPN vibrato: every sounding voice's frequency.
void adjust_pitchbend(int channel);
// Modulation wheel: every sounding voice gets the channel's wheel value,
// vibrato.delay 0 and its frequency recomputed.
void adjust_modulation_wheel(int channel);
// Volume or expression: held voices' gains recomputed and applied.
void adjust_volume(int channel);
// Pan: held voices take the channel's pan, gains recomputed and applied.
void adjust_panning(int channel);
// Drum pan of one note: held voices of that note take `pan`.
void adjust_drum_panning(int channel, int note, int pan);
// Master volume: every held voice's gains.
void adjust_master_volume();
// Amplification command: every non-idle voice's gains.
void adjust_amplification();
// Releases a pedal-held voice whose hold time has passed at `position`.
void check_hold_time(int slot, int32_t position);

}  // namespace ondalyre
