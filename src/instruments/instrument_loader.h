#pragma once
// Loading instruments: GUS patch files (with the instrument cache that lets
// bank slots share a loaded patch across programs and songs), bank elements
// (SoundFont first, then the patch), the pending elements a song marked, the
// default instrument, and unloading after a song.
//
// Every function reports through message(); none throws. Patch instruments
// returned here belong to the cache: callers never release them.

#include "instruments/instrument.h"

namespace ondalyre {

// Loads one patch file, or finds it in the cache when the name and all six
// load parameters match. pan/amp/note -1 mean "from the patch"; strip_* are
// -1 automatic, 0 keep, 1 strip. label (or null) prefixes the loading
// message. Null on any failure, after its message.
Instrument* load_patch_file(const char* name, int pan, int amp, int note, int strip_loop,
                            int strip_envelope, int strip_tail, const char* label);

// The instrument of one element: SoundFont presets of order 0, the element's
// patch, then SoundFont presets of order 1. Null when nothing answers.
Instrument* load_bank_element(bool is_drum, int bank, int program);

// Loads every pending element of one bank; the result counts failures. A
// stop-type command polled before a load is stored in *interrupt (when not
// null) and ends the walk at once.
int load_pending_in_bank(bool is_drum, int bank, int* interrupt);
// load_pending_in_bank for every existing bank, 127 down to 0, tone bank
// before drum set at each number. Stops at the first interruption.
int load_missing_instruments(int* interrupt);
// Every pending marker becomes none.
void clear_pending_instruments();
// Frees what songs loaded: SoundFont instruments of bank slots, every slot's
// instrument pointer, and the cache (except the fallback instrument's node).
void unload_instruments();
// Empties every slot of `tables`, freeing the SoundFont instruments they own
// (patches belong to the instrument cache).
struct InstrumentTables;
void release_bank_instruments(InstrumentTables& tables);
// Loads the default patch (all strip settings 0) as the fallback instrument
// and sets every default_program entry to -1. 0, or -1 when it cannot load.
int install_default_instrument(const char* name);

// The poll made before each patch load: returns a control code (0 = none).
// The engine installs its command poll; by default the selected interface's
// read_command is asked.
using InstrumentLoadPoll = int (*)();
void set_instrument_load_poll(InstrumentLoadPoll poll);

// Frees every node of the cache, the fallback instrument's included (the
// fallback pointer becomes none). For tests and a full reset.
void free_instrument_cache();
// Number of nodes in the cache (for tests and statistics).
int instrument_cache_size();

}  // namespace ondalyre
