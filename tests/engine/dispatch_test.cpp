// Event dispatch: what each event does to the channel record and what the
// interface is shown; parameters, resets, program change bank rules, text.

#include <cmath>
#include <set>
#include <string>

#include "core/settings.h"
#include "engine/dispatch.h"
#include "engine_fixture.h"
#include "readers/song_text.h"

namespace ondalyre::test {
namespace {

// Each test feeds single events to dispatch_event, or to apply_event_silently for a jump through
// the song, then reads the channel record back through ch() and the interface calls recorded by
// ctl. SetUp loads a song holding just its end event, so the engine has a valid event list while
// the tests supply their own events. Channel state carries over from one event to the next, so
// loops over cases start each case from a fresh synthesizer or a channel reset where leftovers
// would matter. Calls pile up in ctl.calls too, and clear_calls() marks the point from which a
// test counts.
class DispatchTest : public EngineTest {
 protected:
  // The base set-up must come first: it installs ctl and out, and the load that follows
  // repositions the engine and then clears what was recorded.
  void SetUp() override {
    EngineTest::SetUp();
    load_empty_song();
  }
  // An empty song at its start, and no reports yet.
  void load_empty_song() {
    // The list needs at least one event because load() reads the song length from its last
    // element; an end event at time 0 gives length 0.
    load({ev(0, ME_EOT)});
    ctl.clear_calls();
  }
  // A failed ASSERT in here leaves only this helper, and the calling test runs on. Arguments
  // narrow to one byte, so values above 255 would wrap.
  void send(uint8_t type, uint8_t channel, uint8_t a = 0, uint8_t b = 0) {
    ASSERT_EQ(dispatch_event(ev(0, type, channel, a, b)), 0);
  }
  // Select a parameter and enter data.
  void rpn(int channel, int msb, int lsb, int data, bool nrpn = false) {
    // The address has to be complete before the data entry, which goes to whatever address is
    // selected at that moment. The message type also sets which of the two address spaces counts,
    // so rpn(0, 1, 9, 127, true) and the same call without true reach different parameters.
    send(nrpn ? ME_NRPN_MSB : ME_RPN_MSB, channel, msb);
    send(nrpn ? ME_NRPN_LSB : ME_RPN_LSB, channel, lsb);
    send(ME_DATA_ENTRY_MSB, channel, data);
  }
  // Returns a reference so that tests can plant values in the record as well as read them; the
  // index is not checked.
  ChannelState& ch(int c) { return engine().channels[c]; }
};

TEST_F(DispatchTest, ChannelEventsSetFieldsAndShow) {
  // Expected values that differ from the bytes sent come from packing, limiting or an offset.
  // Wheel bytes 0x7F, 0x7F give 127 * 128 + 127 = 16383; 0xFF, 0xC0 lose their top bits and give
  // 64 * 128 + 127 = 8319. Portamento time 5, 1 gives 128 + 5 = 133, and key shift 62 is stored
  // relative to 64 as -2. The two address cases pack two fields into one number: 91 means LSB 9
  // with the NRPN flag set, 10 means MSB 1 with it clear.
  struct Case {
    const char* name;
    MidiEvent event;
    // Plain function pointers suffice because the lambdas capture nothing. The drum part case
    // ignores its argument and asks is_drum_channel(2) instead, since the role is not read from
    // the record there.
    int (*field)(const ChannelState&);
    int expected;
    const char* show;  // nullptr: nothing shown
    // Second argument of the expected call; not looked at when show is nullptr.
    int shown;
  } cases[] = {
      {"program", ev(0, ME_PROGRAM, 2, 41), [](const ChannelState& c) { return int{c.program}; },
       41, "show_program", 41},
      {"pitch wheel", ev(0, ME_PITCHWHEEL, 2, 0x7F, 0x7F),
       [](const ChannelState& c) { return c.pitchbend; }, 16383, "show_pitch_bend", 16383},
      {"pitch wheel bytes above 7 bits", ev(0, ME_PITCHWHEEL, 2, 0xFF, 0xC0),
       [](const ChannelState& c) { return c.pitchbend; }, 0x40 * 128 + 0x7F, "show_pitch_bend",
       0x40 * 128 + 0x7F},
      {"bank msb", ev(0, ME_TONE_BANK_MSB, 2, 8),
       [](const ChannelState& c) { return int{c.tone_bank_msb}; }, 8, nullptr, 0},
      {"bank lsb", ev(0, ME_TONE_BANK_LSB, 2, 3),
       [](const ChannelState& c) { return int{c.tone_bank_lsb}; }, 3, nullptr, 0},
      {"modulation", ev(0, ME_MODULATION_WHEEL, 2, 127),
       [](const ChannelState& c) { return int{c.modulation_wheel}; }, 31, "show_pitch_bend", -1},
      {"modulation off", ev(0, ME_MODULATION_WHEEL, 2, 0),
       [](const ChannelState& c) { return int{c.modulation_wheel}; }, 0, "show_pitch_bend", 8192},
      {"volume", ev(0, ME_MAINVOLUME, 2, 77),
       [](const ChannelState& c) { return int{c.main_volume}; }, 77, "show_volume", 77},
      {"volume byte above 127", ev(0, ME_MAINVOLUME, 2, 200),
       [](const ChannelState& c) { return int{c.main_volume}; }, 127, "show_volume", 127},
      {"pan", ev(0, ME_PAN, 2, 30), [](const ChannelState& c) { return int{c.pan}; }, 30,
       "show_panning", 30},
      {"expression", ev(0, ME_EXPRESSION, 2, 50),
       [](const ChannelState& c) { return int{c.expression}; }, 50, "show_expression", 50},
      {"sustain", ev(0, ME_SUSTAIN, 2, 1), [](const ChannelState& c) { return int{c.sustain}; }, 1,
       "show_sustain", 1},
      {"portamento time", ev(0, ME_PORTAMENTO_TIME, 2, 5, 1),
       [](const ChannelState& c) { return c.portamento_time; }, 133, nullptr, 0},
      {"portamento", ev(0, ME_PORTAMENTO, 2, 1),
       [](const ChannelState& c) { return int{c.portamento}; }, 1, nullptr, 0},
      {"nrpn lsb", ev(0, ME_NRPN_LSB, 2, 9),
       [](const ChannelState& c) { return c.rpn_lsb * 10 + c.nrpn_selected; }, 91, nullptr, 0},
      {"rpn msb", ev(0, ME_RPN_MSB, 2, 1),
       [](const ChannelState& c) { return c.rpn_msb * 10 + c.nrpn_selected; }, 10, nullptr, 0},
      {"mono", ev(0, ME_MONO, 2), [](const ChannelState& c) { return int{c.mono}; }, 1, nullptr, 0},
      {"key shift", ev(0, ME_KEYSHIFT, 2, 62),
       [](const ChannelState& c) { return int{c.key_shift}; }, -2, nullptr, 0},
      {"special patch", ev(0, ME_SET_PATCH, 2, 7),
       [](const ChannelState& c) { return int{c.special_patch}; }, 7, "show_program", 0},
      {"drum part", ev(0, ME_DRUMPART, 2, 1),
       [](const ChannelState&) { return int{is_drum_channel(2)}; }, 1, "show_program", 0},
      {"tempo changes nothing", ev(0, ME_TEMPO, 2, 1, 2),
       [](const ChannelState& c) { return c.pitchbend; }, 8192, nullptr, 0},
  };
  for (const Case& c : cases) {
    // A synthesizer per case keeps state from leaking: modulation left on by one case would turn a
    // later centred bend display into -1. The doubles must be installed again because they attach
    // to the synthesizer bound at that moment.
    FreshSynth fresh;
    use_doubles();
    load_empty_song();
    ASSERT_EQ(dispatch_event(c.event), 0) << c.name;
    EXPECT_EQ(c.field(ch(2)), c.expected) << c.name;
    if (c.show == nullptr) {
      // rfind with position 0 matches only a prefix, so other recorded calls, such as messages,
      // are still allowed.
      for (const CtlCall& call : ctl.calls)
        EXPECT_EQ(call.op.rfind("show_", 0), std::string::npos) << c.name;
      continue;
    }
    auto shown = ctl.calls_named(c.show);
    // Fatal, because the next lines index the first element.
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].a, 2) << c.name;
    EXPECT_EQ(shown[0].b, c.shown) << c.name;
  }
}

