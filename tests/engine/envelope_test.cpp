// Gains, pan modes, the envelope and tremolo, measured on rendered sound
// and on the voice's gains.

#include <cmath>

#include "engine/envelope.h"
#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

// One pan position with the mode and the left gain factor expected for it. With PAN_RIGHT the
// voice's single gain also sits in amp_left, so the hard right cases expect the same factor as the
// hard left ones.
struct PanCase {
  int pan;
  int mode;
  double amp_scale;  // amp_left / g; for PAN_BOTH the left share
};

// VoiceTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class PanModeTest : public VoiceTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanModeTest, PanPicksModeAndGain) {
  const PanCase& c = GetParam();
  settings().amplification = 100;
  set_master_gain();
  channel(0).main_volume = 127;
  install(0, make_sample(constant_values(100, 1000), 22050, 100.0));
  // Set before the note starts, because mode and gains are checked straight after on(), with
  // nothing rendered in between.
  channel(0).pan = static_cast<int8_t>(c.pan);
  on(60);
  const double g = 2048383.0;  // 127 * 127 * 127 at unity volumes
  EXPECT_EQ(voice(0).pan_mode, c.mode);
  EXPECT_NEAR(voice(0).amp_left, g * c.amp_scale, 1e-6);
  // Only this mode splits the gain by pan. Pan 5 gives 122 parts left and 5 right, always 127 in
  // sum, over 1 << 27.
  if (c.mode == PAN_BOTH) {
    EXPECT_NEAR(voice(0).amp_right, g * c.pan / (1 << 27), 1e-6);
  }
}

// The values sit at the mode changes: 4 is still hard left and 5 is split, 67 is centre and 68 is
// split, 123 is split and 124 is hard right.
INSTANTIATE_TEST_SUITE_P(Pans, PanModeTest,
                         ::testing::Values(PanCase{0, PAN_LEFT, 1.0 / (1 << 20)},
                                           PanCase{4, PAN_LEFT, 1.0 / (1 << 20)},
                                           PanCase{5, PAN_BOTH, 122.0 / (1 << 27)},
                                           PanCase{61, PAN_CENTER, 1.0 / (1 << 21)},
                                           PanCase{64, PAN_CENTER, 1.0 / (1 << 21)},
                                           PanCase{67, PAN_CENTER, 1.0 / (1 << 21)},
                                           PanCase{68, PAN_BOTH, 59.0 / (1 << 27)},
                                           PanCase{123, PAN_BOTH, 4.0 / (1 << 27)},
                                           PanCase{124, PAN_RIGHT, 1.0 / (1 << 20)},
                                           PanCase{127, PAN_RIGHT, 1.0 / (1 << 20)}));

// The mix gain is the float gain in units of 1/4096, cut to an integer: 2048383 / 2097152 * 4096
// is 4000.7, stored as 4000.
TEST_F(VoiceTest, FullVelocityCentredVoiceHasMixGain4000) {
  settings().amplification = 100;
  set_master_gain();
  channel(0).main_volume = 127;
  install(0, make_sample(constant_values(100, 1000), 22050, 100.0));
  on(60);
  EXPECT_NEAR(voice(0).amp_left, 2048383.0 / (1 << 21), 1e-9);
  EXPECT_EQ(voice(0).mix_left, 4000);
}

// Rendered left/right levels: hard left, centre (half the per-side gain of
// hard left on both sides) and hard right.
TEST_F(VoiceTest, PanRoutesRenderedSound) {
  settings().amplification = 100;
  set_master_gain();
  channel(0).main_volume = 127;
  install(0, make_sample(constant_values(4000, 8000), 22050, 100.0));
  struct {
    int pan;
    int32_t left, right;
  } cases[] = {{0, 8000 * 8000, 0}, {64, 8000 * 4000, 8000 * 4000}, {127, 0, 8000 * 8000}};
  // The 0.1 percent margin absorbs integer gains: hard left works out at 2048383 / 256, about
  // 8001, not 8000. The extra 1 keeps a margin where 0 is expected.
  for (const auto& c : cases) {
    init_all_voices();
    channel(0).pan = static_cast<int8_t>(c.pan);
    on(60);
    const std::vector<int32_t> x = render(1000);
    EXPECT_NEAR(peak(side(x, 0)), c.left, c.left * 0.001 + 1) << "pan " << c.pan;
    EXPECT_NEAR(peak(side(x, 1)), c.right, c.right * 0.001 + 1) << "pan " << c.pan;
  }
}

