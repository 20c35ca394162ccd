// load_patch_file: conversions, mode rules, data handling and bad files.

#include <cmath>
#include <cstring>

#include "instruments/instrument_fixture.h"

namespace ondalyre::test {
namespace {

using PatchLoaderTest = InstrumentTest;

// Builds a rising ramp in steps of 256, so 256 frames run from -32768 to 32512. The low byte of
// every value is zero, which lets the same values pass through 8-bit storage without loss. Past
// 256 frames the cast wraps and the ramp starts again at -32768.
GusSampleSpec ramp_sample(size_t frames) {
  GusSampleSpec s;
  for (size_t i = 0; i < frames; ++i) s.values.push_back(static_cast<int16_t>((i * 256) - 32768));
  return s;
}

TEST_F(PatchLoaderTest, EightBitUnsignedLoopKeepsFractionsAndData) {
  GusSampleSpec s = ramp_sample(256);
  s.sixteen_bit = false;
  s.unsigned_data = true;
  s.looping = true;
  s.loop_start = 100;
  s.loop_end = 200;
  // The low nibble belongs to the loop start and the high nibble to the loop end, both in
  // sixteenths of a frame. Start 100 with nibble 3 becomes 100 3/16.
  s.loop_fractions = 0x53;
  GusPatchSpec spec;
  spec.samples = {s};
  Instrument* inst = load(write_patch("u8.pat", spec));
  ASSERT_NE(inst, nullptr);
  const Sample& out = inst->samples[0];
  // Positions carry 12 fraction bits, so a sixteenth is 1 << 8: 409600 + 768 = 410368 here.
  EXPECT_EQ(out.loop_start, (int64_t{100} << 12) | (3 << 8));
  EXPECT_EQ(out.loop_end, (int64_t{200} << 12) | (5 << 8));
  EXPECT_EQ(out.data_end, int64_t{256} << 12);
  ASSERT_EQ(out.data_length, 256u);
  // Checks both ends and the middle. Frame 128 is the zero crossing, where a wrong sign conversion
  // of unsigned bytes would show as a jump of 32768.
  for (size_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(out.data[i], s.values[i]) << i;
  // The spec sets the loop but not sustain; the loader adds sustain to a looping sample when
  // stripping is left at -1.
  EXPECT_EQ(out.mode_flags & (MODES_LOOPING | MODES_SUSTAIN), MODES_LOOPING | MODES_SUSTAIN);
}

TEST_F(PatchLoaderTest, SixteenBitSignedDataAndFrequencies) {
  GusSampleSpec s;
  s.values = {0, 1000, -1000, 32767, -32768};
  s.sample_rate = 32000;
  s.root_frequency = 261626;
  s.panning = 0;
  GusPatchSpec spec;
  spec.samples = {s};
  // The amp of 100 is a percentage and gives the volume of exactly 1.0 checked below.
  Instrument* inst = load(write_patch("s16.pat", spec), 100);
  ASSERT_NE(inst, nullptr);
  const Sample& out = inst->samples[0];
  EXPECT_EQ(inst->type, INSTRUMENT_PATCH);
  EXPECT_EQ(std::vector<int16_t>(out.data, out.data + 5), s.values);
  EXPECT_EQ(out.data_end, int64_t{5} << 12);
  EXPECT_EQ(out.sample_rate, 32000);
  EXPECT_EQ(out.root_frequency, 261626);
  EXPECT_EQ(out.pan, 4);
  EXPECT_EQ(out.low_velocity, 0);
  EXPECT_EQ(out.high_velocity, 127);
  EXPECT_DOUBLE_EQ(out.volume, 1.0);
  // The sample holds the buffer its data points into.
  ASSERT_NE(out.data_ref, nullptr);
  EXPECT_EQ(out.data, out.data_ref->values());
}

// A rate byte of 0x3F becomes 63 << 9 = 32256, times the control ratio 44 = 1419264, shifted left
// by 9 = 726663168. Fast decay shifts by one bit more, which doubles it. The release byte 0x96
// gives 22 << 3 = 176, times 44 = 7744, shifted by 9 = 3964928. The fixture's 44100 Hz output
// keeps the rate scaling at one.
TEST_F(PatchLoaderTest, EnvelopeRatesFollowOutputRateControlRatioAndFastDecay) {
  struct Case {
    int fast_decay;
    int modify_release;
    int32_t stage0;
    int32_t stage3;
    int32_t level3;
  } cases[] = {
      {0, 0, 726663168, 726663168, 0},
      {1, 0, 1453326336, 1453326336, 0},
      // Release table row 1 (-R 0): stage 3 rate byte 0x96, offset 0xAA.
      {0, 1, 726663168, 3964928, 0xAA << 22},
  };
  for (const Case& c : cases) {
    // Each pass rewrites env.pat and loads it with the same parameters, so without this reset the
    // cache would hand back the instrument of the previous case.
    reset_instrument_tables();
    // The settings must be in place before the load, because the envelope is converted then and
    // the results are stored in the sample.
    settings().fast_decay = c.fast_decay;
    settings().modify_release = c.modify_release;
    GusPatchSpec spec = simple_patch({1, 2, 3});
    spec.samples[0].envelope_rates = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    spec.samples[0].envelope_offsets = {250, 200, 150, 0, 0, 0};
    Instrument* inst = load(write_patch("env.pat", spec));
    ASSERT_NE(inst, nullptr);
    const Sample& out = inst->samples[0];
    EXPECT_EQ(out.stage_rate[0], c.stage0) << c.fast_decay << c.modify_release;
    EXPECT_EQ(out.stage_rate[3], c.stage3) << c.fast_decay << c.modify_release;
    // Offsets are stored shifted left by 22 bits; the largest used here, 250, still fits a signed
    // 32-bit level.
    EXPECT_EQ(out.stage_level[1], 200 << 22);
    EXPECT_EQ(out.stage_level[3], c.level3);
  }
}

// The expected numbers come from integer divisions that drop the remainder. The vibrato sweep is
// computed from the already truncated ratio 523 and gives 1476; the exact quotient 523.69 would
// give 1478, so the order of the divisions matters.
TEST_F(PatchLoaderTest, TremoloAndVibratoConversions) {
  GusPatchSpec spec = simple_patch({1, 2, 3});
  GusSampleSpec& s = spec.samples[0];
  s.tremolo_sweep = 10;
  s.tremolo_rate = 50;
  s.tremolo_depth = 30;
  s.vibrato_sweep = 20;
  s.vibrato_rate = 50;
  s.vibrato_depth = 40;
  // A second sample whose rates are set but whose depths are 0: no LFOs.
  GusSampleSpec flat = s;
  flat.tremolo_depth = 0;
  flat.vibrato_depth = 0;
  spec.samples.push_back(flat);
  Instrument* inst = load(write_patch("lfo.pat", spec));
  ASSERT_NE(inst, nullptr);
  const Sample& out = inst->samples[0];
  // (44 * 38 << 16) / (44100 * 10), (44 * 1024 * 50 * 32) / (44100 * 38)
  EXPECT_EQ(out.tremolo_sweep_step, 248);
  EXPECT_EQ(out.tremolo_phase_step, 43);
  EXPECT_EQ(out.tremolo_depth, 30);
  // (44100 * 38) / (50 * 64); 523 * 38 * 65536 / (44100 * 20)
  EXPECT_EQ(out.vibrato_ctl_ratio, 523);
  EXPECT_EQ(out.vibrato_sweep_step, 1476);
  EXPECT_EQ(out.vibrato_depth, 40);
  const Sample& none = inst->samples[1];
  EXPECT_EQ(none.tremolo_phase_step, 0);
  EXPECT_EQ(none.tremolo_sweep_step, 0);
  EXPECT_EQ(none.vibrato_ctl_ratio, 0);
  EXPECT_EQ(none.vibrato_depth, 0);
  EXPECT_TRUE(has_message(" * no tremolo"));
}

// Runs the loader's mode rules as a table. With a loop, sustain is added and the envelope stays
// unless its rates or last offset look odd. Without sustain the envelope goes too, unless the
// caller asks to keep it.
TEST_F(PatchLoaderTest, StripAndKeepRules) {
  constexpr uint8_t L = MODES_LOOPING, P = MODES_PINGPONG, S = MODES_SUSTAIN, E = MODES_ENVELOPE,
                    B16 = MODES_16BIT;
  struct Case {
    const char* what;
    uint8_t modes;  // as written (16-bit always)
    // -1 leaves the decision to the loader, 0 keeps the feature and 1 removes it.
    int strip_loop, strip_envelope;
    bool all_rates_63;
    uint8_t offset5;
    uint8_t expected;
    // A part of the expected message; null means that no message is checked for the row.
    const char* note;
  } cases[] = {
      {"no loop, auto", S | E, -1, -1, false, 0, 0, "No loop, removing sustain and envelope"},
      {"no loop, keep env", S | E, -1, 0, false, 0, S | E, nullptr},
      {"loop gets sustain", L | E, -1, -1, false, 0, L | S | E, nullptr},
      {"loop, all rates 63", L | E, -1, -1, true, 0, L | S, "Weirdness, removing envelope"},
      {"loop, offset 5 above 99", L | E, -1, -1, false, 100, L | S, "Weirdness"},
      {"ping-pong without sustain", P | E, -1, -1, false, 0, P, "No sustain, removing envelope"},
      {"strip loop", L | P | E, 1, 0, false, 0, E, "Removing loop and/or sustain"},
      {"strip env", L | E, -1, 1, false, 0, L | S, "Removing envelope"},
  };
  for (const Case& c : cases) {
    // All rows share one file name and several share the same load parameters, so a cached
    // instrument would hide the later rows.
    reset_instrument_tables();
    // Drops the messages of earlier rows, so that a note can match only what this load reports.
    ctl_.clear_calls();
    GusPatchSpec spec = simple_patch(std::vector<int16_t>(64, 100));
    GusSampleSpec& s = spec.samples[0];
    s.extra_modes = c.modes;
    s.loop_start = 8;
    s.loop_end = 32;
    s.envelope_rates = c.all_rates_63 ? std::array<uint8_t, 6>{63, 63, 63, 63, 63, 63}
                                      : std::array<uint8_t, 6>{10, 20, 30, 40, 50, 60};
    s.envelope_offsets = {250, 240, 230, 20, 10, c.offset5};
    Instrument* inst = load(write_patch("modes.pat", spec), 100, c.strip_loop, c.strip_envelope);
    ASSERT_NE(inst, nullptr) << c.what;
    // Compares the whole flag byte, so a flag left over by mistake fails as well as a missing one.
    EXPECT_EQ(inst->samples[0].mode_flags, c.expected | B16) << c.what;
    if (c.note != nullptr) {
      EXPECT_TRUE(has_message(c.note)) << c.what;
    }
  }
}

// Turning the data around mirrors the loop and swaps its ends. Frames 2 to 4 of 10 hold 30, 40,
// 50; afterwards they sit at 5 to 7 as 50, 40, 30, so the loop runs from 10 - 5 = 5 to 10 - 2 = 8.
// The reverse flag is cleared, since the data now plays forwards.
TEST_F(PatchLoaderTest, ReversedSampleIsTurnedAroundAndLoops) {
  GusPatchSpec spec = simple_patch({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
  GusSampleSpec& s = spec.samples[0];
  s.reversed = true;
  s.loop_start = 2;
  s.loop_end = 5;
  Instrument* inst = load(write_patch("rev.pat", spec), 100, 0, 0);
  ASSERT_NE(inst, nullptr);
  const Sample& out = inst->samples[0];
  EXPECT_EQ(std::vector<int16_t>(out.data, out.data + 10),
            (std::vector<int16_t>{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
  EXPECT_EQ(out.loop_start, int64_t{10 - 5} << 12);
  EXPECT_EQ(out.loop_end, int64_t{10 - 2} << 12);
  EXPECT_EQ(out.mode_flags & (MODES_REVERSE | MODES_LOOPING), MODES_LOOPING);
  const CtlCall* warning = find_message("Reverse loop in");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->a, MSG_WARNING);
}

// An amp of -1 takes the gain from the peak magnitude: 32768 / 16384 = 2.0. The magnitude of
// -32768 does not fit 16 bits, so that row also guards the width of the peak. A given amp wins
// over the peak: 120 gives 1.2 although the peak is only 100.
TEST_F(PatchLoaderTest, VolumeFromAmpOrPeak) {
  struct Case {
    std::vector<int16_t> values;
    int amp;
    double volume;
  } cases[] = {
      {{0, 16384, -100}, -1, 2.0},
      {{0, -32768, 5}, -1, 1.0},
      {{0, 100, 0}, 120, 1.2},
  };
  for (const Case& c : cases) {
    reset_instrument_tables();
    Instrument* inst = load(write_patch("vol.pat", simple_patch(c.values)), c.amp);
    ASSERT_NE(inst, nullptr);
    EXPECT_DOUBLE_EQ(inst->samples[0].volume, c.volume);
  }
  // An all-zero sample has no peak: its gain only has to be finite.
  Instrument* silent = load(write_patch("zero.pat", simple_patch({0, 0, 0, 0})));
  ASSERT_NE(silent, nullptr);
  EXPECT_TRUE(std::isfinite(silent->samples[0].volume));
}

// With tail stripping on, the 40 frames after the loop end at 60 no longer count as data.
TEST_F(PatchLoaderTest, StripTailEndsDataAtLoopEnd) {
  GusPatchSpec spec = simple_patch(std::vector<int16_t>(100, 1));
  spec.samples[0].looping = true;
  spec.samples[0].loop_start = 10;
  spec.samples[0].loop_end = 60;
  Instrument* inst = load(write_patch("tail.pat", spec), 100, -1, -1, 1);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->samples[0].data_end, int64_t{60} << 12);
}

// The amp is part of the cache key: the same path and amp return the same pointer, while another
// amp makes a second entry beside the first, hence the size of 2.
TEST_F(PatchLoaderTest, CacheHitsOnSameParametersOnly) {
  std::string path = write_patch("cache.pat", simple_patch({1, 2, 3}));
  Instrument* first = load(path, 100);
  ASSERT_NE(first, nullptr);
  ctl_.clear_calls();
  EXPECT_EQ(load(path, 100), first);
  EXPECT_TRUE(has_message(" * Cached"));
  ctl_.clear_calls();
  Instrument* louder = load(path, 150);
  ASSERT_NE(louder, nullptr);
  EXPECT_NE(louder, first);
  EXPECT_FALSE(has_message(" * Cached"));
  EXPECT_EQ(instrument_cache_size(), 2);
}

TEST_F(PatchLoaderTest, FindsNameWithPatSuffix) {
  std::string path = write_patch("piano.pat", simple_patch({1, 2, 3}));
  // Cuts the four characters of ".pat", so the load succeeds only by trying the suffix itself.
  std::string bare = path.substr(0, path.size() - 4);
  EXPECT_NE(load(bare), nullptr);
}

TEST_F(PatchLoaderTest, MacBinaryPrefixIsSkipped) {
  GusPatchSpec spec = simple_patch({5, 6, 7});
  spec.macbinary = true;
  Instrument* inst = load(write_patch("mac.pat", spec), 100);
  ASSERT_NE(inst, nullptr);
  // The last frame is right only if header and data were both read from behind the prefix.
  EXPECT_EQ(inst->samples[0].data[2], 7);
}

TEST_F(PatchLoaderTest, OldMagicAndMultipleSamplesLoad) {
  GusPatchSpec spec = simple_patch({1, 2});
  spec.magic = "GF1PATCH100";
  spec.samples.push_back(spec.samples[0]);
  // A different length from the first sample shows that the second header is found after the first
  // sample's data and that lengths are not shared.
  spec.samples[1].values = {3, 4, 5};
  Instrument* inst = load(write_patch("two.pat", spec), 100);
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->sample_count, 2);
  EXPECT_EQ(inst->samples[1].data_end, int64_t{3} << 12);
}

// Each file breaks one thing, and its load must return null and report an error that names the
// problem.
TEST_F(PatchLoaderTest, BadFilesGiveTheirMessageAndNoInstrument) {
  GusPatchSpec good = simple_patch({1, 2, 3, 4});
  std::vector<uint8_t> short_header = write_gus_patch(good);
  short_header.resize(100);
  GusPatchSpec wrong_magic = good;
  wrong_magic.magic = "GF1PATCH200";
  GusPatchSpec two_instruments = good;
  two_instruments.instruments = 2;
  GusPatchSpec two_layers = good;
  two_layers.layers = 2;
  GusPatchSpec lying_length = good;
  // The four 16-bit frames take 8 bytes while the header claims 0x7FFFFFF0 = 2147483632, the two
  // numbers in the expected message.
  lying_length.samples[0].data_length_bytes = 0x7FFFFFF0;
  GusPatchSpec missing_sample = good;
  // The header promises two samples but one is written; messages count from 0, so the failing one
  // is sample 1.
  missing_sample.sample_count = 2;
  GusPatchSpec loop_beyond = good;
  loop_beyond.samples[0].looping = true;
  loop_beyond.samples[0].loop_end_bytes = 0xFFFFFFFF;
  GusPatchSpec loop_inverted = good;
  loop_inverted.samples[0].looping = true;
  // Both ends lie inside the four frames; it is their order that must be refused.
  loop_inverted.samples[0].loop_start = 3;
  loop_inverted.samples[0].loop_end = 1;
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* expected;
  } cases[] = {
      {"short.pat", short_header, "not an instrument"},
      {"magic.pat", write_gus_patch(wrong_magic), "not an instrument"},
      {"inst.pat", write_gus_patch(two_instruments), "Can't handle patches with 2 instruments"},
      {"layers.pat", write_gus_patch(two_layers), "Can't handle instruments with 2 layers"},
      {"length.pat", write_gus_patch(lying_length), "Too small this patch length: 8 < 2147483632"},
      {"count.pat", write_gus_patch(missing_sample), "Error reading sample 1"},
      {"loop.pat", write_gus_patch(loop_beyond), "lies outside"},
      {"inverted.pat", write_gus_patch(loop_inverted), "lies outside"},
      {"empty.pat", {}, "not an instrument"},
  };
  for (const Case& c : cases) {
    ctl_.clear_calls();
    EXPECT_EQ(load(write_raw(c.file, c.bytes)), nullptr) << c.file;
    const CtlCall* m = find_message(c.expected);
    ASSERT_NE(m, nullptr) << c.file;
    EXPECT_EQ(m->a, MSG_ERROR) << c.file;
  }
  // Failed loads must leave no entry behind, or a later load of the same name could find a broken
  // instrument.
  EXPECT_EQ(instrument_cache_size(), 0);
  ctl_.clear_calls();
  EXPECT_EQ(load((dir_ / "absent").string()), nullptr);
  EXPECT_TRUE(has_message("can't be found."));
}

TEST_F(PatchLoaderTest, EveryTruncationAndCorruptionIsSafe) {
  GusPatchSpec spec = simple_patch({1, 2, 3, 4, 5, 6});
  spec.samples[0].looping = true;
  spec.samples[0].loop_end = 6;
  spec.samples.push_back(spec.samples[0]);
  // The second sample is 8-bit, unsigned and reversed, so the sweeps also cover those conversions.
  spec.samples[1].sixteen_bit = false;
  spec.samples[1].unsigned_data = true;
  spec.samples[1].reversed = true;
  const std::vector<uint8_t> full = write_gus_patch(spec);
  // Covers each length from the empty file to one byte short of the whole; none of them may load.
  for (size_t size = 0; size < full.size(); ++size) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
    EXPECT_EQ(load(write_raw("cut.pat", cut)), nullptr) << size;
  }
  EXPECT_EQ(instrument_cache_size(), 0);
  // Any header byte at 0xFF: loaded or refused, never a bad read.
  for (size_t at = 0; at < full.size(); ++at) {
    std::vector<uint8_t> bad = full;
    bad[at] = 0xFF;
    // The same file name is used for each corrupted byte, so a cached success would be returned in
    // place of the new bytes.
    reset_instrument_tables();
    Instrument* inst = load(write_raw("bad.pat", bad));
    if (inst != nullptr) {
      for (const Sample& s : inst->samples) {
        EXPECT_LE(s.data_end, static_cast<int64_t>(s.data_length) << 12) << at;
        // Compares whole frames, because a fraction may lie above the data end: a loop end of 6
        // with nibble 15 is 6 15/16 against data ending at 6.
        EXPECT_LE(s.loop_end >> 12, s.data_end >> 12) << at;
        EXPECT_LE(s.loop_start, s.loop_end) << at;
      }
    }
  }
}

TEST_F(PatchLoaderTest, SampleLargerThanFourMebibytesLoads) {
  const size_t frames = 2600000;  // 5.2 MB of 16-bit data
  GusPatchSpec spec = simple_patch(saw_wave(frames, 1000));
  spec.samples[0].looping = true;
  // The loop covers the last 1000 frames and ends exactly at the data end, which is still a valid
  // loop.
  spec.samples[0].loop_start = frames - 1000;
  spec.samples[0].loop_end = frames;
  Instrument* inst = load(write_patch("big.pat", spec), 100);
  ASSERT_NE(inst, nullptr);
  const Sample& out = inst->samples[0];
  // 2600000 << 12 is about 10.6 billion, beyond 32 bits, so positions have to be 64-bit all the
  // way.
  EXPECT_EQ(out.data_end, static_cast<int64_t>(frames) << 12);
  EXPECT_EQ(out.loop_end, static_cast<int64_t>(frames) << 12);
  // The last frame matches only if the whole 5.2 MB arrived, not just a first block.
  EXPECT_EQ(out.data[frames - 1], spec.samples[0].values[frames - 1]);
}

}  // namespace
}  // namespace ondalyre::test
