// Notes and voices: pedal and hold time, overlapping notes, cutting by
// re-striking, mono mode and alternate groups, stealing, chorus doubling,
// sample selection, the bank-0 fallback, special patches and voice counts.

#include <vector>

#include "instruments/special_patch.h"
#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

class NotesTest : public VoiceTest {
 protected:
  // Bank 0, program 0 gets a looped tone, so a test that strikes a note without choosing a program
  // has something that keeps sounding until it is released, cut or stolen. The base set-up comes
  // first because it prepares the engine that install writes into.
  void SetUp() override {
    VoiceTest::SetUp();
    install(0, looped_sine_100hz());
  }
  // Slots of sounding voices on `channel` playing `note`, in slot order.
  std::vector<int> voices_of(int note, int channel = 0) {
    std::vector<int> v;
    // Cut voices are still listed, since they hold their slot until a render has faded them. The
    // tests rely on this to find a voice by its note and then check that it was cut.
    for (int i = 0; i < engine().song.voices_in_use; ++i)
      if (voice(i).status != VOICE_IDLE && voice(i).channel == channel && voice(i).note == note)
        v.push_back(i);
    return v;
  }
};

TEST_F(NotesTest, SustainPedalHoldsUntilReleased) {
  channel(0).sustain = 127;
  on(60);
  off(60);
  EXPECT_EQ(voice(0).status, VOICE_PEDAL_HELD);
  render(4096);
  EXPECT_EQ(voice(0).status, VOICE_PEDAL_HELD);
  // The test writes the pedal field directly instead of sending a controller event, so
  // release_sustained has to be called by hand to let go of the held voice.
  channel(0).sustain = 0;
  release_sustained(0);
  EXPECT_EQ(voice(0).status, VOICE_RELEASING);
}

// A tone bank element with timeout 2 releases a pedal-held voice about two
// seconds of song time after its note-off.
TEST_F(NotesTest, TimeoutReleasesAPedalHeldVoice) {
  instrument_tables().tone_banks[0]->tone[0].timeout = 2;
  channel(0).sustain = 127;
  on(60);
  render(1000);
  off(60);
  // The limit is an absolute song time, not a countdown: 1000 samples had been rendered at the
  // note-off, and two seconds at 22050 Hz are added, giving 45100.
  EXPECT_EQ(voice(0).hold_until, 2 * 22050 + 1000);
  // This stops at sample 41004, 4096 short of the limit, so the voice must still be held. The next
  // render of 12288 samples ends at 53292, well past it.
  render(2 * 22050 - 4096);
  EXPECT_EQ(voice(0).status, VOICE_PEDAL_HELD);
  render(3 * 4096);
  EXPECT_EQ(voice(0).status, VOICE_RELEASING);
}

TEST_F(NotesTest, OverlappingNotesReleaseInTheOrderTheyStarted) {
  settings().opt_overlap_voice_allow = 1;
  on(60);
  on(60);
  on(60);
  ASSERT_EQ(voices_of(60).size(), 3u);
  // Note-off number k must release slot k and leave the later ones down. After the first, slot 0
  // is releasing while slots 1 and 2 are still held.
  for (int k = 0; k < 3; ++k) {
    off(60);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(voice(i).status, i <= k ? VOICE_RELEASING : VOICE_KEY_DOWN) << k << " " << i;
  }
  // Earlier calls are dropped and the verbosity raised just before the fourth note-off, so the
  // count covers the one note-off that finds no held voice left.
  ctl.clear_calls();
  ctl.verbosity = LEVEL_DEBUG_DETAIL;
  off(60);
  EXPECT_EQ(ctl.messages_containing("channel=0, note=60: Voice is already OFF").size(), 1u);
}

TEST_F(NotesTest, RestrikeWithoutOverlapCutsTheFirstVoice) {
  settings().opt_overlap_voice_allow = 0;
  on(60);
  on(60);
  // The new strike takes slot 1 while the old voice stays in slot 0 to fade out. It becomes idle
  // once something is rendered.
  EXPECT_EQ(voice(0).status, VOICE_CUT);
  EXPECT_EQ(voice(1).status, VOICE_KEY_DOWN);
  render(64);
  EXPECT_EQ(voice(0).status, VOICE_IDLE);  // faded within the block
}

