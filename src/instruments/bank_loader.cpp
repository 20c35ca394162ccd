// Loading the elements of tone banks and drum sets, the default instrument,
// and unloading after a song.

#include <cstdio>
#include <set>

#include "core/settings.h"
#include "core/synth.h"
#include "instruments/instrument_cache.h"
#include "instruments/instrument_loader.h"
#include "instruments/soundfont.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"

namespace ondalyre {

namespace {

// Turns elements marked INSTRUMENT_PENDING into loaded instruments and drops them again after a
// song. load_missing_instruments walks the banks, and load_pending_in_bank walks one bank's 128
// slots, calling load_bank_element for the pending ones and polling the interface so that a long
// load can be broken off. SoundFont instruments are released through the slots and patch
// instruments through the instrument cache, so unloading clears the slots first and the cache
// second. The fallback instrument survives unload_instruments.
int poll_interface() {
  CtlInterface* ctl = selected_ctl();
  if (ctl == nullptr) return 0;
  int32_t value = 0;
  return ctl->read_command(&value);
}

struct LoadPollHook {
  InstrumentLoadPoll poll = poll_interface;
};

InstrumentLoadPoll& load_poll() { return synth_state<LoadPollHook>().poll; }

// Quit, next, previous, stop.
bool is_stop_code(int code) { return code == 1 || code == 2 || code == 11 || code == 13; }

// In a bank slot -1 means "not given"; an explicit 0, such as the one `keep=loop` stores, passes
// through.
int unset_or(int value, int fallback) { return value == -1 ? fallback : value; }

}  // namespace

// Null brings back the default poll, so the hook can be called without a null test.
void set_instrument_load_poll(InstrumentLoadPoll poll) {
  load_poll() = poll != nullptr ? poll : poll_interface;
}

// Tries three sources in order: a SoundFont that goes before patches, the patch file named in the
// slot, then a SoundFont that goes after patches. A SoundFont result is released from its smart
// pointer, so whoever stores it must free it later. Null means no source had the element.
Instrument* load_bank_element(bool is_drum, int bank, int program) {
  ToneBank* tone_bank = find_bank(is_drum, bank);
  if (tone_bank == nullptr || program < 0 || program > 127) return nullptr;
  if (auto found = soundfont_before_patch(is_drum, bank, program)) return found.release();

  const int progbase = instrument_tables().progbase;
  char label[64];
  // progbase shifts the set number for drums but the program for tone banks. With progbase 1, drum
  // set 0 is labelled 1, and program 0 of tone bank 0 is labelled "Tonebank 0 1".
  if (is_drum) {
    std::snprintf(label, sizeof label, "Drumset %d %d(%s)", bank + progbase, program,
                  note_name(program));
  } else {
    std::snprintf(label, sizeof label, "Tonebank %d %d", bank, program + progbase);
  }
  const BankSlot& slot = tone_bank->tone[program];
  // Drums strip loop and envelope unless the slot says otherwise; for melodic programs the -1 is
  // passed on. A drum's note likewise defaults to its own element number, so element 38 without
  // `note=` gets 38.
  const int strip_default = is_drum ? 1 : -1;
  Instrument* instrument = nullptr;
  if (!slot.name.empty()) {
    instrument = load_patch_file(
        slot.name.c_str(), slot.pan, slot.amp, unset_or(slot.note, is_drum ? program : -1),
        unset_or(slot.strip_loop, strip_default), unset_or(slot.strip_envelope, strip_default),
        slot.strip_tail, label);
  }
  if (instrument == nullptr) {
    if (auto found = soundfont_after_patch(is_drum, bank, program)) return found.release();
  }
  return instrument;
}

// Returns how many pending slots stayed empty, unmapped ones included. A stop code leaves the
// current slot and those after it pending, and goes out through `interrupt`.
int load_pending_in_bank(bool is_drum, int bank, int* interrupt) {
  ToneBank* tone_bank = find_bank(is_drum, bank);
  if (tone_bank == nullptr) return 0;
  const int progbase = instrument_tables().progbase;
  const char* kind = is_drum ? "drum set" : "tone bank";
  const int shown_bank = is_drum ? bank + progbase : bank;
  int failures = 0;
  for (int i = 0; i < 128; ++i) {
    BankSlot& slot = tone_bank->tone[i];
    if (slot.instrument != INSTRUMENT_PENDING) continue;
    const int shown_program = is_drum ? i : i + progbase;
    if (!slot.name.empty()) {
      // Polled before the slot changes, and only for slots that name a patch.
      int code = load_poll()();
      if (is_stop_code(code)) {
        if (interrupt != nullptr) *interrupt = code;
        return failures;
      }
      slot.instrument = load_bank_element(is_drum, bank, i);
      if (slot.instrument == nullptr) {
        message(MSG_ERROR, LEVEL_NORMAL, "Couldn't load instrument %s (%s %d, program %d)",
                slot.name.c_str(), kind, shown_bank, shown_program);
        ++failures;
      }
    } else {
      slot.instrument = load_bank_element(is_drum, bank, i);
      if (slot.instrument == nullptr) {
        if (bank == 0) {
          message(MSG_WARNING, LEVEL_NORMAL, "No instrument mapped to %s %d, program %d%s", kind,
                  shown_bank, shown_program, " - this instrument will not be heard");
        } else {
          message(MSG_WARNING, LEVEL_VERBOSE, "No instrument mapped to %s %d, program %d%s", kind,
                  shown_bank, shown_program, "");
          // The engine falls back to bank 0: make sure that element loads.
          BankSlot& base = find_bank(is_drum, 0)->tone[i];
          // Only an empty slot is marked, so one that is already loaded keeps its instrument.
          if (base.instrument == nullptr) base.instrument = INSTRUMENT_PENDING;
        }
        ++failures;
      }
    }
  }
  return failures;
}

int load_missing_instruments(int* interrupt) {
  if (interrupt != nullptr) *interrupt = 0;
  int failures = 0;
  int stop = 0;
  // Bank 0 must come last, because higher banks mark elements in it as they fail. If program 5 of
  // bank 8 is unmapped, element 5 of bank 0 becomes pending and is loaded when the loop gets
  // there.
  for (int bank = 127; bank >= 0; --bank) {
    if (find_bank(false, bank) != nullptr) failures += load_pending_in_bank(false, bank, &stop);
    if (stop != 0) break;
    if (find_bank(true, bank) != nullptr) failures += load_pending_in_bank(true, bank, &stop);
    if (stop != 0) break;
  }
  if (interrupt != nullptr) *interrupt = stop;
  return failures;
}

// Resets the marks that an interrupted load leaves behind; loaded instruments stay.
void clear_pending_instruments() {
  for (int bank = 0; bank < 128; ++bank) {
    for (bool is_drum : {false, true}) {
      ToneBank* tone_bank = find_bank(is_drum, bank);
      if (tone_bank == nullptr) continue;
      for (BankSlot& slot : tone_bank->tone) {
        if (slot.instrument == INSTRUMENT_PENDING) slot.instrument = nullptr;
      }
    }
  }
}

void unload_instruments() {
  release_bank_instruments(instrument_tables());
  cache_clear_except(instrument_tables().fallback_instrument);
}

// Works on the tables passed in, which need not be the current ones. Patch instruments are only
// unlinked here, since the cache holds them.
void release_bank_instruments(InstrumentTables& tables) {
  // A SoundFont instrument may sit in more than one slot; free each once.
  std::set<Instrument*> soundfont_instruments;
  for (int bank = 0; bank < 128; ++bank) {
    for (bool is_drum : {false, true}) {
      ToneBank* tone_bank = (is_drum ? tables.drum_sets : tables.tone_banks)[bank].get();
      if (tone_bank == nullptr) continue;
      for (BankSlot& slot : tone_bank->tone) {
        // is_loaded must be tested first, as a pending slot holds a marker and not an instrument
        // whose type can be read.
        if (is_loaded(slot.instrument) && slot.instrument->type == INSTRUMENT_SOUNDFONT) {
          soundfont_instruments.insert(slot.instrument);
        }
        slot.instrument = nullptr;
      }
    }
  }
  for (Instrument* instrument : soundfont_instruments) release_instrument(instrument);
}

// Loads before touching anything, so a failure returns -1 with the old fallback still in place.
int install_default_instrument(const char* name) {
  Instrument* instrument = load_patch_file(name, -1, -1, -1, 0, 0, 0, nullptr);
  if (instrument == nullptr) return -1;
  InstrumentTables& tables = instrument_tables();
  Instrument* previous = tables.fallback_instrument;
  // Loading the same patch again may give back the same pointer, which must then not be removed.
  if (previous != nullptr && previous != instrument) {
    // No slot may keep pointing at the freed instrument.
    for (int bank = 0; bank < 128; ++bank) {
      for (bool is_drum : {false, true}) {
        if (ToneBank* tone_bank = find_bank(is_drum, bank)) {
          for (BankSlot& slot : tone_bank->tone) {
            if (slot.instrument == previous) slot.instrument = nullptr;
          }
        }
      }
    }
    cache_remove(previous);
  }
  tables.fallback_instrument = instrument;
  settings().default_program.fill(-1);
  return 0;
}

// Drops the fallback too. Bank slots are not touched, so they must be released before this is
// called.
void free_instrument_cache() {
  cache_clear_except(nullptr);
  instrument_tables().fallback_instrument = nullptr;
}

int instrument_cache_size() { return cache_node_count(); }

}  // namespace ondalyre
