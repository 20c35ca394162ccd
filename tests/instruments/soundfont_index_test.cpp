// Indexing of SoundFont banks: layers, combine rules, rules of the entry.

#include <cmath>

#include "instruments/sf2_generators.h"
#include "instruments/sf2_sample_layer.h"
#include "instruments/soundfont_fixture.h"
#include "output/play_mode.h"

namespace ondalyre::test {
namespace {

TEST_F(SoundFontTest, GlobalAndLocalZonesAtBothLevelsCombine) {
  Sf2Spec spec;
  Sf2SampleSpec s;
  s.data = sine(2000, 100);
  s.loop_start = 10;
  s.loop_end = 1000;
  s.root_key = 60;
  spec.samples = {s};
  // Instrument: global zone (loop, pan -300, coarse tune +1), two local zones.
  spec.instruments.push_back(
      {"inst",
       {Sf2Zone().set(SF_SAMPLE_MODES, 1).set(SF_PAN, -300).set(SF_COARSE_TUNE, 1),
        Sf2Zone().key_range(0, 59).sample(0),
        Sf2Zone().key_range(60, 127).set(SF_PAN, 300).set(SF_OVERRIDING_ROOT_KEY, 72).sample(0)}});
  // Preset: global zone (coarse tune +2, key range 40..100), a local zone
  // narrowing the keys further.
  spec.presets.push_back({"piano",
                          0,
                          0,
                          {Sf2Zone().key_range(40, 100).set(SF_COARSE_TUNE, 2),
                           Sf2Zone().key_range(50, 127).instrument(0)}});
  SoundFontEntry* e = index(spec);
  ASSERT_NE(e, nullptr);
  const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->layer_count, 2);