TEST_F(VoiceTest, VelocityVolumeAndExpressionScaleTheGain) {
  settings().amplification = 100;
  set_master_gain();
  channel(0).main_volume = 127;
  install(0, make_sample(constant_values(100, 1000), 22050, 100.0));
  // The three controls multiply linearly. Velocity 64 with the others at 127 gives 1032256 / 512 =
  // 2016.1, so a mix gain of 2016.
  struct {
    int velocity, volume, expression;
  } cases[] = {{127, 127, 127}, {64, 127, 127}, {127, 64, 127}, {127, 127, 32}, {100, 90, 127}};
  for (const auto& c : cases) {
    // Frees the voice of the previous case, so that the new note lands in slot 0, the one checked
    // below.
    init_all_voices();
    channel(0).main_volume = static_cast<int8_t>(c.volume);
    channel(0).expression = static_cast<int8_t>(c.expression);
    on(60, c.velocity);
    const double g = static_cast<double>(c.velocity) * c.volume * c.expression;
    EXPECT_EQ(voice(0).mix_left, static_cast<int32_t>(g / (1 << 21) * 4096));
  }
}

TEST_F(VoiceTest, ReleasedEnvelopeReachesSilenceAndFreesTheVoice) {
  Sample s = looped_sine_100hz();
  set_envelope(s, 1 << 21);  // 255 << 22 down to 0 in about 510 control steps
  install(0, std::move(s));
  on(69);
  render(4096);
  EXPECT_EQ(voice(0).status, VOICE_KEY_DOWN);
  EXPECT_EQ(voice(0).envelope.stage, 3);  // sustaining
  const int32_t held_peak = peak(side(render(2048), 0));
  EXPECT_GT(held_peak, 0);
  off(69);
  EXPECT_EQ(voice(0).status, VOICE_RELEASING);
  // 510 steps of 22 samples: about half a second.
  const std::vector<int32_t> release = side(render(22050 * 2), 0);
  // 510 steps of 22 samples are 11220 frames, well inside the 44100 rendered. The silence check
  // starts at 12000, just past that end.
  EXPECT_EQ(voice(0).status, VOICE_IDLE);
  EXPECT_EQ(engine().song.voices_in_use, 0);
  EXPECT_LT(peak(std::vector<int32_t>(release.begin() + 12000, release.end())), 1);
  // The release decays: the second quarter second is quieter than the first.
  const auto window = [&](int from) {
    // The last window covers frames 8000 to 10000, so all three lie inside the release and can be
    // compared as falling levels.
    return peak(std::vector<int32_t>(release.begin() + from, release.begin() + from + 2000));
  };
  EXPECT_GT(window(0), window(4000));
  EXPECT_GT(window(4000), window(8000));
  EXPECT_FALSE(ctl.calls_named("show_voice").empty());
}

TEST_F(VoiceTest, ReleaseStageAboveTheCurrentLevelIsSkipped) {
  Sample s = make_sample(constant_values(1000, 1000), 22050, 100.0);
  set_loop(s, 0, 1000);
  set_envelope(s, 1 << 20);
  s.stage_level[2] = 100 << ENVELOPE_SHIFT;  // sustain at 100
  s.stage_level[3] = 200 << ENVELOPE_SHIFT;  // a release stage that would rise
  s.stage_level[4] = 50 << ENVELOPE_SHIFT;
  install(0, std::move(s));
  on(60);
  render(4096);
  // The release must start from a settled 100, or stage 3 at 200 would not prove the skip; hence
  // an assertion that stops the test.
  ASSERT_EQ(voice(0).envelope.level, 100 << ENVELOPE_SHIFT);
  off(60);
  // The stage field names the next stage to enter: 3 while sustaining, 5 once stage 4 is running.
  EXPECT_EQ(voice(0).envelope.stage, 5);  // stage 3 skipped, stage 4 entered
  EXPECT_EQ(voice(0).envelope.target, 50 << ENVELOPE_SHIFT);
  EXPECT_LT(voice(0).envelope.step, 0);
}

