// Pitch of rendered notes: note frequencies through a GUS patch, bend,
// tuning, the modulation-wheel vibrato and portamento.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/pitch.h"
#include "instruments/instrument_loader.h"
#include "support/gus_patch_writer.h"
#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

class PitchRateTest : public VoiceTest, public ::testing::WithParamInterface<int> {};

// A4 through a real patch: a looped sine recorded at 32000 Hz with its root
// at middle C, so the engine must scale by rate and root to reach 440 Hz.
TEST_P(PitchRateTest, A4FromGusPatchIsWithinTwoPerMille) {
  const int rate = GetParam();
  use_rate(rate);
  GusSampleSpec s;
  s.values = sine_values(3200, 26, 12000);  // 260 Hz at 32000 Hz
  s.sample_rate = 32000;
  s.root_frequency = 260000;
  s.looping = true;
  s.loop_start = 0;
  s.loop_end = 3200;
  GusPatchSpec patch;
  patch.samples.push_back(s);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("engine_pitch_" + std::to_string(rate) + ".pat"))
          .string();
  ASSERT_TRUE(write_gus_patch_file(path, patch));
  Instrument* ins = load_patch_file(path.c_str(), -1, -1, -1, 0, 0, 0, nullptr);
  std::remove(path.c_str());
  ASSERT_NE(ins, nullptr);
  alloc_instrument_bank(false, 0).tone[0].instrument = ins;

  on(69);
  const double f = measured_frequency(side(render(rate), 0), rate);
  EXPECT_NEAR(f, 440.0, 440.0 * 0.002);
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchRateTest, ::testing::Values(22050, 44100));

struct BendCase {
  int pitchbend;
  int sensitivity;
  int fine;    // parameter value, 64 = none
  int coarse;  // parameter value, 64 = none
  double semitones;
};

class BendTest : public VoiceTest, public ::testing::WithParamInterface<BendCase> {};

TEST_P(BendTest, RaisesOrLowersByTheExpectedInterval) {
  const BendCase& c = GetParam();
  install(0, looped_sine_100hz());
  ChannelState& ch = channel(0);
  ch.pitchbend = c.pitchbend;
  ch.param[PARAM_BEND_SENSITIVITY] = static_cast<uint8_t>(c.sensitivity);
  ch.param[PARAM_FINE_TUNING] = static_cast<uint8_t>(c.fine);
  ch.param[PARAM_COARSE_TUNING] = static_cast<uint8_t>(c.coarse);
  ch.pitch_factor = 0.0;
  on(57);  // A3, 220 Hz
  const double expected = 220.0 * std::pow(2.0, c.semitones / 12.0);
  EXPECT_NEAR(measured_frequency(side(render(22050), 0), 22050), expected, expected * 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BendTest,
    ::testing::Values(BendCase{16383, 2, 64, 64, 2.0 * 8191 / 8192},  // fine 255, coarse 1
                      BendCase{0, 2, 64, 64, -2.0}, BendCase{16383, 12, 64, 64, 12.0 * 8191 / 8192},
                      BendCase{8192, 2, 0, 64, -1.0},   // fine tuning -64/64 semitone
                      BendCase{8192, 2, 64, 76, 12.0},  // coarse tuning +12
                      BendCase{12288, 2, 96, 62, 1.0 + 0.5 - 2.0}));

TEST_F(VoiceTest, PitchBendWhileSoundingChangesTheRunningVoice) {
  install(0, looped_sine_100hz());
  on(57);
  render(2048);
  channel(0).pitchbend = 16383;
  channel(0).pitch_factor = 0.0;
  adjust_pitchbend(0);
  const double expected = 220.0 * std::pow(2.0, 2.0 * 8191 / 8192 / 12.0);
  EXPECT_NEAR(measured_frequency(side(render(22050), 0), 22050), expected, expected * 0.002);
}

// The wheel forces a vibrato of rate / 384 samples per step and a depth of
// at least the wheel value; the pitch swings around the note.
TEST_F(VoiceTest, ModulationWheelVibratoSwingsAroundTheNote) {
  install(0, looped_sine_100hz());
  channel(0).modulation_wheel = 31;
  on(69);
  EXPECT_EQ(voice(0).vibrato.rate, 57);
  const std::vector<int32_t> x = side(render(22050), 0);
  // Period lengths between rising zero crossings.
  std::vector<double> periods;
  double prev = -1;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = (i - 1) + static_cast<double>(-x[i - 1]) / (x[i] - x[i - 1]);
      if (prev >= 0) periods.push_back(t - prev);
      prev = t;
    }
  ASSERT_GT(periods.size(), 400u);
  const auto [lo, hi] = std::minmax_element(periods.begin(), periods.end());
  // Depth 31 * 128 / 8192 semitone = +-0.48 semitone: ratio about 1.057.
  EXPECT_GT(*hi / *lo, 1.03);
  EXPECT_LT(*hi / *lo, 1.09);
  EXPECT_NEAR(measured_frequency(x, 22050), 440.0, 440.0 * 0.01);
}

TEST_F(VoiceTest, PortamentoTimeGivesStepAndInterval) {
  channel(0).portamento_time = 64 * 128;
  update_portamento_controls(0);
  EXPECT_EQ(channel(0).porta_step, 41);
  EXPECT_EQ(channel(0).porta_rate, 221);
  channel(0).portamento_time = 100;  // below one MSB step: off
  channel(0).portamento = 1;
  update_portamento_controls(0);
  EXPECT_EQ(channel(0).portamento, 0);
  EXPECT_EQ(channel(0).last_note_fine, -1);
}

// A glide in loop mode from C4 up to C5 renews the pitch every porta_rate
// samples, arrives, and then plays the new note's own pitch.
TEST_F(VoiceTest, PortamentoGlidesToTheNewNoteAndStops) {
  install(0, looped_sine_100hz());
  ChannelState& ch = channel(0);
  ch.portamento = 1;
  ch.portamento_time = 64 * 128;
  update_portamento_controls(0);
  on(60);
  off(60);
  on(72);
  int slot = -1;
  for (int i = 0; i < engine().song.voices_in_use; ++i)
    if (voice(i).status == VOICE_KEY_DOWN && voice(i).note == 72) slot = i;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(voice(slot).portamento.bend, -12 * 256);
  EXPECT_EQ(voice(slot).portamento.rate, 221);
  const int32_t start = voice(slot).frequency;
  EXPECT_NEAR(start, 261626, 261626 * 0.01);  // still at C4
  render(221 * 4 + 10);
  EXPECT_GT(voice(slot).frequency, start);  // moving
  EXPECT_LT(voice(slot).frequency, 523251);
  // 3072 units at 41 per 221 samples: 75 steps, under a second.
  render(22050);
  EXPECT_EQ(voice(slot).portamento.rate, 0);
  EXPECT_EQ(voice(slot).portamento.bend, 0);
  EXPECT_EQ(voice(slot).frequency, voice(slot).base_frequency);
  EXPECT_NEAR(measured_frequency(side(render(11025), 0), 22050), 523.251, 523.251 * 0.002);
}

// A portamento time sent while the switch is off must not make notes glide.
TEST_F(VoiceTest, PortamentoTimeWithSwitchOffDoesNotGlide) {
  install(0, looped_sine_100hz());
  on(60);
  off(60);
  channel(0).portamento_time = 64 * 128;
  portamento_time_changed(0);
  on(72);
  for (int i = 0; i < engine().song.voices_in_use; ++i)
    if (voice(i).note == 72) {
      EXPECT_EQ(voice(i).portamento.rate, 0);
    }
}

}  // namespace
}  // namespace ondalyre::test