  struct Expect {
    int low_key, high_key, pan, root_key, tune;
  };
  // Ranges intersect (instrument, preset local); the preset's local zone
  // replaces its global range; tunes add (1 + 2 semitones = 300 cents).
  const Expect expected[] = {
      {50, 59, (-300 + 500) * 127 / 1000, 60, 300},
      {60, 127, (300 + 500) * 127 / 1000, 72, 300},
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const SampleLayer& l = rec->layers[static_cast<size_t>(i)];
    EXPECT_EQ(l.low_key, expected[i].low_key);
    EXPECT_EQ(l.high_key, expected[i].high_key);
    EXPECT_EQ(l.sample.pan, expected[i].pan);
    EXPECT_EQ(l.root_key, expected[i].root_key);
    EXPECT_EQ(l.tune, expected[i].tune);
    EXPECT_TRUE(l.sample.mode_flags & MODES_LOOPING);
  }
}

// A preset value meets an instrument value: most generators add, a few are
// replaced by the preset's value.
TEST_F(SoundFontTest, PresetValuesAddOrReplace) {
  auto factor = [](int cb) { return std::pow(2.0, 6.0 * ((127 - cb * 127 / 956) - 127) / 127.0); };
  struct Case {
    const char* what;
    int generator, instrument_value, preset_value;
    double volume;
    int root_key;
    bool loops;
  };
  const Case cases[] = {
      {"attenuation adds", SF_ATTENUATION, 100, 150, factor(250), 60, true},
      {"overriding root key is replaced", SF_OVERRIDING_ROOT_KEY, 72, 50, 1.0, 50, true},
      {"sample modes are replaced", SF_SAMPLE_MODES, 1, 0, 1.0, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_soundfonts();
    Sf2Zone zone;
    if (c.generator != SF_SAMPLE_MODES) zone.set(SF_SAMPLE_MODES, 1);
    zone.set(c.generator, c.instrument_value);
    Sf2Spec spec = single_layer_bank(zone);
    spec.presets[0].zones = {Sf2Zone().set(c.generator, c.preset_value).instrument(0)};
    SoundFontEntry* e = index(spec);
    ASSERT_NE(e, nullptr);
    const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
    ASSERT_NE(rec, nullptr);
    const SampleLayer& l = rec->layers[0];
    EXPECT_NEAR(l.sample.volume, c.volume, 1e-9);
    EXPECT_EQ(l.root_key, c.root_key);
    EXPECT_EQ((l.sample.mode_flags & MODES_LOOPING) != 0, c.loops);
  }
}

TEST_F(SoundFontTest, ExcludeRulesKeepPresetsOutOfTheIndex) {
  Sf2Spec spec = single_layer_bank(Sf2Zone().key_range(36, 36), 0, 0);
  spec.presets.push_back({"one", 1, 0, {Sf2Zone().instrument(0)}});
  spec.presets.push_back({"kit", 0, 128, {Sf2Zone().instrument(0)}});
  std::string path = write(spec);
  register_soundfont(path.c_str(), -1, -1, -1, -1);
  ASSERT_EQ(add_exclude_rule(0, 0, -1), 0);
  ASSERT_EQ(add_exclude_rule(128, 0, 36), 0);
  init_soundfonts();
  const SoundFontEntry& e = *soundfont_entries().front();
  EXPECT_EQ(find_preset_record(e, 0, 0, -1, 0), nullptr);
  EXPECT_NE(find_preset_record(e, 0, 1, -1, 0), nullptr);
  EXPECT_EQ(find_preset_record(e, 128, 0, 36, 0), nullptr);
}

TEST_F(SoundFontTest, RulesNeedACurrentSoundFont) {
  EXPECT_EQ(add_exclude_rule(0, 0, -1), 1);
  EXPECT_EQ(add_order_rule(0, 0, -1, 1), 1);
}

TEST_F(SoundFontTest, DrumKitOtherThanZeroIgnoresInstrumentZero) {
  struct Case {
    int kit;
    bool indexed;
  };
  for (Case c : {Case{0, true}, Case{8, false}}) {
    SCOPED_TRACE(c.kit);
    reset_soundfonts();
    SoundFontEntry* e = index(single_layer_bank(Sf2Zone().key_range(36, 40), 128, c.kit));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(find_preset_record(*e, 128, c.kit, 36, 0) != nullptr, c.indexed);
    // The drum set exists either way.
    EXPECT_NE(find_bank(true, c.kit), nullptr);
  }
}

// An instrument zone without a sample descends into the instrument again;
// the second descent is refused and ends the preset, so the recursion stops
// and the zones after it are not indexed.
TEST_F(SoundFontTest, ZoneWithoutSampleRecursesOnceThenEndsThePreset) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.instruments[0].zones = {Sf2Zone().key_range(0, 63).sample(0), Sf2Zone().key_range(64, 99),
                               Sf2Zone().key_range(100, 127).sample(0)};
  spec.presets.push_back({"after", 1, 0, {Sf2Zone().instrument(0)}});
  spec.presets[1].zones[0] = Sf2Zone().key_range(0, 63).instrument(0);
  testing::internal::CaptureStderr();
  SoundFontEntry* e = index(spec);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(err.find("parse_layer: too deep instrument level\n"), std::string::npos);
  const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
  ASSERT_NE(rec, nullptr);
  // Only the first zone: in the descent the ranges 0..63 and 64..99 do not
  // meet, and the zone 100..127 comes after the end.
  ASSERT_EQ(rec->layer_count, 1);
  EXPECT_EQ(rec->layers[0].low_key, 0);
  // The next preset, whose key range keeps it out of the descent, is indexed.
  const PresetRecord* next = find_preset_record(*e, 0, 1, -1, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->layer_count, 1);
}

TEST_F(SoundFontTest, DrumRecordsAreKeyedByNoteToneRecordsByAnyKey) {
  Sf2Spec spec = single_layer_bank(Sf2Zone().key_range(36, 36), 128, 0);
  spec.presets.push_back({"tone", 0, 0, {Sf2Zone().instrument(0)}});
  SoundFontEntry* e = index(spec);
  ASSERT_NE(e, nullptr);
  const PresetRecord* drum = find_preset_record(*e, 128, 0, 36, 0);
  ASSERT_NE(drum, nullptr);
  EXPECT_EQ(drum->keynote, 36);
  EXPECT_EQ(drum->layers[0].sample.fixed_note, 36);
  const PresetRecord* tone = find_preset_record(*e, 0, 0, -1, 0);
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->keynote, -1);
  EXPECT_EQ(find_preset_record(*e, 128, 0, 37, 0), nullptr);
}