// A held key stays at the end of the decay; a sample whose sustain lies
// below the envelope's range ends there instead.
TEST_F(VoiceTest, SilentSustainEndsTheHeldNoteAfterItsDecay) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    init_all_voices();
    Sample s = make_sample(constant_values(1000, 1000), 22050, 100.0);
    // The loop keeps the short sample from running out, so only the envelope can end the voice.
    set_loop(s, 0, 1000);
    set_envelope(s, 1 << 20);
    s.stage_level[2] = 0;  // decay to the bottom
    s.silent_sustain = silent;
    install(0, std::move(s));
    on(60);
    render(4096);
    EXPECT_EQ(voice(0).status, silent ? VOICE_IDLE : VOICE_KEY_DOWN);
    const int32_t held = peak(side(render(2048), 0));
    if (silent) {
      EXPECT_EQ(held, 0);
    } else {
      EXPECT_EQ(voice(0).envelope.stage, 3);  // sustaining
      // Level 0 is not silence: envelope_gain(0) is 1/64, so the held note stays faintly audible.
      EXPECT_GT(held, 0);
    }
  }
}

// Broken envelope rates (0 or negative) must not leave a released voice
// sounding forever.
TEST_F(VoiceTest, EnvelopeWithoutUsableRatesStillEnds) {
  // INT32_MIN is included because its negation does not fit in 32 bits.
  for (int32_t rate : {0, -5, INT32_MIN}) {
    init_all_voices();
    Sample s = make_sample(constant_values(1000, 1000), 22050, 100.0);
    set_loop(s, 0, 1000);
    set_envelope(s, rate);
    // Overwrites all six stages, so no usable rate is left in any of them.
    for (int i = 0; i < 6; ++i) s.stage_rate[i] = rate;
    install(0, std::move(s));
    on(60);
    render(2000);
    off(60);
    render(4096);
    EXPECT_EQ(voice(0).status, VOICE_IDLE) << "rate " << rate;
  }
}

TEST_F(VoiceTest, TremoloSwingsTheGainDownByItsDepth) {
  settings().amplification = 100;
  set_master_gain();
  channel(0).main_volume = 127;
  Sample s = make_sample(constant_values(1000, 8000), 22050, 100.0);
  set_loop(s, 0, 1000);
  s.tremolo_depth = 128;        // depth 16384 / 65536: swings down to 0.75
  s.tremolo_phase_step = 4096;  // one period in 8 control steps
  install(0, std::move(s));
  on(60);
  const std::vector<int32_t> x = side(render(4096), 0);
  int32_t lo = INT32_MAX, hi = 0;
  // Skips the note's start, which could otherwise supply the minimum. The rest still spans many
  // tremolo periods of 8 control steps.
  for (size_t i = 200; i < x.size(); ++i) {
    lo = std::min(lo, x[i]);
    hi = std::max(hi, x[i]);
  }
  EXPECT_NEAR(static_cast<double>(lo) / hi, 0.75, 0.02);
  // The tremolo only lowers the gain, so the peak may not exceed the plain centred level.
  EXPECT_LE(hi, 8000 * 4000);
}

TEST(LfoSineTest, QuarterTableGivesOnePeriod) {
  // Steps of 37 visit all four quarters of the 1024-step period at differing offsets.
  for (int x = 0; x < 1024; x += 37)
    EXPECT_NEAR(lfo_sine(x), std::sin(2 * M_PI * x / 1024), 1e-12) << x;
  EXPECT_DOUBLE_EQ(envelope_gain(0), 0.015625);
  EXPECT_DOUBLE_EQ(envelope_gain(127), 1.0);
}

}  // namespace
}  // namespace ondalyre::test
