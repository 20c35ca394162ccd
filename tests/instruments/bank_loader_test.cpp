// Loading bank elements: drum defaults, the bank-0 fallback, interruption,
// unloading and the default instrument.

#include "instruments/instrument_fixture.h"

namespace ondalyre::test {
namespace {

using BankLoaderTest = InstrumentTest;

// Has both a loop (8 to 40 of 64 samples) and an envelope, so a test can see whether loading
// strips them.
GusPatchSpec looped_patch() {
  GusPatchSpec spec = simple_patch(std::vector<int16_t>(64, 1000));
  spec.samples[0].looping = true;
  spec.samples[0].loop_start = 8;
  spec.samples[0].loop_end = 40;
  spec.samples[0].envelope = true;
  spec.samples[0].envelope_rates = {10, 20, 30, 40, 50, 60};
  return spec;
}

// Element 35 is loaded as a drum without a note, a drum with note 60 and a tone, and the resulting
// fixed note and mode flags are compared.
TEST_F(BankLoaderTest, DrumElementDefaultsToItsNoteAndStrips) {
  std::string path = write_patch("kick.pat", looped_patch());
  struct Case {
    bool is_drum;
    int note_setting;
    int8_t fixed_note;
    uint8_t loop_and_env;
  } cases[] = {
      {true, -1, 35, 0},  // note = element, loop and envelope stripped
      {true, 60, 60, 0},
      {false, -1, 0, MODES_LOOPING | MODES_ENVELOPE},  // tones: automatic
  };
  for (const Case& c : cases) {
    // Gives each case an empty slot. References into the banks must be taken again after this, as
    // is done on the next line.
    reset_instrument_tables();
    BankSlot& slot = alloc_instrument_bank(c.is_drum, 0).tone[35];
    slot.name = path;
    slot.note = static_cast<int8_t>(c.note_setting);
    slot.amp = 100;
    Instrument* inst = load_bank_element(c.is_drum, 0, 35);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->samples[0].fixed_note, c.fixed_note) << c.is_drum;
    EXPECT_EQ(inst->samples[0].mode_flags & (MODES_LOOPING | MODES_ENVELOPE), c.loop_and_env)
        << c.is_drum;
  }
  // Only the last case loads a tone, so this label comes from it; the program is printed as 35
  // because progbase is not set here.
  const CtlCall* label = find_message("Tonebank 0 35: ");
  EXPECT_NE(label, nullptr);
}

// With progbase 1, drum set 0 is shown as 1, but the note stays 37. Its name follows from 37 % 12
// = 1, the C#.
TEST_F(BankLoaderTest, DrumLabelShowsNoteName) {
  instrument_tables().progbase = 1;
  alloc_instrument_bank(true, 0).tone[37].name = write_patch("rim.pat", looped_patch());
  ASSERT_NE(load_bank_element(true, 0, 37), nullptr);
  EXPECT_TRUE(has_message("Drumset 1 37(C#): "));
}

TEST_F(BankLoaderTest, MissingElementFallsBackToBankZero) {
  // Pending but without a name: the slot asks for a load that bank 3 has no patch for.
  alloc_instrument_bank(false, 3).tone[5].instrument = INSTRUMENT_PENDING;
  int failures = load_pending_in_bank(false, 3, nullptr);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(find_bank(false, 3)->tone[5].instrument, nullptr);
  // The request moves down: bank 3 gives up its slot and bank 0 gets the mark, so a later pass
  // over bank 0 tries the same program there.
  EXPECT_EQ(find_bank(false, 0)->tone[5].instrument, INSTRUMENT_PENDING);
  const CtlCall* m = find_message("No instrument mapped to tone bank 3, program 5");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->a, MSG_WARNING);
  EXPECT_EQ(m->b, LEVEL_VERBOSE);
  // The first warning must not promise silence, since bank 0 may still supply the program.
  EXPECT_EQ(m->text.find("will not be heard"), std::string::npos);

  // Drops the bank 3 warning, so the next search can only find what the second pass says.
  ctl_.clear_calls();
  EXPECT_EQ(load_pending_in_bank(false, 0, nullptr), 1);
  m = find_message(
      "No instrument mapped to tone bank 0, program 5 - this instrument will not be heard");
  ASSERT_NE(m, nullptr);
  // Nothing is left to fall back on, so the message moves from LEVEL_VERBOSE to LEVEL_NORMAL and
  // the slot ends up null.
  EXPECT_EQ(m->b, LEVEL_NORMAL);
  EXPECT_EQ(find_bank(false, 0)->tone[5].instrument, nullptr);
}

