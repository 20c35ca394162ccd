// The 20-tap Kaiser-window low-pass filter run on samples at load time.

#include "instruments/antialiasing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "output/ctl_interface.h"

namespace ondalyre {

double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  double half = x / 2.0;
  for (int k = 1; k <= 26; ++k) {
    term = term * half / k;
    double square = term * term;
    sum += square;
    if (square < 1e-8 * sum) break;
  }
  return sum;
}

void antialiasing_taps(double fc, double taps[ANTIALIAS_TAPS]) {
  constexpr int half_count = ANTIALIAS_TAPS / 2;
  constexpr double attenuation = 40.0;
  const double beta =
      0.58417 * std::pow(attenuation - 20.96, 0.4) + 0.07886 * (attenuation - 20.96);
  const double i0_beta = bessel_i0(beta);
  const double span = ANTIALIAS_TAPS - 1;  // 19
  for (int i = 0; i < half_count; ++i) {
    double x = std::numbers::pi * (i + 0.5);
    double g = std::sin(fc * x) / x;
    double ratio = 2.0 * (i + 0.5) / span;
    double w = bessel_i0(beta * std::sqrt(1.0 - ratio * ratio)) / i0_beta;
    g *= w;
    taps[half_count - 1 - i] = g;
    taps[half_count + i] = g;
  }
}

void antialias(int16_t* data, int64_t count, int32_t sample_rate, int32_t output_rate) {
  message(MSG_INFO, LEVEL_NOISY, "Antialiasing: Fsample=%iKHz", sample_rate);
  if (sample_rate <= output_rate || count <= 0 || data == nullptr) return;
  double fc = static_cast<double>(output_rate) / sample_rate;
  message(MSG_INFO, LEVEL_NOISY, "Antialiasing: cutoff=%f%%", fc * 100.0);

  double taps[ANTIALIAS_TAPS];
  antialiasing_taps(fc, taps);

  // The filter reads a copy padded with ten zeros on each side. Outputs are
  // computed a block at a time, tap by tap, so that independent sums run side
  // by side instead of one long chain of additions per output.
  constexpr int64_t pad = ANTIALIAS_TAPS / 2;
  std::vector<double> padded(static_cast<size_t>(count + 2 * pad), 0.0);
  for (int64_t j = 0; j < count; ++j) padded[static_cast<size_t>(j + pad)] = data[j];

  constexpr int64_t kBlock = 256;
  double sums[kBlock];
  int64_t saturations = 0;
  for (int64_t base = 0; base < count; base += kBlock) {
    const int64_t n = std::min(kBlock, count - base);
    const double* in = padded.data() + base;
    for (int64_t j = 0; j < n; ++j) sums[j] = 0.0;
    for (int k = 0; k < ANTIALIAS_TAPS; ++k) {
      // out[j] = sum in[j - 10 + k] * h[k]; padded index j + k.
      const double h = taps[k];
      for (int64_t j = 0; j < n; ++j) sums[j] += in[j + k] * h;
    }
    for (int64_t j = 0; j < n; ++j) {
      double sum = sums[j];
      if (sum > 32767.0) {
        sum = 32767.0;
        ++saturations;
      } else if (sum < -32768.0) {
        sum = -32768.0;
        ++saturations;
      }
      data[base + j] = static_cast<int16_t>(sum);
    }
  }
  if (saturations > 0) {
    message(MSG_INFO, LEVEL_NOISY, "Saturation %2.3f %%.",
            static_cast<double>(saturations) * 100.0 / static_cast<double>(count));
  }
}

}  // namespace ondalyre
