// The antialiasing filter against a direct computation of its taps.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "instruments/antialiasing.h"
#include "support/script_ctl.h"

namespace ondalyre::test {
namespace {

// The 20 taps computed straight from the design: a sinc half filter under a
// 40 dB Kaiser window, with the library's own Bessel function.
std::vector<double> reference_taps(double fc) {
  // A 40 dB stopband gives beta = 0.58417 * 19.04^0.4 + 0.07886 * 19.04, about 3.40, which fixes
  // the window for all the taps.
  const double a = 40.0;
  const double beta = 0.58417 * std::pow(a - 20.96, 0.4) + 0.07886 * (a - 20.96);
  std::vector<double> h(20);
  for (int i = 0; i < 10; ++i) {
    // Half-integer offsets keep x away from zero, so sin(fc * x) / x needs no special case.
    double x = std::numbers::pi * (i + 0.5);
    // At i = 9, 4 * 9.5 * 9.5 is exactly 361, so the root reaches zero at the outermost tap and
    // never goes negative.
    double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - 4.0 * (i + 0.5) * (i + 0.5) / 361.0)) /
               std::cyl_bessel_i(0.0, beta);
    h[9 - i] = h[10 + i] = std::sin(fc * x) / x * w;
  }
  return h;
}

TEST(AntialiasingTest, TapsMatchTheDesign) {
  for (double fc : {0.25, 0.5, 0.9}) {
    double taps[ANTIALIAS_TAPS];
    antialiasing_taps(fc, taps);
    std::vector<double> expected = reference_taps(fc);
    // `expected` holds 20 values, so ANTIALIAS_TAPS must not be larger than that.
    for (int k = 0; k < ANTIALIAS_TAPS; ++k)
      EXPECT_NEAR(taps[k], expected[k], 1e-6) << fc << " " << k;
  }
}

TEST(AntialiasingTest, FilterIsTheConvolutionWithSaturation) {
  ScriptCtl ctl;
  ctl.verbosity = 4;
  ctl.install();
  // The run of five full-scale samples forces an overshoot: at j = 3 the sum reaches about 1.12
  // times 32767.
  std::vector<int16_t> input = {0,  32767, 32767, 32767, 32767, 32767, -32768, -32768, 1000,
                                -5, 20000, 0,     0,     0,     0,     0,      0,      0,
                                0,  0,     0,     0,     0,     0,     12345};
  std::vector<int16_t> data = input;
  antialias(data.data(), static_cast<int64_t>(data.size()), 44100, 22050);
  std::vector<double> h = reference_taps(0.5);
  int saturations = 0;
  const int n = static_cast<int>(input.size());
  for (int j = 0; j < n; ++j) {
    // Output j takes inputs j - 10 to j + 9, and positions outside the buffer count as silence.
    double sum = 0;
    for (int k = 0; k < 20; ++k) {
      int at = j - 10 + k;
      if (at >= 0 && at < n) sum += input[at] * h[k];
    }
    if (sum > 32767 || sum < -32768) ++saturations;
    // The clamp must precede the cast, because converting an out-of-range double to int16_t is
    // undefined.
    sum = std::clamp(sum, -32768.0, 32767.0);
    EXPECT_NEAR(data[j], static_cast<int16_t>(sum), 1) << j;
  }
  // Proves that the input really reached the clamp, so the saturation message below is expected.
  EXPECT_GT(saturations, 0);
  EXPECT_FALSE(ctl.messages_containing("Saturation").empty());
  EXPECT_FALSE(ctl.messages_containing("Antialiasing: cutoff=50.000000%").empty());
}

TEST(AntialiasingTest, NothingChangesWhenSampleRateIsNotAbove) {
  std::vector<int16_t> data = {1, -2, 300, 4000, -32768, 32767};
  std::vector<int16_t> before = data;
  antialias(data.data(), static_cast<int64_t>(data.size()), 22050, 22050);
  EXPECT_EQ(data, before);
}

}  // namespace
}  // namespace ondalyre::test