TEST_F(DispatchTest, OutOfRangeChannelsAreIgnored) {
  // Walks the numeric range of event types, so it depends on the channel event constants lying
  // between these two.
  for (int type = ME_NOTEOFF; type <= ME_KEYSHIFT; ++type) {
    // 32 is the first number past the last channel and 255 the largest a byte can hold.
    for (int channel : {32, 100, 255}) {
      ASSERT_EQ(dispatch_event(
                    ev(0, static_cast<uint8_t>(type), static_cast<uint8_t>(channel), 0x7F, 0x7F)),
                0);
      ASSERT_TRUE(apply_event_silently(ev(0, static_cast<uint8_t>(type),
                                          static_cast<uint8_t>(channel), 1, 1)) == false);
    }
  }
  // Nothing is cleared inside the loops, so this one check covers the whole sweep.
  EXPECT_TRUE(ctl.calls.empty());
}

// Every type with extreme field values, while playing and while repositioning
// (the sanitizer builds catch out-of-range indexing and overflow).
TEST_F(DispatchTest, AnyFieldValuesAreSafe) {
  // Gives note-on events for program 0 a real instrument, so that voices can start during the
  // sweep.
  ASSERT_TRUE(install_sine(0));
  // The edges of the 7-bit range (127 and 128) and of the byte (0 and 255), with two values in
  // between. With five channels this makes 5 * 6 * 6 = 180 events for each type.
  const uint8_t values[] = {0, 1, 64, 127, 128, 255};
  for (int pass = 0; pass < 2; ++pass) {
    for (int type = 0; type < 256; ++type) {
      // The end event makes apply_event_silently return true and a reset restores the state the
      // other events build up, so both stay out of the sweep.
      if (type == ME_EOT || type == ME_RESET) continue;
      for (uint8_t channel : {0, 9, 31, 32, 255})
        for (uint8_t a : values)
          for (uint8_t b : values) {
            // Parameter addresses of every kind, then data for them.
            engine().channels[channel & 31].rpn_lsb = b;
            // The mask is only for the test's own indexing: 32 becomes 0 and 255 becomes 31, while
            // the event below keeps the raw channel number. For data entry events, a serves as
            // both address MSB and data.
            engine().channels[channel & 31].rpn_msb = a;
            const MidiEvent e = ev(0, static_cast<uint8_t>(type), channel, a, b);
            if (pass == 0)
              ASSERT_EQ(dispatch_event(e), 0);
            else
              apply_event_silently(e);
          }
    }
  }
  // Whatever bytes came in, the bend must still fit 14 bits and the volume must not have gone
  // negative.
  for (int c = 0; c < MAX_CHANNELS; ++c) {
    EXPECT_GE(engine().channels[c].pitchbend, 0);
    EXPECT_LE(engine().channels[c].pitchbend, 16383);
    EXPECT_GE(engine().channels[c].main_volume, 0);
  }
  EXPECT_LE(engine().song.voices_in_use, settings().voices);
}

