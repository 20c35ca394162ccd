#pragma once
// SoundFont banks as a source of instruments beside GUS patches.
//
// The configuration reader names SoundFont files (register_soundfont,
// unregister_soundfont) and adds rules to the most recently named one
// (add_exclude_rule, add_order_rule). At start-up init_soundfonts reads and
// indexes every named file: each playable layer of each preset becomes a
// SampleLayer with its parameters already converted (a drum zone gives one
// layer for each key of its range). No sample data is read while indexing;
// load_soundfont_instrument takes the data of the matching layers from the
// sample store, reading (and filtering) what is not there yet, when the
// engine needs a program or a drum note.
//
// Sample data is read into memory rather than mapped: a mapped file that is
// cut short while a song plays faults (SIGBUS) on the next touch of a lost
// page, and only a process-wide signal handler could catch that. Read data
// stays whole; a bank cut short only makes later reads fail with a message.
//
// Entries are kept newest first; a removed entry keeps its place in the list
// and is reused by the next new entry. All functions run on the thread that
// reads the configuration and loads instruments; nothing here is locked.

#include "instruments/instrument.h"

namespace ondalyre {

// Called for a `soundfont` line. Each number is -1 when not given. An entry of
// that name gets the given values (order; cutoff and reso as on/off flags,
// on when > 0; amp in percent); otherwise a new entry is made with defaults
// order 0, flags off, amp 100 %, then the given values. Either way the entry
// becomes the current SoundFont that `font` lines apply to.
void register_soundfont(const char* name, int order, int cutoff, int reso, int amp);

// Called for `soundfont NAME remove`: the entry of that name (if any) is
// emptied (file closed, name, index and rules dropped) but keeps its place.
void unregister_soundfont(const char* name);

// `font exclude BANK [PRESET [KEY]]` (-1 = any): adds an exclude rule to the
// current SoundFont. Returns 0, or 1 when there is no current SoundFont
// (nothing is added; the caller reports it).
int add_exclude_rule(int bank, int preset, int keynote);

// `font order ORDER BANK [PRESET [KEY]]` (-1 = any): adds an order rule to the
// current SoundFont. Returns 0, or 1 when there is no current SoundFont.
int add_order_rule(int bank, int preset, int keynote, int order);

// Start-up, after the configuration was read and the output mode chosen:
// reads and indexes every named SoundFont. A file that cannot be opened or
// read is reported and its entry removed; the others are unaffected.
void init_soundfonts();

// The instrument (type INSTRUMENT_SOUNDFONT, owned by the caller, released
// with release_instrument) for a request, or null when no SoundFont has a
// preset of that order. Tone requests: bank, preset = program, keynote -1
// (matches any). Drum requests: bank 128, preset = drum set, keynote = note.
// Entries are asked newest first.
std::unique_ptr<Instrument> load_soundfont_instrument(int order, int bank, int preset, int keynote);

// The hooks of the bank-element loader. `program` is the program of a tone
// bank or the note of a drum set; `bank` is the tone bank or drum set number.
// soundfont_before_patch is called before the element's patch file is tried
// (presets of order 0); soundfont_after_patch when the patch gave nothing
// (presets of order 1). Both return the instrument or null.
std::unique_ptr<Instrument> soundfont_before_patch(bool is_drum, int bank, int program);
std::unique_ptr<Instrument> soundfont_after_patch(bool is_drum, int bank, int program);

// Frees every entry and forgets the current SoundFont (tests, exit).
void reset_soundfonts();

}  // namespace ondalyre