TEST_F(BankLoaderTest, NamedElementThatFailsIsReported) {
  // Messages add progbase to the program and to the drum set, not to the drum note: program 7
  // prints as 8 and set 4 as 5, while note 40 stays 40.
  instrument_tables().progbase = 1;
  BankSlot& tone = alloc_instrument_bank(false, 2).tone[7];
  tone.name = "nowhere";
  tone.instrument = INSTRUMENT_PENDING;
  BankSlot& drum = alloc_instrument_bank(true, 4).tone[40];
  drum.name = "nothing";
  drum.instrument = INSTRUMENT_PENDING;
  // Starts at -1 to show that an uninterrupted load writes 0 here.
  int interrupt = -1;
  EXPECT_EQ(load_missing_instruments(&interrupt), 2);
  EXPECT_EQ(interrupt, 0);
  EXPECT_TRUE(has_message("Couldn't load instrument nowhere (tone bank 2, program 8)"));
  EXPECT_TRUE(has_message("Couldn't load instrument nothing (drum set 5, program 40)"));
}

// Two slots name the same file. Both end up with one pointer and the cache holds one entry, so an
// instrument can be in use by several slots at once.
TEST_F(BankLoaderTest, LoadsPendingAndSharesCachedPatch) {
  std::string path = write_patch("organ.pat", looped_patch());
  for (int p : {0, 1}) {
    BankSlot& slot = alloc_instrument_bank(false, 0).tone[p];
    slot.name = path;
    slot.instrument = INSTRUMENT_PENDING;
  }
  EXPECT_EQ(load_missing_instruments(nullptr), 0);
  Instrument* a = find_bank(false, 0)->tone[0].instrument;
  EXPECT_TRUE(is_loaded(a));
  EXPECT_EQ(find_bank(false, 0)->tone[1].instrument, a);
  EXPECT_EQ(instrument_cache_size(), 1);
}

// A nonzero answer from the poll stops the loading, and the value itself is handed back through
// `interrupt`.
int stop_poll() { return 13; }

TEST_F(BankLoaderTest, StopCommandInterruptsLoading) {
  std::string path = write_patch("organ.pat", looped_patch());
  BankSlot& slot = alloc_instrument_bank(false, 0).tone[0];
  slot.name = path;
  slot.instrument = INSTRUMENT_PENDING;
  set_instrument_load_poll(stop_poll);
  int interrupt = 0;
  load_missing_instruments(&interrupt);
  EXPECT_EQ(interrupt, 13);
  // The element was not tried before the stop, so it keeps its pending mark until
  // clear_pending_instruments turns it into null.
  EXPECT_EQ(slot.instrument, INSTRUMENT_PENDING);
  clear_pending_instruments();
  EXPECT_EQ(slot.instrument, nullptr);
}

TEST_F(BankLoaderTest, UnloadKeepsOnlyTheDefaultInstrument) {
  std::string path = write_patch("organ.pat", looped_patch());
  std::string fallback = write_patch("default.pat", simple_patch({1, 2, 3}));
  ASSERT_EQ(install_default_instrument(fallback.c_str()), 0);
  // Installing a default also sets the default program of each channel to -1.
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) EXPECT_EQ(settings().default_program[ch], -1);
  Instrument* kept = instrument_tables().fallback_instrument;
  ASSERT_NE(kept, nullptr);
  BankSlot& slot = alloc_instrument_bank(false, 0).tone[0];
  slot.name = path;
  slot.instrument = INSTRUMENT_PENDING;
  load_missing_instruments(nullptr);
  // The default and the organ patch.
  EXPECT_EQ(instrument_cache_size(), 2);
  unload_instruments();
  EXPECT_EQ(slot.instrument, nullptr);
  EXPECT_EQ(instrument_cache_size(), 1);
  // Loading the default's file again returns the same pointer, which shows that its cache entry
  // outlived the unload and was not read anew.
  EXPECT_EQ(load_patch_file(fallback.c_str(), -1, -1, -1, 0, 0, 0, nullptr), kept);
}

// Replacing a default must release the old one, so the cache stays at one entry. The patches
// differ only in their single sample, 1 or 2, which tells them apart.
TEST_F(BankLoaderTest, DefaultInstrumentReplacesThePrevious) {
  std::string one = write_patch("one.pat", simple_patch({1}));
  std::string two = write_patch("two.pat", simple_patch({2}));
  ASSERT_EQ(install_default_instrument(one.c_str()), 0);
  ASSERT_EQ(install_default_instrument(one.c_str()), 0);  // same one: kept
  EXPECT_EQ(instrument_cache_size(), 1);
  ASSERT_EQ(install_default_instrument(two.c_str()), 0);
  EXPECT_EQ(instrument_cache_size(), 1);
  EXPECT_EQ(instrument_tables().fallback_instrument->samples[0].data[0], 2);
  // A failed install reports -1 and leaves a default in place.
  EXPECT_EQ(install_default_instrument((dir_ / "absent.pat").c_str()), -1);
  EXPECT_NE(instrument_tables().fallback_instrument, nullptr);
}

}  // namespace
}  // namespace ondalyre::test