TEST_F(DispatchTest, ModulationWheelMakesCentreBendShowMinusOne) {
  send(ME_MODULATION_WHEEL, 0, 40);
  // The modulation event itself shows a pitch bend, which would make the count below two.
  ctl.clear_calls();
  // Bytes 0 and 0x40 are 64 * 128 = 8192, the centre. With the wheel at rest that would be shown
  // as 8192; with modulation on, -1 takes its place.
  send(ME_PITCHWHEEL, 0, 0, 0x40);
  ASSERT_EQ(ctl.calls_named("show_pitch_bend").size(), 1u);
  EXPECT_EQ(ctl.calls_named("show_pitch_bend")[0].b, -1);
}

TEST_F(DispatchTest, ResetControllersRestoresAndShowsTheChannel) {
  send(ME_MAINVOLUME, 4, 20);
  send(ME_EXPRESSION, 4, 30);
  send(ME_SUSTAIN, 4, 1);
  send(ME_PITCHWHEEL, 4, 0, 0x10);
  send(ME_PROGRAM, 4, 12);
  send(ME_MONO, 4);
  // Leaves only the reset's own calls for the exact comparison at the end.
  ctl.clear_calls();
  send(ME_RESET_CONTROLLERS, 4);
  // 90 is the volume a reset restores here; after an XG system reset it is 100, as the next test
  // checks.
  EXPECT_EQ(ch(4).main_volume, 90);
  EXPECT_EQ(ch(4).expression, 127);
  EXPECT_EQ(ch(4).sustain, 0);
  EXPECT_EQ(ch(4).pitchbend, 8192);
  EXPECT_EQ(ch(4).mono, 0);
  EXPECT_EQ(ch(4).program, 12) << "program survives a controller reset";
  std::vector<std::string> ops;
  for (const CtlCall& c : ctl.calls)
    ops.push_back(c.op + " " + std::to_string(c.a) + " " + std::to_string(c.b));
  // Compares the whole list, so order matters and an extra call fails too. The program is shown
  // although the reset leaves it unchanged.
  EXPECT_EQ(ops, (std::vector<std::string>{"show_volume 4 90", "show_expression 4 127",
                                           "show_sustain 4 0", "show_pitch_bend 4 8192",
                                           "show_program 4 12"}));
}