TEST(SoundFontAttenuation, FactorFollowsGenerator48) {
  struct Case {
    bool set;
    int value;
    double factor;
  };
  const Case cases[] = {
      {false, 0, 1.0},
      {true, 0, 1.0},
      {true, -20, 1.0},
      {true, 480, std::pow(2.0, 6.0 * (64 - 127) / 127.0)},
      {true, 956, std::pow(2.0, 6.0 * (0 - 127) / 127.0)},
      {true, 957, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    GeneratorSet set;
    set.value[SF_ATTENUATION] = c.value;
    set.mark[SF_ATTENUATION] = c.set ? SF_SET_LOCAL : SF_NOT_SET;
    EXPECT_DOUBLE_EQ(attenuation_factor(set), c.factor);
  }
}

// LFO frequencies of preset and instrument add up: the largest sums give
// rates that saturate instead of overflowing.
TEST_F(SoundFontTest, LfoRatesFromSummedFrequenciesSaturate) {
  SoundFontEntry* e = index(summed_lfo_frequency_bank(sine(1000, 100)));
  ASSERT_NE(e, nullptr);
  const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
  ASSERT_NE(rec, nullptr);
  const Sample& s = rec->layers[0].sample;
  EXPECT_EQ(s.tremolo_phase_step, INT32_MAX);
  EXPECT_EQ(s.vibrato_ctl_ratio, INT32_MAX);
}

// The engine plays level steps (1 << 22) at 3/127 octave of amplitude each:
// 100 dB is this many steps.
const double kStepsPer100Db = 100.0 / (20 * std::log10(2.0) * 3 / 127);

// Selects no output mode and sets the rate and control ratio the layers are
// made for; the mode comes back at the end of the scope.
struct OutputFor {
  PlayMode* saved = selected_play_mode();
  OutputFor(int rate, int control_ratio) {
    selected_play_mode() = nullptr;
    settings().output_rate = rate;
    settings().control_ratio = control_ratio;
  }
  ~OutputFor() { selected_play_mode() = saved; }
};

// The envelope stages and the LFOs of a looping layer, at 44100 Hz with a
// control ratio of 44: attack and hold take their times, decay and release
// fall 100 dB in theirs, the sustain sits 30 dB (211 steps) below the top.
TEST_F(SoundFontTest, EnvelopeAndLfosFromTheirGenerators) {
  OutputFor output(44100, 44);
  SoundFontEntry* e =
      index(single_layer_bank(Sf2Zone()
                                  .set(SF_SAMPLE_MODES, 1)
                                  .set(SF_ATTACK_VOL_ENV, 0)       // 1000 ms
                                  .set(SF_HOLD_VOL_ENV, -1200)     // 500 ms
                                  .set(SF_DECAY_VOL_ENV, 1200)     // 2000 ms
                                  .set(SF_SUSTAIN_VOL_ENV, 300)    // 30 dB: level 44
                                  .set(SF_MOD_LFO_TO_VOLUME, 120)  // depth 128 -> 127
                                  .set(SF_FREQ_MOD_LFO, 0)
                                  .set(SF_VIB_LFO_TO_PITCH, 100)
                                  .set(SF_FREQ_VIB_LFO, 1200)));
  ASSERT_NE(e, nullptr);
  const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
  ASSERT_NE(rec, nullptr);
  const Sample& s = rec->layers[0].sample;
  auto rate = [](double steps, double ms) {
    return static_cast<int32_t>(steps * (1 << 22) / 44100 * 44 * 1000 / std::max(ms, 6.0));
  };
  const int32_t levels[6] = {255, 250, 44, 5, 4, 4};
  const int32_t rates[6] = {rate(255, 1000),         rate(5, 500), rate(kStepsPer100Db, 2000),
                            rate(kStepsPer100Db, 6), 200 << 22,    200 << 22};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.stage_level[i], levels[i] << 22);
    EXPECT_NEAR(s.stage_rate[i], rates[i], 1);
  }
  EXPECT_TRUE(s.mode_flags & MODES_ENVELOPE);
  EXPECT_TRUE(s.mode_flags & MODES_SUSTAIN);
  EXPECT_FALSE(s.silent_sustain);
  EXPECT_EQ(s.tremolo_depth, 127);
  EXPECT_EQ(s.tremolo_phase_step, 8176 * 32768);
  EXPECT_EQ(s.vibrato_depth, 64);
  EXPECT_EQ(s.vibrato_ctl_ratio, int64_t{16352} * 44100 * 38 / 64);
}

