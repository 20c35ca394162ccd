// The volume envelope of SoundFont layers as the program renders it: decay
// and release fall at the bank's slope (100 dB over the generator's time),
// the sustain sits at its attenuation below the peak, at several output
// rates and control ratios; -f doubles the speed, -R leaves it alone. Levels
// are measured in 10 ms windows of the rendered file.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "instruments/program_render_fixture.h"
#include "instruments/sf2_generators.h"
#include "support/audio_file_reader.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

constexpr int SF_DELAY_VOL_ENV = 33;
constexpr int kTicksPerSecond = 960;  // 120 bpm, 480 ticks a beat
constexpr double kWindow = 0.01;      // seconds

using EnvelopeRender = ProgramRender;

// Level in dB of the window starting at `seconds` (-200 for silence).
double level_db(const std::vector<float>& x, int rate, double seconds) {
  const size_t begin = static_cast<size_t>(seconds * rate);
  const size_t end = std::min(x.size(), begin + static_cast<size_t>(kWindow * rate));
  if (begin >= end) return -200.0;
  const double r = rms(x, begin, end);
  return r > 0 ? 20 * std::log10(r) : -200.0;
}

// The highest window level between two times.
double peak_db(const std::vector<float>& x, int rate, double from, double to) {
  double best = -200.0;
  for (double t = from; t + kWindow <= to; t += kWindow)
    best = std::max(best, level_db(x, rate, t));
  return best;
}

// The mean window level between two times.
double mean_db(const std::vector<float>& x, int rate, double from, double to) {
  double sum = 0;
  int n = 0;
  for (double t = from; t + kWindow <= to; t += kWindow, ++n) sum += level_db(x, rate, t);
  return n ? sum / n : -200.0;
}

// The change in dB from `from` to `to` of the line fitted to the window
// levels between them.
double fitted_change_db(const std::vector<float>& x, int rate, double from, double to) {
  double st = 0, sl = 0, stt = 0, stl = 0;
  int n = 0;
  for (double t = from; t + kWindow <= to; t += kWindow, ++n) {
    const double l = level_db(x, rate, t);
    st += t;
    sl += l;
    stt += t * t;
    stl += t * l;
  }
  const double slope = (n * stl - st * sl) / (n * stt - st * st);
  return slope * (to - from);
}

struct SlopeCase {
  int rate;
  int control_ratio;  // 0: the default (rate / 1000)
  const char* flags;
  double speed;  // 2 with fast decay
};

class EnvelopeSlopes : public EnvelopeRender, public ::testing::WithParamInterface<SlopeCase> {};

// Delay 10 ms, attack 10 ms, hold 100 ms; decay 4 s and release 2 s for
// 100 dB (25 and 50 dB a second); sustain 12 dB below the peak. The key is
// released after 1.5 s.
TEST_P(EnvelopeSlopes, DecaySustainAndReleaseFollowTheBank) {
  const SlopeCase& c = GetParam();
  const Sf2Spec bank = sine_bank({Sf2Zone()
                                      .set(SF_DELAY_VOL_ENV, -7973)
                                      .set(SF_ATTACK_VOL_ENV, -7973)
                                      .set(SF_HOLD_VOL_ENV, -3986)
                                      .set(SF_DECAY_VOL_ENV, 2400)
                                      .set(SF_SUSTAIN_VOL_ENV, 120)
                                      .set(SF_RELEASE_VOL_ENV, 1200)});
  SmfBuilder smf(0, 480);
  smf.track()
      .tempo(0, 500000)
      .note_on(0, 0, 69, 100)
      .note_off(kTicksPerSecond * 3 / 2, 0, 69)
      .end_of_track(kTicksPerSecond);
  std::string options = "-s " + std::to_string(c.rate) + " " + c.flags;
  if (c.control_ratio > 0) options += " -C " + std::to_string(c.control_ratio);
  const AudioData audio = render(bank, smf, options);
  const int rate = audio.rate;
  const std::vector<float> x = audio.channel(0);
  ASSERT_EQ(rate, c.rate);
  ASSERT_GE(x.size(), static_cast<size_t>(2.5 * rate));

  const double f = c.speed;
  const double peak = peak_db(x, rate, 0.0, 0.12);
  ASSERT_GT(peak, -40.0);
  // The decay runs from the end of the hold for 12 dB at 25 dB a second.
  const double decay_from = 0.11 / f + 0.03, decay_to = decay_from + 0.25 / f;
  EXPECT_NEAR(fitted_change_db(x, rate, decay_from, decay_to), -25.0 * f * (decay_to - decay_from),
              1.0);
  EXPECT_NEAR(mean_db(x, rate, 1.0, 1.45) - peak, -12.0, 1.0);
  // From the sustain the release has 24 dB to go at 50 dB a second; the
  // note is over after it.
  const double release_from = 1.53, release_to = release_from + 0.3 / f;
  EXPECT_NEAR(fitted_change_db(x, rate, release_from, release_to),
              -50.0 * f * (release_to - release_from), 1.0);
  EXPECT_EQ(peak_db(x, rate, 1.5 + 0.6 / f, 2.4), -200.0);
}