TEST_F(DispatchTest, MasterVolumeAndSystemReset) {
  // The gain is scaled by amplification / 100, so 100 leaves the plain fraction of 65535.
  settings().amplification = 100;
  // The low byte comes first: 0x00 and 0x80 make 0x8000.
  send(ME_MASTER_VOLUME, 0, 0x00, 0x80);
  EXPECT_EQ(engine().song.master_volume, 0x8000);
  EXPECT_DOUBLE_EQ(engine().song.master_gain, 0x8000 / 65535.0);

  send(ME_MAINVOLUME, 1, 10);
  // The first data byte of a reset event carries the new system mode.
  send(ME_RESET, 0, XG_SYSTEM_MODE);
  EXPECT_EQ(play_system_mode(), XG_SYSTEM_MODE);
  EXPECT_EQ(engine().song.master_volume, 0xFFFF);
  EXPECT_EQ(ch(1).main_volume, 100) << "XG resets volume to 100";
  EXPECT_EQ(ch(1).tone_map, XG_NORMAL_MAP);
  EXPECT_EQ(ch(9).tone_map, XG_DRUM_MAP);
}

TEST_F(DispatchTest, BendSensitivityAndNullAddress) {
  rpn(0, 0, 0, 12);
  EXPECT_EQ(ch(0).param[PARAM_BEND_SENSITIVITY], 12);
  rpn(0, 0, 1, 70);
  EXPECT_EQ(ch(0).param[PARAM_FINE_TUNING], 70);
  // A marker value: coarse tuning has to overwrite it with 0 for the check below to pass.
  ch(0).pitch_factor = 1.5;
  rpn(0, 0, 2, 60);
  EXPECT_EQ(ch(0).param[PARAM_COARSE_TUNING], 60);
  EXPECT_EQ(ch(0).pitch_factor, 0.0) << "tuning invalidates the cached factor";

  rpn(3, 0x7F, 0x7F, 0);  // null address on channel 3
  // Choosing a valid address again does not lift the block, so channel 0 keeps 12 and channel 5
  // its default of 2.
  rpn(0, 0, 0, 5);
  rpn(5, 0, 0, 7);
  EXPECT_EQ(ch(0).param[PARAM_BEND_SENSITIVITY], 12) << "data entry disabled on every channel";
  EXPECT_EQ(ch(5).param[PARAM_BEND_SENSITIVITY], 2);

  reset_all_channels(false);
  rpn(5, 0, 0, 7);
  EXPECT_EQ(ch(5).param[PARAM_BEND_SENSITIVITY], 7) << "a full reset enables data entry again";
}