TEST_F(NotesTest, MonoChannelCutsEveryOtherVoice) {
  on(64, 100, 1);  // another channel stays
  channel(0).mono = 1;
  on(60);
  on(62);
  on(67);
  EXPECT_EQ(voices_of(67).size(), 1u);
  for (int note : {60, 62}) {
    for (int slot : voices_of(note)) EXPECT_EQ(voice(slot).status, VOICE_CUT);
  }
  EXPECT_EQ(voice(voices_of(64, 1)[0]).status, VOICE_KEY_DOWN);
}

// Open and closed hi-hat: a drum note of an alternate group cuts the
// sounding note of the same group on its channel.
TEST_F(NotesTest, AlternateGroupCutsTheOtherDrumNote) {
  Sample hat = make_sample(constant_values(5000, 1000), 22050, 100.0);
  install(42, make_sample(constant_values(5000, 1000), 22050, 100.0), true);
  install(46, std::move(hat), true);
  AlternateAssign group;
  group.set(42);
  group.set(46);
  // The channel keeps a pointer to this local object, so it must be set back to null before the
  // test returns. Otherwise the channel would point at a dead stack variable.
  channel(9).alternates = &group;
  on(46, 100, 9);
  on(38, 100, 9);  // not in the group, no instrument: silent
  on(42, 100, 9);
  EXPECT_EQ(voice(voices_of(46, 9)[0]).status, VOICE_CUT);
  EXPECT_EQ(voice(voices_of(42, 9)[0]).status, VOICE_KEY_DOWN);
  channel(9).alternates = nullptr;
}

struct StealCase {
  const char* what;
  bool release_first;
  int notes_cut, notes_lost;
};

class StealTest : public NotesTest, public ::testing::WithParamInterface<StealCase> {};

