// The measures of a rendered song: peak, silence and integrated loudness,
// checked against values the loudness standard gives for sines.
#include "app/song_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "output/sample_convert.h"

namespace ondalyre {
namespace {

// `seconds` of a sine of `hz` at `dbfs`, on `channels` channels.
std::vector<int32_t> sine(int rate, int channels, double hz, double dbfs, double seconds) {
  const double amplitude = std::pow(10.0, dbfs / 20.0) * MIX_FULL_SCALE;
  const auto frames = static_cast<size_t>(rate * seconds);
  std::vector<int32_t> v(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int32_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return v;
}

TEST(SongMeter, SinesHaveTheLoudnessTheStandardGives) {
  struct {
    int rate, channels;
    double hz, dbfs, lufs;
  } cases[] = {
      {48000, 2, 997, -20.0, -20.0},  // stereo 1 kHz: the level itself
      {48000, 1, 997, -20.0, -23.0},  // one channel: 3 dB less
      {44100, 2, 997, -20.0, -20.0},  // coefficients made for the rate
      {22050, 2, 997, -10.0, -10.0},
  };
  for (const auto& c : cases) {
    SongMeter meter(c.rate, c.channels);
    const auto v = sine(c.rate, c.channels, c.hz, c.dbfs, 5.0);
    meter.add(v.data(), static_cast<int32_t>(v.size() / static_cast<size_t>(c.channels)));
    EXPECT_NEAR(meter.loudness_lufs(), c.lufs, 0.2) << c.rate << " Hz, " << c.hz << " Hz sine";
    EXPECT_NEAR(meter.peak_dbfs(), c.dbfs, 0.05);
    EXPECT_FALSE(meter.silent());
  }
}

TEST(SongMeter, SilenceAndGatesAndClipping) {
  SongMeter silent(44100, 2);
  std::vector<int32_t> zeros(2 * 44100, 0);
  silent.add(zeros.data(), 44100);
  EXPECT_TRUE(silent.silent());
  EXPECT_TRUE(std::isinf(silent.peak_dbfs()));
  EXPECT_TRUE(std::isinf(silent.loudness_lufs()));

  // A loud second then a long near-silence: the gates keep the quiet part
  // out of the mean (the blocks across the edge still count, a little
  // lower), which ungated would be near -33 LUFS.
  SongMeter gated(48000, 2);
  const auto loud = sine(48000, 2, 997, -20.0, 1.0);
  const auto quiet = sine(48000, 2, 997, -80.0, 20.0);
  gated.add(loud.data(), 48000);
  gated.add(quiet.data(), 20 * 48000);
  EXPECT_NEAR(gated.loudness_lufs(), -20.5, 0.5);

  // Beyond full scale the output clips: the peak says 0 dBFS.
  SongMeter over(48000, 1);
  const int32_t big[] = {MIX_FULL_SCALE * 2, -MIX_FULL_SCALE * 2};
  over.add(big, 2);
  EXPECT_DOUBLE_EQ(over.peak_dbfs(), 0.0);
}

}  // namespace
}  // namespace ondalyre