// Envelope generators at and beyond the ends of their ranges, alone or
// summed from preset and instrument, at the slowest and the fastest control
// steps: every stage moves (a rate of at least 1), no stage takes longer than
// the longest time its generator can name, and a sustain beyond 144 dB or
// below 0 is held at that end.
TEST_F(SoundFontTest, EnvelopeGeneratorsBeyondTheirRangesAreHeldToThem) {
  struct Case {
    const char* what;
    int generator;
    int instrument_value;
    int preset_value;  // added by the preset zone; 0: none
    int level2;        // the sustain level expected
    bool silent;
  };
  const Case cases[] = {
      {"release 0 s", SF_RELEASE_VOL_ENV, -32768, 0, 250, false},
      {"release 100 s", SF_RELEASE_VOL_ENV, 8000, 0, 250, false},
      {"release summed past 100 s", SF_RELEASE_VOL_ENV, 8000, 8000, 250, false},
      {"attack beyond 100 s", SF_ATTACK_VOL_ENV, 32767, 0, 250, false},
      {"hold beyond 18 s", SF_HOLD_VOL_ENV, 32767, 0, 250, false},
      {"decay beyond 100 s", SF_DECAY_VOL_ENV, 32767, 0, 250, false},
      {"decay 0 s", SF_DECAY_VOL_ENV, -32768, 0, 250, false},
      {"negative sustain", SF_SUSTAIN_VOL_ENV, -1000, 0, 250, false},
      {"sustain 36 dB, the bottom", SF_SUSTAIN_VOL_ENV, 360, 0, 2, false},
      {"sustain 1440 cB", SF_SUSTAIN_VOL_ENV, 1440, 0, 0, true},
      {"sustain above 1440 cB", SF_SUSTAIN_VOL_ENV, 32767, 0, 0, true},
      {"sustain summed above 1440 cB", SF_SUSTAIN_VOL_ENV, 1000, 1000, 0, true},
  };
  const struct { int rate, control_ratio; } outputs[] = {{8000, 1}, {48000, 255}};
  for (const auto& out : outputs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(out.rate) + "/" +
                   std::to_string(out.control_ratio));
      reset_soundfonts();
      OutputFor output(out.rate, out.control_ratio);
      Sf2Spec spec =
          single_layer_bank(Sf2Zone().set(SF_SAMPLE_MODES, 1).set(c.generator, c.instrument_value));
      if (c.preset_value != 0)
        spec.presets[0].zones = {Sf2Zone().set(c.generator, c.preset_value).instrument(0)};
      SoundFontEntry* e = index(spec);
      ASSERT_NE(e, nullptr);
      const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
      ASSERT_NE(rec, nullptr);
      const Sample& s = rec->layers[0].sample;
      EXPECT_EQ(s.stage_level[2], c.level2 << 22);
      EXPECT_EQ(s.silent_sustain, c.silent);
      // Seconds each stage takes over its whole way at its rate: 101.6 s
      // and 18 s at the longest, and a little for a whole rate.
      const int32_t from[4] = {0, 255 << 22, 250 << 22, 250 << 22};
      const double longest[4] = {102, 18.1, 102, 102};
      for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(s.stage_rate[i], 1);
        const double steps =
            std::abs(static_cast<double>(s.stage_level[i]) - from[i]) / s.stage_rate[i];
        EXPECT_LE(steps * out.control_ratio / out.rate, longest[i]);
      }
    }
  }
}

TEST_F(SoundFontTest, SampleModesDecideLoopEnvelopeAndEnd) {
  struct Case {
    int modes;
    uint8_t flags;
    int64_t data_end;  // points
  };
  // The sample has 1000 points, loop 100..900.
  const Case cases[] = {
      {0, MODES_16BIT, 1000},
      {1, MODES_16BIT | MODES_LOOPING | MODES_SUSTAIN | MODES_ENVELOPE, 1000},
      {3, MODES_16BIT | MODES_LOOPING | MODES_SUSTAIN | MODES_ENVELOPE, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes);
    reset_soundfonts();
    SoundFontEntry* e = index(single_layer_bank(Sf2Zone().set(SF_SAMPLE_MODES, c.modes)));
    ASSERT_NE(e, nullptr);
    const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
    ASSERT_NE(rec, nullptr);
    const Sample& s = rec->layers[0].sample;
    EXPECT_EQ(s.mode_flags, c.flags);
    EXPECT_EQ(s.data_end, c.data_end << FRACTION_BITS);
    EXPECT_EQ(s.loop_start, int64_t{100} << FRACTION_BITS);
    EXPECT_EQ(s.loop_end, int64_t{900} << FRACTION_BITS);
    EXPECT_EQ(s.stage_level[0], c.modes == 0 ? 0 : 255 << 22);
  }
}