TEST_F(DispatchTest, BendSensitivityScalesTheBendOfSoundingVoices) {
  ASSERT_TRUE(install_sine(0));
  struct Case {
    int sensitivity;
    int bend;
    double semitones;
  } cases[] = {{12, 16383, 8191.0 * 12 / 8192},
               {2, 16383, 8191.0 * 2 / 8192},
               {12, 0, -12.0},
               {2, 8192, 0.0}};
  for (const Case& c : cases) {
    reset_all_channels(false);
    // The sensitivity is set before the note, and the bend arrives while the note sounds. For
    // 16383 at 12 semitones the offset is 8191 * 12 / 8192 = 11.9985 semitones, a ratio of about
    // 1.9998.
    rpn(0, 0, 0, c.sensitivity);
    send(ME_NOTEON, 0, 69, 100);
    // Exactly one voice in use means slot 0 holds the note just started.
    ASSERT_EQ(engine().song.voices_in_use, 1);
    // A reference, so the frequency read below is the one after the bend.
    const VoiceState& v = engine().voices[0];
    // Splits the 14-bit bend into low and high 7 bits: 8192 becomes 0 and 64.
    send(ME_PITCHWHEEL, 0, c.bend & 0x7F, c.bend >> 7);
    EXPECT_NEAR(v.frequency / static_cast<double>(v.base_frequency),
                std::pow(2.0, c.semitones / 12), 1e-3)
        << c.sensitivity << " " << c.bend;
  }
}

TEST_F(DispatchTest, IncrementAndDecrementStopAtTheLimitsButStillApply) {
  // NRPN vibrato depth: applying sets vibrato_depth = value / 4.
  rpn(0, 0x01, 0x09, 127, true);
  // Spoils the derived field so the test can see that an increment at the limit still applies the
  // value: param stays 127 and 127 / 4 gives 31. The decrement at 0 is checked the same way with
  // 9.
  ch(0).vibrato_depth = 0;
  send(ME_RPN_INC, 0);
  EXPECT_EQ(ch(0).param[1], 127);
  EXPECT_EQ(ch(0).vibrato_depth, 31);

  rpn(0, 0x01, 0x09, 0, true);
  ch(0).vibrato_depth = 9;
  send(ME_RPN_DEC, 0);
  EXPECT_EQ(ch(0).param[1], 0);
  EXPECT_EQ(ch(0).vibrato_depth, 0);

  send(ME_RPN_INC, 0);
  send(ME_RPN_INC, 0);
  EXPECT_EQ(ch(0).param[1], 2);
}

TEST_F(DispatchTest, ParameterAddressTable) {
  struct Case {
    bool nrpn;
    int msb, lsb;
    // Slot in the channel's param array, or -1 when the address names no parameter. The flag
    // matters as much as the bytes: 1, 8 is slot 0 as an NRPN and nothing as an RPN, and 0x7F,
    // 0x7F is slot 22 only as an RPN.
    int index;
  } cases[] = {
      {false, 0, 0, 19},    {false, 0, 1, 20},      {false, 0, 2, 21},      {false, 0x7F, 0x7F, 22},
      {false, 0, 3, -1},    {false, 1, 8, -1},      {true, 1, 8, 0},        {true, 1, 9, 1},
      {true, 1, 0x0A, 2},   {true, 1, 0x20, 3},     {true, 1, 0x21, 4},     {true, 1, 0x63, 5},
      {true, 1, 0x64, 6},   {true, 1, 0x66, 7},     {true, 0x14, 0, 8},     {true, 0x17, 0x7F, 11},
      {true, 0x18, 36, 12}, {true, 0x19, 36, 13},   {true, 0x1A, 36, 14},   {true, 0x1B, 36, -1},
      {true, 0x1C, 36, 15}, {true, 0x1D, 1, 16},    {true, 0x1E, 1, 17},    {true, 0x1F, 1, 18},
      {true, 0, 0, -1},     {true, 0x7F, 0x7F, -1}, {true, 0xFF, 0xFF, -1}, {false, 0xFF, 0xFF, 23},
  };
  for (const Case& c : cases) {
    // Writing the address fields directly tests the lookup alone; no data entry runs, so no
    // parameter is applied.
    ch(0).nrpn_selected = c.nrpn;
    ch(0).rpn_msb = static_cast<uint8_t>(c.msb);
    ch(0).rpn_lsb = static_cast<uint8_t>(c.lsb);
    EXPECT_EQ(parameter_index(0), c.index) << c.nrpn << " " << c.msb << " " << c.lsb;
  }
}

