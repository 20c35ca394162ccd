// Playing a module file: its own samples sound through the special patches,
// and a jump into the song restores the sample a channel selected earlier.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "output/control_codes.h"
#include "support/mod_builder.h"

namespace ondalyre::test {
namespace {

constexpr int kRate = 22050;
constexpr int kRowFrames = 6 * kRate / 50;  // six ticks of 20 ms

class ModPlayTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    path = (std::filesystem::temp_directory_path() /
            ("engine_mod_play_" + std::to_string(getpid()) + ".mod"))
               .string();
  }
  void TearDown() override { std::filesystem::remove(path); }

  // The left channel of what was output.
  std::vector<double> left() const {
    std::vector<double> out;
    for (size_t i = 0; i < out_values().size(); i += 2) out.push_back(out_values()[i]);
    return out;
  }
  const std::vector<int32_t>& out_values() const { return out.values; }

  std::string path;
};

// Rising zero crossings per second over [begin, end).
double frequency(const std::vector<double>& x, size_t begin, size_t end) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = begin + 1; i < end && i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * double(kRate) / double(last - first);
}

double level(const std::vector<double>& x, size_t begin, size_t end) {
  double sum = 0;
  for (size_t i = begin; i < end && i < x.size(); ++i) sum += x[i] * x[i];
  return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

// Sample 1 is a sine of 32 bytes a period, sample 2 of 16 (an octave up).
// Row 0 plays sample 1, row 16 sample 2; row 24 silences the channel, and row
// 32 plays a note with no sample number: sample 2 again, at full volume.
ModBuilder two_samples() {
  ModBuilder mod(4);
  ModSampleSpec& one = mod.sample(1, mod_sine(256, 8));
  one.loop_length = 256;
  ModSampleSpec& two = mod.sample(2, mod_sine(256, 16));
  two.loop_length = 256;
  mod.cell(0, 0, 0, {1, 428});
  mod.cell(0, 16, 0, {2, 428});
  mod.cell(0, 24, 0, {0, 0, 0xC, 0});
  mod.cell(0, 32, 0, {0, 428, 0xC, 0x40});
  return mod;
}

TEST_F(ModPlayTest, TheModuleSamplesPlayAtTheirRows) {
  ASSERT_TRUE(two_samples().write(path));
  EXPECT_EQ(play_song_file(path), CTL_TUNE_END);
  const std::vector<double> x = left();
  ASSERT_GT(x.size(), size_t{40 * kRowFrames});
  // Note 60 plays 8363 bytes a second: 261 Hz from sample 1, 523 from sample 2.
  EXPECT_NEAR(frequency(x, 2 * kRowFrames, 14 * kRowFrames), 261.4, 1.5);
  EXPECT_NEAR(frequency(x, 18 * kRowFrames, 23 * kRowFrames), 522.7, 3.0);
  const double loud = level(x, 2 * kRowFrames, 14 * kRowFrames);
  EXPECT_GT(loud, 100.0);
  EXPECT_LT(level(x, 25 * kRowFrames, 31 * kRowFrames), loud * 0.01);
  EXPECT_NEAR(frequency(x, 34 * kRowFrames, 40 * kRowFrames), 522.7, 3.0);
}

TEST_F(ModPlayTest, AJumpRestoresTheSelectedSample) {
  ASSERT_TRUE(two_samples().write(path));
  ctl.at_position(2000, CTL_JUMP, 28 * kRowFrames);
  EXPECT_EQ(play_song_file(path), CTL_TUNE_END);
  const std::vector<double> x = left();
  // The first block plays row 0; after the jump four silent rows, then the
  // note of row 32 with sample 2.
  size_t quiet = 0;
  for (size_t run = 0; quiet + run < x.size() && run < 500;) {
    if (std::fabs(x[quiet + run]) > 1.0) {
      quiet += run + 1;
      run = 0;
    } else {
      ++run;
    }
  }
  ASSERT_GT(quiet, size_t{1000});
  ASSERT_LT(quiet, size_t{8192});
  size_t onset = quiet;
  while (onset < x.size() && std::fabs(x[onset]) < 50.0) ++onset;
  ASSERT_LT(onset, x.size());
  EXPECT_NEAR(double(onset - quiet), 4.0 * kRowFrames, 64);
  EXPECT_NEAR(frequency(x, onset + 1000, onset + 6 * kRowFrames), 522.7, 3.0);
}

}  // namespace
}  // namespace ondalyre::test