INSTANTIATE_TEST_SUITE_P(RatesAndControlRatios, EnvelopeSlopes,
                         ::testing::Values(SlopeCase{22050, 0, "", 1}, SlopeCase{22050, 100, "", 1},
                                           SlopeCase{44100, 0, "", 1}, SlopeCase{44100, 1, "", 1},
                                           SlopeCase{44100, 10, "-f", 2},
                                           SlopeCase{22050, 0, "-R 2", 1}));

// Sustain generators at, inside and beyond their range, one note each
// (hold 100 ms, decay 0.5 s for 100 dB); the level is measured while the key
// is held.
TEST_F(EnvelopeRender, SustainSitsAtItsAttenuationOrFallsSilent) {
  struct Case {
    const char* what;
    int sustain_cb;
    double expected_db;  // below the peak; NAN: silent
  };
  const Case cases[] = {
      {"0 cB: the peak", 0, 0.0},     {"negative: as 0", -300, 0.0},
      {"100 cB", 100, -10.0},         {"300 cB", 300, -30.0},
      {"1000 cB: silent", 1000, NAN}, {"above 1440: as 1440, silent", 2000, NAN},
  };
  std::vector<Sf2Zone> zones;
  for (const Case& c : cases)
    zones.push_back(Sf2Zone()
                        .set(SF_ATTACK_VOL_ENV, -7973)
                        .set(SF_HOLD_VOL_ENV, -3986)
                        .set(SF_DECAY_VOL_ENV, -1200)
                        .set(SF_SUSTAIN_VOL_ENV, c.sustain_cb));
  // One note every two seconds, each held 1.5 s, on the next program.
  SmfBuilder smf(0, 480);
  SmfTrack& track = smf.track();
  track.tempo(0, 500000);
  for (size_t i = 0; i < std::size(cases); ++i)
    track.program(i == 0 ? 0 : kTicksPerSecond / 2, 0, static_cast<int>(i))
        .note_on(0, 0, 69, 100)
        .note_off(kTicksPerSecond * 3 / 2, 0, 69);
  track.end_of_track(kTicksPerSecond);
  const AudioData audio = render(sine_bank(zones), smf, "-s 44100");
  const int rate = audio.rate;
  const std::vector<float> x = audio.channel(0);
  ASSERT_EQ(rate, 44100);
  // The loudest note, the first, is the reference of every note's peak.
  const double reference = peak_db(x, rate, 0.0, 0.1);
  ASSERT_GT(reference, -40.0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const double start = 2.0 * static_cast<double>(i);
    EXPECT_NEAR(peak_db(x, rate, start, start + 0.1), reference, 1.0);
    if (std::isnan(cases[i].expected_db)) {
      EXPECT_EQ(peak_db(x, rate, start + 0.5, start + 1.5), -200.0);
    } else {
      ASSERT_LE(static_cast<size_t>((start + 1.5) * rate), x.size());
      EXPECT_NEAR(mean_db(x, rate, start + 0.8, start + 1.45) - reference, cases[i].expected_db,
                  1.0);
    }
  }
}

}  // namespace
}  // namespace ondalyre::test