TEST_F(DispatchTest, NrpnVibratoUsesTheTimeTable) {
  rpn(0, 0x01, 0x08, 100, true);  // rate: T[100] = 8.0
  // The output rate is 22050, so this is 3675 / 512 = 7.18, cut to 7.
  EXPECT_EQ(ch(0).vibrato_ratio, static_cast<int>(22050 / 6.0 / (8.0 * 2 * 32)));
  rpn(0, 0x01, 0x0A, 127, true);  // delay: T[127] = 38.0546
  // The fraction of 38.0546 is dropped.
  EXPECT_EQ(ch(0).vibrato_delay, 38);
  EXPECT_DOUBLE_EQ(kParameterTimeTable[0], 0.0248);
  EXPECT_DOUBLE_EQ(kParameterTimeTable[64], 1.0);
  EXPECT_DOUBLE_EQ(kParameterTimeTable[4], 0.0313);
  EXPECT_DOUBLE_EQ(kParameterTimeTable[126], 35.9187);
}

TEST_F(DispatchTest, DrumPanpotZeroIsRandom) {
  std::set<int> pans;
  // Each data entry of 0 draws again, so repeating it on one note collects a spread of values.
  for (int i = 0; i < 40; ++i) {
    rpn(9, 0x1C, 36, 0, true);
    ASSERT_NE(ch(9).drums[36], nullptr);
    const int pan = ch(9).drums[36]->pan;
    EXPECT_GE(pan, 0);
    EXPECT_LE(pan, 127);
    pans.insert(pan);
  }
  // A low bar for 40 draws from 128 values, so that chance repeats do not fail the test.
  EXPECT_GT(pans.size(), 5u);
  // A nonzero pan is stored as given.
  rpn(9, 0x1C, 38, 40, true);
  EXPECT_EQ(ch(9).drums[38]->pan, 40);
  rpn(9, 0x1C, 200, 40, true);  // no such drum note
  send(ME_RESET_CONTROLLERS, 9);
  EXPECT_EQ(ch(9).drums[38]->pan, -1) << "a controller reset clears drum pans";
}

TEST_F(DispatchTest, DrumParametersSwitchTheChannelToDrumsExceptLockedOnes) {
  rpn(2, 0x1A, 36, 100, true);  // drum level
  EXPECT_TRUE(is_drum_channel(2));
  // A bit in this mask locks the channel's role, so the same drum parameter that switched channel
  // 2 leaves channel 4 melodic.
  settings().drumchannel_mask |= channel_bit(4);
  rpn(4, 0x1A, 36, 100, true);
  EXPECT_FALSE(is_drum_channel(4));

  set_play_system_mode(GS_SYSTEM_MODE);
  rpn(5, 0x14, 36, 100, true);  // drum parameter 0x14 does not switch in GS mode
  EXPECT_FALSE(is_drum_channel(5));
  // The same channel does switch for 0x18, so in GS mode the outcome depends on which drum
  // parameter arrives.
  rpn(5, 0x18, 36, 100, true);
  EXPECT_TRUE(is_drum_channel(5));
}

TEST_F(DispatchTest, KeyShiftCutsSoundsOnlyOnChange) {
  // The voice is set up by hand, without a note, so its status can change only through the key
  // shift events.
  VoiceState& v = engine().voices[0];
  v.status = VOICE_KEY_DOWN;
  v.channel = 1;
  engine().song.voices_in_use = 1;
  // 64 means a shift of 0 and 66 a shift of 2; only the second differs from the stored value.
  send(ME_KEYSHIFT, 1, 64);  // the value it already has
  EXPECT_EQ(v.status, VOICE_KEY_DOWN);
  send(ME_KEYSHIFT, 1, 66);
  EXPECT_EQ(v.status, VOICE_CUT);
  EXPECT_EQ(ch(1).key_shift, 2);
}