TEST_F(SoundFontTest, OrderRulesAndDefaultOrder) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.presets.push_back({"one", 1, 0, {Sf2Zone().instrument(0)}});
  std::string path = write(spec);
  register_soundfont(path.c_str(), 1, -1, -1, -1);  // default order 1
  ASSERT_EQ(add_order_rule(0, 1, -1, 0), 0);        // preset 1 back to 0
  init_soundfonts();
  EXPECT_EQ(soundfont_before_patch(false, 0, 0), nullptr);
  EXPECT_NE(soundfont_after_patch(false, 0, 0), nullptr);
  EXPECT_NE(soundfont_before_patch(false, 0, 1), nullptr);
  EXPECT_EQ(soundfont_after_patch(false, 0, 1), nullptr);
}

TEST_F(SoundFontTest, Version1AdjustsLoopsAndMarksRomSamples) {
  Sf2Spec spec;
  spec.version = 1;
  spec.minor_version = 0;
  // Samples 0 and 1 start above 0 (ROM); sample 2 starts at 0 and it and
  // every later one are RAM samples.
  for (int i = 0; i < 4; ++i) {
    Sf2SampleSpec s;
    s.name = "s" + std::to_string(i);
    s.data = sine(600, 50);
    s.loop_start = 100;
    s.loop_end = 200;
    spec.samples.push_back(s);
  }
  spec.samples[2].start = 0;  // header says 0; data are the same points
  spec.samples[2].end = 600;
  spec.samples[2].header_loop_start = 100;
  spec.samples[2].header_loop_end = 200;
  spec.sample_padding = 0;
  spec.samples[0].start = 600;  // pretend sample 0 lies after it
  spec.samples[0].end = 1200;
  spec.samples[0].header_loop_start = 700;
  spec.samples[0].header_loop_end = 800;
  for (int i = 0; i < 4; ++i) {
    spec.instruments.push_back(
        {"i" + std::to_string(i), {Sf2Zone().set(SF_SAMPLE_MODES, 1).sample(i)}});
    spec.presets.push_back(
        {"p" + std::to_string(i), static_cast<uint16_t>(i), 0, {Sf2Zone().instrument(i)}});
  }
  SoundFontEntry* e = index(spec);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->version, 1);
  EXPECT_EQ(find_preset_record(*e, 0, 0, -1, 0), nullptr);
  EXPECT_EQ(find_preset_record(*e, 0, 1, -1, 0), nullptr);
  for (int p : {2, 3}) {
    SCOPED_TRACE(p);
    const PresetRecord* rec = find_preset_record(*e, 0, p, -1, 0);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->layers[0].sample.loop_start, int64_t{101} << FRACTION_BITS);
    EXPECT_EQ(rec->layers[0].sample.loop_end, int64_t{202} << FRACTION_BITS);
    EXPECT_EQ(rec->layers[0].scale_tuning, 100);
  }
}

// Version 1 amounts are converted after the preset zone was merged in, and
// a preset value only fills what the instrument zone left unset.
TEST_F(SoundFontTest, Version1ZonesAreConvertedAfterMerging) {
  struct Case {
    const char* what;
    Sf2Zone instrument, preset;
    int root_key, tune, scale;
    double volume;
    int pan;
  };
  const double v64 = std::pow(2.0, 6.0 * (48 - 127) / 127.0);  // 64 -> 595 cB -> k = 48
  const Case cases[] = {
      {"tuning in hundredths", Sf2Zone().set(SF_VERSION1_TUNING, 6230), Sf2Zone(), 62, -30, 100,
       1.0, 63},
      {"tune of -50 or less moves up a key", Sf2Zone().set(SF_VERSION1_TUNING, 6270), Sf2Zone(), 63,
       30, 100, 1.0, 63},
      {"scale tuning flag halves the tune",
       Sf2Zone().set(SF_VERSION1_TUNING, 6270).set(SF_SCALE_TUNING, 1), Sf2Zone(), 63, 15, 50, 1.0,
       63},
      {"attenuation and pan", Sf2Zone().set(SF_ATTENUATION, 64).set(SF_PAN, 127), Sf2Zone(), 60, 0,
       100, v64, 127},
      {"preset fills an unset value", Sf2Zone(), Sf2Zone().set(SF_ATTENUATION, 64), 60, 0, 100, v64,
       63},
      {"instrument value wins", Sf2Zone().set(SF_ATTENUATION, 64),
       Sf2Zone().set(SF_ATTENUATION, 10), 60, 0, 100, v64, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_soundfonts();
    Sf2Spec spec = single_layer_bank(c.instrument);
    spec.version = 1;
    spec.minor_version = 0;
    Sf2Zone preset = c.preset;
    spec.presets[0].zones = {preset.instrument(0)};
    SoundFontEntry* e = index(spec);
    ASSERT_NE(e, nullptr);
    const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
    ASSERT_NE(rec, nullptr);
    const SampleLayer& l = rec->layers[0];
    EXPECT_EQ(l.root_key, c.root_key);
    EXPECT_EQ(l.tune, c.tune);
    EXPECT_EQ(l.scale_tuning, c.scale);
    EXPECT_NEAR(l.sample.volume, c.volume, 1e-9);
    EXPECT_EQ(l.sample.pan, c.pan);
  }
}

TEST_F(SoundFontTest, RomSamplesAreSkipped) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.samples[0].type = 0x8001;
  SoundFontEntry* e = index(spec);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(find_preset_record(*e, 0, 0, -1, 0), nullptr);
}

