#pragma once
// A synthesizer's instrument tables: the 128 tone banks and 128 drum sets,
// the fallback instrument, `progbase`, the ten instrument maps and the
// alternate-assignment lists of drum sets.
//
// Bank 0 of each kind always exists; other banks are created zeroed on first
// mention. All of this lives in the InstrumentTables of the current
// synthesizer; reset_instrument_tables() goes back to the start-up state.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "instruments/instrument.h"

namespace ondalyre {

// Instrument map numbers, as named in the configuration's `map` command.
enum : int {
  SC_55_TONE_MAP = 0,
  SC_55_DRUM_MAP = 1,
  SC_88_TONE_MAP = 2,
  SC_88_DRUM_MAP = 3,
  SC_88PRO_TONE_MAP = 4,
  SC_88PRO_DRUM_MAP = 5,
  XG_NORMAL_MAP = 6,
  XG_SFX64_MAP = 7,
  XG_SFX126_MAP = 8,
  XG_DRUM_MAP = 9,
  INSTRUMENT_MAP_COUNT = 10,
};

// One (bank, program) pair of a map; an entry never set holds 0, 0.
struct MapEntry {
  uint8_t bank = 0;
  uint8_t program = 0;
};
using ProgramMapTable = std::array<MapEntry, 128>;

struct InstrumentTables {
  std::unique_ptr<ToneBank> tone_banks[128];
  std::unique_ptr<ToneBank> drum_sets[128];
  // Played on channels whose default_program is -1; owned by the cache.
  Instrument* fallback_instrument = nullptr;
  // Offset subtracted from program numbers in the configuration and added
  // back in messages.
  int progbase = 0;
  // maps[m][bank]: null until the map gets an entry for that bank.
  std::unique_ptr<ProgramMapTable> maps[INSTRUMENT_MAP_COUNT][128];
};

InstrumentTables& instrument_tables();

// Frees every bank, map, the cache and the fallback instrument, and leaves
// empty banks 0. For tests and for a fresh start.
void reset_instrument_tables();

// The tone bank or drum set n, or null when it does not exist (n outside
// 0..127 gives null too).
ToneBank* find_bank(bool is_drum, int n);
// Creates the bank if absent and returns it (n must be 0..127).
ToneBank& alloc_instrument_bank(bool is_drum, int n);

// The map number of a configuration map name, or -1.
int map_number_from_name(const std::string& name);
// Maps 1, 3, 5, 8 and 9 map drum sets.
bool is_drum_map(int map);

// Map lookup. map -1: 0, nothing changed. When the map has a table for *bank:
// (*bank, *program) become its entry, result 1. Otherwise bank 0: result 0;
// another bank: the bank-0 table's entry when there is one, result 2.
int map_program(int map, int* bank, int* program);
void set_program_map(int map, int from_bank, int from_program, int to_bank, int to_program);

// Applies the range words of an `altassign` line to a list: "clear" first
// empties the list; the remaining words ("a", "a-b", "-b", "a-") make one new
// note set put at the front.
void add_alternate_assign(std::unique_ptr<AlternateAssign>& list,
                          std::span<const std::string> words);
// The first set in the list containing the note, or null.
const AlternateAssign* find_alternate_assign(const AlternateAssign* list, int note);

// Note name of a MIDI note ("C", "C#", ... by note modulo 12).
const char* note_name(int note);

}  // namespace ondalyre