TEST_F(DispatchTest, GsBankLsbSelectsTheModelMap) {
  struct Case {
    int lsb;
    int drum_map;
    int melodic_map;
  } cases[] = {{1, SC_55_DRUM_MAP, SC_55_TONE_MAP},
               {2, SC_88_DRUM_MAP, SC_88_TONE_MAP},
               {3, SC_88PRO_DRUM_MAP, SC_88PRO_TONE_MAP},
               {0, -1, -1},
               {4, -1, -1}};
  for (const Case& c : cases) {
    // Clears the tone maps left by the previous case; otherwise LSB 0 and 4, which select no map,
    // would not read -1.
    reset_all_channels(false);
    set_play_system_mode(GS_SYSTEM_MODE);
    // The bank bytes come before the program change because that is the step that turns them into
    // a bank and a map.
    for (int channel : {9, 0}) {
      send(ME_TONE_BANK_MSB, channel, 0);
      send(ME_TONE_BANK_LSB, channel, c.lsb);
      send(ME_PROGRAM, channel, 1);
    }
    EXPECT_EQ(ch(9).tone_map, c.drum_map) << c.lsb;
    EXPECT_EQ(ch(0).tone_map, c.melodic_map) << c.lsb;
    // The program number 1 ends up as the bank here, although the bank MSB sent was 0.
    EXPECT_EQ(ch(9).bank, 1) << "a drum channel's bank is its drum set";
  }
}

// Default and GS modes take the bank from the MSB (8, 3 gives 8), XG from the LSB (0, 3 gives 3),
// and a selecting byte above 127 gives bank 0.
TEST_F(DispatchTest, BankSelectRulesPerMode) {
  struct Case {
    int mode;
    int msb, lsb;
    int bank;
  } cases[] = {{DEFAULT_SYSTEM_MODE, 8, 3, 8}, {GS_SYSTEM_MODE, 8, 3, 8},
               {XG_SYSTEM_MODE, 0, 3, 3},      {DEFAULT_SYSTEM_MODE, 0xFF, 3, 0},
               {XG_SYSTEM_MODE, 0, 0xFF, 0},   {GM_SYSTEM_MODE, 200, 3, 0}};
  for (const Case& c : cases) {
    reset_all_channels(false);
    set_play_system_mode(c.mode);
    // Stored directly, so that bytes above 127 reach program_change as they are.
    ch(0).tone_bank_msb = static_cast<uint8_t>(c.msb);
    ch(0).tone_bank_lsb = static_cast<uint8_t>(c.lsb);
    program_change(0, 5);
    EXPECT_EQ(ch(0).bank, c.bank) << c.mode << " " << c.msb << " " << c.lsb;
    EXPECT_EQ(ch(0).program, 5);
  }
  reset_all_channels(false);
  settings().special_tonebank = 4;
  // Would select bank 8 in the mode of the first case; the setting of 4 has to win.
  ch(0).tone_bank_msb = 8;
  program_change(0, 5);
  EXPECT_EQ(ch(0).bank, 4) << "the special tone bank overrides bank selects";
}

TEST_F(DispatchTest, XgMsb127MakesDrumsForTheNextProgramChange) {
  set_play_system_mode(XG_SYSTEM_MODE);
  // The drum role arrives with the first program change but the drum set only with the second, so
  // the two programs (5, then 25) must differ to tell the steps apart.
  send(ME_TONE_BANK_LSB, 0, 0);
  send(ME_TONE_BANK_MSB, 0, 127);
  send(ME_PROGRAM, 0, 5);
  EXPECT_TRUE(is_drum_channel(0));
  EXPECT_EQ(ch(0).tone_map, XG_DRUM_MAP);
  EXPECT_EQ(ch(0).bank, 0) << "this program change still selects a tone bank (LSB 0)";
  send(ME_PROGRAM, 0, 25);
  EXPECT_EQ(ch(0).bank, 25) << "the next one selects the drum set";
  EXPECT_EQ(ch(0).program, 25);

  send(ME_TONE_BANK_MSB, 0, 0);
  send(ME_PROGRAM, 0, 1);
  EXPECT_FALSE(is_drum_channel(0)) << "MSB 0 makes it melodic again";

  // Locks channel 1 before its bank select, so the same MSB 127 and program change leave it
  // melodic.
  settings().drumchannel_mask |= channel_bit(1);
  send(ME_TONE_BANK_MSB, 1, 127);
  send(ME_PROGRAM, 1, 5);
  EXPECT_FALSE(is_drum_channel(1)) << "a locked channel keeps its role";
}