TEST_F(SoundFontTest, RemovedEntryKeepsItsPlaceAndIsReused) {
  register_soundfont("a.sf2", -1, 1, 1, -1);
  SoundFontEntry* a = current_soundfont();
  EXPECT_TRUE(a->cutoff_allowed);
  EXPECT_TRUE(a->resonance_allowed);
  register_soundfont("b.sf2", 2, -1, -1, 50);
  unregister_soundfont("a.sf2");
  ASSERT_EQ(soundfont_entries().size(), 2u);
  EXPECT_FALSE(soundfont_entries()[1]->has_name);
  register_soundfont("c.sf2", -1, -1, -1, -1);
  ASSERT_EQ(soundfont_entries().size(), 2u);
  const SoundFontEntry& c = *soundfont_entries()[1];
  EXPECT_EQ(&c, a);
  EXPECT_EQ(c.name, "c.sf2");
  EXPECT_FALSE(c.cutoff_allowed);  // a fresh entry, not a's settings
  EXPECT_EQ(c.default_order, 0);
  // Changing an existing entry keeps what is not given.
  register_soundfont("b.sf2", -1, 1, -1, -1);
  const SoundFontEntry& b = *soundfont_entries()[0];
  EXPECT_EQ(b.default_order, 2);
  EXPECT_DOUBLE_EQ(b.amp, 0.5);
  EXPECT_TRUE(b.cutoff_allowed);
}

TEST_F(SoundFontTest, TuningFromRootKeyOverrideScaleAndTunes) {
  struct Case {
    const char* what;
    Sf2Zone zone;
    int correction;
    int root_key, tune, scale;
  };
  const Case cases[] = {
      {"recorded pitch", Sf2Zone(), 0, 60, 0, 100},
      {"pitch correction", Sf2Zone(), -7, 60, -7, 100},
      {"overriding root key", Sf2Zone().set(SF_OVERRIDING_ROOT_KEY, 69), 0, 69, 0, 100},
      {"overriding root key -1 means none", Sf2Zone().set(SF_OVERRIDING_ROOT_KEY, -1), 0, 60, 0,
       100},
      {"fine and coarse tune", Sf2Zone().set(SF_FINE_TUNE, 30).set(SF_COARSE_TUNE, -2), 0, 60, -170,
       100},
      {"scale tuning", Sf2Zone().set(SF_SCALE_TUNING, 50).set(SF_FINE_TUNE, 30), 0, 60, 15, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_soundfonts();
    Sf2Spec spec = single_layer_bank(c.zone);
    spec.samples[0].correction = static_cast<int8_t>(c.correction);
    SoundFontEntry* e = index(spec);
    ASSERT_NE(e, nullptr);
    const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
    ASSERT_NE(rec, nullptr);
    const SampleLayer& l = rec->layers[0];
    EXPECT_EQ(l.root_key, c.root_key);
    EXPECT_EQ(l.tune, c.tune);
    EXPECT_EQ(l.scale_tuning, c.scale);
    // The root frequency is the key's frequency moved by the tune.
    double f = 440000.0 * std::pow(2.0, (c.root_key - 69 - c.tune / 100.0) / 12.0);
    EXPECT_NEAR(l.sample.root_frequency, f, f * 0.001);
  }
}

}  // namespace
}  // namespace ondalyre::test