TEST_P(StealTest, FullVoicesStealOrLose) {
  const StealCase& c = GetParam();
  // Two notes fill the limit, so the third must take over a slot. The counters tell the cases
  // apart: taking a released voice counts as a cut, taking one whose key is down counts as a loss.
  settings().voices = 2;
  on(60);
  on(62);
  if (c.release_first) off(60);
  on(64);
  EXPECT_EQ(engine().song.notes_cut, c.notes_cut) << c.what;
  EXPECT_EQ(engine().song.notes_lost, c.notes_lost) << c.what;
  // In both cases the new note sounds. A lost note is the held one that gave up its slot, not the
  // one just struck.
  EXPECT_EQ(voices_of(64).size(), 1u);
  EXPECT_EQ(engine().song.voices_in_use, 2);
  if (c.release_first) {
    EXPECT_EQ(voices_of(60).size(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StealTest,
                         ::testing::Values(StealCase{"a released voice is stolen", true, 1, 0},
                                           StealCase{"all keys held: one is lost", false, 0, 1}));

TEST_F(NotesTest, SingleVoiceHeldTakesTheNewNoteAsLost) {
  settings().voices = 1;
  on(60);
  on(62);
  EXPECT_EQ(engine().song.notes_lost, 1);
  EXPECT_EQ(voice(0).note, 62);
}

TEST_F(NotesTest, ChorusDoublesWithDetuneDelayAndAlternatingPan) {
  channel(0).chorus_level = 64;
  channel(0).pan = 64;
  std::vector<int> pans;
  // Voices are reset before each strike so that the pair lands in slots 0 and 1 again. The pan of
  // the copy still moves on from 32 to 33 to 34, so the state behind it must survive
  // init_all_voices.
  for (int k = 0; k < 3; ++k) {
    init_all_voices();
    on(69, 100);
    ASSERT_EQ(engine().song.voices_in_use, 2);
    const VoiceState& v = voice(0);
    const VoiceState& w = voice(1);
    // The struck velocity of 100 is shared out: the original gets 70 percent and the copy 60
    // percent.
    EXPECT_EQ(v.velocity, 70);
    EXPECT_EQ(w.velocity, 60);
    EXPECT_EQ(w.start_delay, static_cast<int32_t>(22050 * 0.003));
    // At the centre bend the copy goes down by the level (1/256 semitones).
    EXPECT_EQ(w.base_frequency, static_cast<int32_t>(440000 / std::pow(2.0, 64 / 3072.0)));
    // Level 64 is a quarter of a semitone, which takes the copy from 440 Hz to about 433.7 Hz. Its
    // step through the sample data must shrink accordingly.
    EXPECT_LT(w.position.step, v.position.step);
    pans.push_back(w.pan);
  }
  EXPECT_EQ(pans, (std::vector<int>{32, 33, 34}));
}

TEST_F(NotesTest, ChorusCopyOfASideVoiceGoesToTheOtherSide) {
  channel(0).chorus_level = 20;
  // Pans 10 and 110 lie far to one side: the copy goes to the opposite extreme, 0.02 s (441
  // samples) late. Pans 40 and 90 are nearer the middle and also send it to the opposite extreme,
  // but after 0.003 s (66 samples).
  struct {
    int pan, copy_pan;
    double delay;
  } cases[] = {{10, 127, 0.02}, {110, 0, 0.02}, {40, 0, 0.003}, {90, 127, 0.003}};
  for (const auto& c : cases) {
    init_all_voices();
    channel(0).pan = static_cast<int8_t>(c.pan);
    on(60);
    EXPECT_EQ(voice(1).pan, c.copy_pan) << c.pan;
    EXPECT_EQ(voice(1).start_delay, static_cast<int32_t>(22050 * c.delay)) << c.pan;
  }
}

TEST_F(NotesTest, SampleSelectionByVelocityAndKeyWithNearestRootFallback) {
  std::vector<Sample> layers;
  // The layers cover velocities 0 to 39, 40 to 79 and 80 to 119, with roots at 100, 200 and 300
  // Hz.
  for (int k = 0; k < 3; ++k) {
    Sample s = make_sample(constant_values(100, 1000), 22050, 100.0 * (k + 1));
    s.low_velocity = static_cast<uint8_t>(k * 40);
    s.high_velocity = static_cast<uint8_t>(k * 40 + 39);
    layers.push_back(std::move(s));
  }
  // Narrowing the last layer to 80 to 100 leaves velocity 120 without a match, which forces the
  // choice by root frequency: 300 Hz is about 38 Hz from the note, 200 Hz about 62 Hz.
  layers[2].high_velocity = 100;
  Instrument& ins = install(1, std::move(layers));
  channel(0).program = 1;
  struct {
    int velocity;
    int sample;
  } cases[] = {{10, 0}, {50, 1}, {90, 2}, {120, 2 /* nearest root to 261 Hz: 300 Hz */}};
  for (const auto& c : cases) {
    init_all_voices();
    on(60, c.velocity);
    ASSERT_EQ(engine().song.voices_in_use, 1) << c.velocity;
    EXPECT_EQ(voice(0).sample, &ins.samples[c.sample]) << c.velocity;
  }
}

// A program missing from its bank falls back to bank 0 and is remembered in
// the requested bank.
TEST_F(NotesTest, MissingBankFallsBackToBankZero) {
  ToneBank& bank5 = alloc_instrument_bank(false, 5);
  EXPECT_EQ(get_instrument(false, 5, 0), instrument_tables().tone_banks[0]->tone[0].instrument);
  EXPECT_EQ(bank5.tone[0].instrument, instrument_tables().tone_banks[0]->tone[0].instrument);
  // Both banks now hold the same instrument pointer. Clearing the borrowed one leaves bank 0 as
  // its holder.
  bank5.tone[0].instrument = nullptr;
  EXPECT_EQ(get_instrument(false, 77, 0), instrument_tables().tone_banks[0]->tone[0].instrument);
  // Bank 0 is itself the fallback, so a program missing there gives null.
  EXPECT_EQ(get_instrument(false, 0, 99), nullptr);
}

TEST_F(NotesTest, SpecialPatchStartOffsetBeyondTheEndIsSilent) {
  auto patch = std::make_unique<SpecialPatch>();
  patch->samples.push_back(make_sample(constant_values(100, 1000), 22050, 100.0));
  SpecialPatch* p = install_special_patch(3, std::move(patch));
  channel(0).special_patch = 3;
  p->sample_offset = 50;
  on(60);
  EXPECT_EQ(voice(0).status, VOICE_KEY_DOWN);
  // The offset is given in whole sample values and the position is fixed point, hence the shift.
  // Starting at 50 of 100 values is still inside the data, while 101 below is past the end.
  EXPECT_EQ(voice(0).position.offset, 50 << FRACTION_BITS);
  init_all_voices();
  p->sample_offset = 101;
  on(60);
  EXPECT_EQ(sounding(), 0);
  channel(0).special_patch = 4;  // not installed
  ctl.verbosity = LEVEL_VERBOSE;
  on(60);
  EXPECT_EQ(ctl.messages_containing("Strange: Special patch 4 is not installed").size(), 1u);
  free_special_patches();
}

TEST_F(NotesTest, FewerVoicesMoveOrStealAndMoreVoicesAddIdleSlots) {
  settings().voices = 4;
  on(60);
  on(62);
  on(64);
  on(65);
  off(62);           // slot 1 releasing
  remove_voices(1);  // slot 3 (65) is copied over the quietest releasable, slot 1
  EXPECT_EQ(settings().voices, 3);
  EXPECT_EQ(engine().song.notes_cut, 1);
  EXPECT_EQ(voice(1).note, 65);
  EXPECT_EQ(engine().song.voices_in_use, 3);
  // The cut and the short render clear the slots first, so the next removal works on voices that
  // have finished.
  all_sounds_off(0);
  render(64);
  remove_voices(10);
  EXPECT_EQ(settings().voices, 1);  // one voice always stays
  // One voice was left, so adding three gives a limit of four, and slot 3 must come up idle.
  add_voices(3);
  EXPECT_EQ(settings().voices, 4);
  EXPECT_EQ(voice(3).status, VOICE_IDLE);
}

TEST_F(NotesTest, PressureChangesTheGainOfHeldKeys) {
  on(60, 127);
  const int32_t loud = voice(0).mix_left;
  key_pressure(ev(0, ME_KEYPRESSURE, 0, 60, 64));
  EXPECT_EQ(voice(0).velocity, 64);
  EXPECT_LT(voice(0).mix_left, loud);
  settings().opt_channel_pressure = 0;
  channel_pressure(ev(0, ME_CHANNEL_PRESSURE, 0, 127));
  EXPECT_EQ(voice(0).velocity, 64);
  settings().opt_channel_pressure = 1;
  channel_pressure(ev(0, ME_CHANNEL_PRESSURE, 0, 127));
  // Pressure 127 restores exactly the gain of the original strike, so the gain follows from the
  // current velocity and is not scaled down step by step.
  EXPECT_EQ(voice(0).mix_left, loud);
}

TEST_F(NotesTest, AllNotesOffHoldsWithPedalAndAllSoundsOffCuts) {
  on(60);
  on(62, 100, 1);
  channel(0).sustain = 127;
  all_notes_off(0);
  // With the pedal down, all_notes_off turns the key into a held voice. all_sounds_off then cuts
  // it despite the pedal, and channel 1 is untouched by both.
  EXPECT_EQ(voice(0).status, VOICE_PEDAL_HELD);
  EXPECT_EQ(voice(1).status, VOICE_KEY_DOWN);
  all_sounds_off(0);
  EXPECT_EQ(voice(0).status, VOICE_CUT);
  EXPECT_EQ(voice(1).status, VOICE_KEY_DOWN);
}

// The NRPN vibrato of a channel replaces the rate, depth and delay of a
// sample that has a vibrato, and survives the note's frequency updates.
TEST_F(NotesTest, NrpnVibratoReplacesTheSampleVibrato) {
  Sample s = looped_sine_100hz();
  s.vibrato_ctl_ratio = 300;
  s.vibrato_depth = 10;
  install(2, std::move(s));
  channel(0).program = 2;
  channel(0).vibrato_ratio = 40;
  channel(0).vibrato_depth = 25;
  channel(0).vibrato_delay = 4;
  on(60);
  EXPECT_EQ(voice(0).vibrato.rate, 40);
  EXPECT_EQ(voice(0).vibrato.depth, 25);
  // A pitch bend update recalculates the frequency. If it took the vibrato from the sample again,
  // the rate would go back to 300.
  adjust_pitchbend(0);
  EXPECT_EQ(voice(0).vibrato.rate, 40);
  // The channel fields stay set, so getting 300 and 10 back shows that the option decides which
  // source is used.
  settings().opt_nrpn_vibrato = 0;
  init_all_voices();
  on(60);
  EXPECT_EQ(voice(0).vibrato.rate, 300);
  EXPECT_EQ(voice(0).vibrato.depth, 10);
}

// Event bytes outside their ranges never index anything.
TEST_F(NotesTest, OutOfRangeEventBytesAreIgnored) {
  for (uint8_t c : {32, 200, 255})
    for (uint8_t a : {0, 127, 128, 255}) {
      note_on(ev(0, ME_NOTEON, c, a, 255));
      note_off(ev(0, ME_NOTEOFF, c, a, 0));
      key_pressure(ev(0, ME_KEYPRESSURE, c, a, 255));
    }
  EXPECT_EQ(sounding(), 0);
  // Here the channel is valid and the note is not. The test accepts any outcome that keeps the
  // stored note within 127, then renders so that the voice is really used.
  note_on(ev(0, ME_NOTEON, 0, 255, 255));
  EXPECT_LE(voice(0).note, 127);
  render(256);
}

}  // namespace
}  // namespace ondalyre::test
