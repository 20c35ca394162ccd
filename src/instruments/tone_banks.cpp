// A synthesizer's tone banks, drum sets, instrument maps and alternate
// assignments.

#include "instruments/tone_banks.h"

#include <cstdlib>
#include <cstring>

#include "core/synth.h"
#include "instruments/instrument_cache.h"
#include "instruments/instrument_loader.h"

namespace ondalyre {

namespace {

// A synthesizer's tables start with tone bank 0 and drum set 0.
struct StartingTables {
  InstrumentTables tables;
  StartingTables() {
    // The cache owns the patches the slots point at: made first, it goes
    // after the tables, which look at their instruments as they go.
    cache_node_count();
    tables.tone_banks[0] = std::make_unique<ToneBank>();
    tables.drum_sets[0] = std::make_unique<ToneBank>();
  }
  StartingTables(const StartingTables&) = delete;
  StartingTables& operator=(const StartingTables&) = delete;
  // The synthesizer goes: the SoundFont instruments its slots own go too.
  ~StartingTables() { release_bank_instruments(tables); }
};

// Leading-integer rule: blanks, sign, digits; the rest ignored; saturating.
long leading_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  long value = 0;
  while (*text >= '0' && *text <= '9') {
    // Growth stops once the value reaches 100000000, so it has at most nine digits and fits a
    // 32-bit long. Further digits are still passed over: "1234567890123" gives 123456789.
    if (value < 100000000) value = value * 10 + (*text - '0');
    ++text;
  }
  return negative ? -value : value;
}

int clip_note(long n) { return n < 0 ? 0 : (n > 127 ? 127 : static_cast<int>(n)); }

}  // namespace

InstrumentTables& instrument_tables() { return synth_state<StartingTables>().tables; }

// The order matters: instruments are released while the slots that own them still exist, and only
// then are the banks dropped. Bank 0 and drum set 0 are made again because they are there from the
// start.
void reset_instrument_tables() {
  InstrumentTables& tables = instrument_tables();
  // SoundFont instruments are owned through the slots; the cache owns patches.
  unload_instruments();
  free_instrument_cache();
  for (int i = 0; i < 128; ++i) {
    tables.tone_banks[i].reset();
    tables.drum_sets[i].reset();
    for (auto& map : tables.maps) map[i].reset();
  }
  tables.tone_banks[0] = std::make_unique<ToneBank>();
  tables.drum_sets[0] = std::make_unique<ToneBank>();
  tables.fallback_instrument = nullptr;
  tables.progbase = 0;
}

ToneBank* find_bank(bool is_drum, int n) {
  // Unlike alloc_instrument_bank, this does not wrap the number: 128 gives null here, while there
  // it means bank 0.
  if (n < 0 || n > 127) return nullptr;
  InstrumentTables& tables = instrument_tables();
  return (is_drum ? tables.drum_sets[n] : tables.tone_banks[n]).get();
}

ToneBank& alloc_instrument_bank(bool is_drum, int n) {
  InstrumentTables& tables = instrument_tables();
  auto& slot = is_drum ? tables.drum_sets[n & 127] : tables.tone_banks[n & 127];
  if (!slot) slot = std::make_unique<ToneBank>();
  return *slot;
}

// The position in kNames is the map number, so the names must stay in the order of the map
// constants. The comparison is exact, including case.
int map_number_from_name(const std::string& name) {
  static const char* const kNames[INSTRUMENT_MAP_COUNT] = {
      "sc55",        "sc55drum", "sc88",    "sc88drum", "sc88pro",
      "sc88prodrum", "xg",       "xgsfx64", "xgsfx126", "xgdrum"};
  for (int i = 0; i < INSTRUMENT_MAP_COUNT; ++i) {
    if (name == kNames[i]) return i;
  }
  return -1;
}

bool is_drum_map(int map) {
  return map == SC_55_DRUM_MAP || map == SC_88_DRUM_MAP || map == SC_88PRO_DRUM_MAP ||
         map == XG_SFX126_MAP || map == XG_DRUM_MAP;
}

// Returns 1 when the bank has its own table in this map, 2 when a bank other than 0 has none, and
// 0 when the map number is bad or bank 0 has no table. With 2, bank 0's table is used if there is
// one; otherwise bank and program stay as they were.
int map_program(int map, int* bank, int* program) {
  if (map < 0 || map >= INSTRUMENT_MAP_COUNT) return 0;
  InstrumentTables& tables = instrument_tables();
  int b = *bank & 127;
  int p = *program & 127;
  if (const ProgramMapTable* table = tables.maps[map][b].get()) {
    *bank = (*table)[p].bank;
    *program = (*table)[p].program;
    return 1;
  }
  if (b == 0) return 0;
  if (const ProgramMapTable* table = tables.maps[map][0].get()) {
    *bank = (*table)[p].bank;
    *program = (*table)[p].program;
  }
  return 2;
}

void set_program_map(int map, int from_bank, int from_program, int to_bank, int to_program) {
  if (map < 0 || map >= INSTRUMENT_MAP_COUNT) return;
  auto& table = instrument_tables().maps[map][from_bank & 127];
  // A table is made at the first mapping from its bank, which also changes map_program's result
  // for that bank from 2 to 1.
  if (!table) table = std::make_unique<ProgramMapTable>();
  (*table)[from_program & 127] =
      MapEntry{static_cast<uint8_t>(to_bank & 127), static_cast<uint8_t>(to_program & 127)};
}

// Each call puts one group of notes at the front of the list. A leading "clear" drops the earlier
// groups first, and any words after it form the new group.
void add_alternate_assign(std::unique_ptr<AlternateAssign>& list,
                          std::span<const std::string> words) {
  if (!words.empty() && words[0] == "clear") {
    // Free iteratively so that a long list cannot exhaust the stack.
    while (list) list = std::move(list->next);
    words = words.subspan(1);
    if (words.empty()) return;
  }
  auto set = std::make_unique<AlternateAssign>();
  for (const std::string& word : words) {
    const char* text = word.c_str();
    const char* dash = std::strchr(text, '-');
    long low, high;
    // "42" is one note, "35-37" a range, "-40" means 0 to 40 and "80-" means 80 to 127. Reversed
    // ends such as "40-35" are swapped below.
    if (dash == nullptr) {
      low = high = leading_number(text);
    } else if (dash == text) {
      low = 0;
      high = leading_number(dash + 1);
    } else {
      low = leading_number(text);
      high = dash[1] == '\0' ? 127 : leading_number(dash + 1);
    }
    if (low > high) std::swap(low, high);
    // Clipping keeps the index within 0 to 127, whatever number was written.
    for (int n = clip_note(low); n <= clip_note(high); ++n) set->set(n);
  }
  set->next = std::move(list);
  list = std::move(set);
}

// The newest group is at the front, so when several groups contain the note, the one added last is
// returned.
const AlternateAssign* find_alternate_assign(const AlternateAssign* list, int note) {
  for (; list != nullptr; list = list->next.get()) {
    if (list->contains(note)) return list;
  }
  return nullptr;
}

const char* note_name(int note) {
  static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
  // Adding 12 keeps the index valid for negative notes: -1 gives 11, "B", and 60 gives 0, "C".
  return kNames[((note % 12) + 12) % 12];
}

}  // namespace ondalyre