TEST_F(DispatchTest, TextEventsShowOnlyWhereTheInterfaceAsks) {
  MidiEvent lyric;
  // Fills in the event whose two data bytes refer to the stored text; the same bytes are sent
  // again in the loop.
  store_text(ME_LYRIC, "la la", &lyric, false);
  const int code = event_argument(lyric);
  struct Case {
    bool text_slot;
    int trace;
    bool shown;
    bool printed;
  } cases[] = {{true, 1, true, false},
               {true, 0, true, false},
               {false, 1, false, true},
               {false, 0, false, false}};
  // The interface's own text display takes precedence: with it on, the text is shown and not
  // printed even when tracing. Without it, tracing prints the text, and with neither nothing
  // appears.
  for (const Case& c : cases) {
    ctl.clear_calls();
    ctl.text_slot = c.text_slot;
    ctl.trace_playing = c.trace;
    send(ME_LYRIC, 0, lyric.a, lyric.b);
    auto shown = ctl.calls_named("show_text");
    EXPECT_EQ(shown.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(shown[0].a, code);
    }
    auto printed = ctl.messages_containing("la la");
    // Fatal, so that a missing message does not lead to reading an empty list.
    ASSERT_EQ(printed.size(), c.printed ? 1u : 0u);
    if (c.printed) {
      EXPECT_EQ(printed[0], "la la") << "printed without its type byte";
    }
  }
  // This is the combination that printed the lyric above, so silence below can only come from the
  // text entries themselves.
  ctl.text_slot = false;
  ctl.trace_playing = 1;
  ctl.clear_calls();
  send(ME_TEXT, 0, 0, 0);        // the empty entry 0
  send(ME_TEXT, 0, 0xFF, 0x7F);  // no such text
  EXPECT_TRUE(ctl.calls_named("message").empty());
}

TEST_F(DispatchTest, RepositioningAppliesStateOnly) {
  struct Case {
    MidiEvent event;
    int (*field)(const ChannelState&);
    int expected;
  } cases[] = {
      {ev(0, ME_PROGRAM, 3, 17), [](const ChannelState& c) { return int{c.program}; }, 17},
      {ev(0, ME_PAN, 3, 20), [](const ChannelState& c) { return int{c.pan}; }, 20},
      {ev(0, ME_KEYSHIFT, 3, 70), [](const ChannelState& c) { return int{c.key_shift}; }, 6},
      {ev(0, ME_PITCHWHEEL, 3, 0, 0), [](const ChannelState& c) { return c.pitchbend; }, 0},
      {ev(0, ME_SUSTAIN, 3, 1), [](const ChannelState& c) { return int{c.sustain}; }, 1},
  };
  for (const Case& c : cases) {
    ctl.clear_calls();
    // false means the song goes on; the end event at the bottom of this test is the one that
    // returns true.
    EXPECT_FALSE(apply_event_silently(c.event));
    EXPECT_EQ(c.field(ch(3)), c.expected);
    EXPECT_TRUE(ctl.calls.empty()) << "no shows while repositioning";
  }
  // Sets the volume to 0x1000 first, so the 0x1234 read below must come from the silent event
  // (0x34 low, 0x12 high).
  send(ME_MASTER_VOLUME, 0, 0, 0x10);
  EXPECT_FALSE(apply_event_silently(ev(0, ME_MASTER_VOLUME, 0, 0x34, 0x12)));
  EXPECT_EQ(engine().song.master_volume, 0x1234);
  EXPECT_DOUBLE_EQ(engine().song.master_gain, 0x1234 / 65535.0 * settings().amplification / 100.0);
  EXPECT_TRUE(apply_event_silently(ev(777, ME_EOT)));
  // The end event also moves the song position to its own time, even though the loaded song has
  // length 0.
  EXPECT_EQ(engine().song.song_position, 777);
}

}  // namespace
}  // namespace ondalyre::test
