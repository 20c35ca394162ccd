// Two-pole low-pass filter for SoundFont samples.

#include "instruments/sf2_lowpass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "output/ctl_interface.h"

namespace ondalyre {

// Derives the coefficients a, b1 and b2 once from the cutoff, rate and resonance, then runs a
// recursive filter over the samples, overwriting each one. A zero resonance leaves b2 at 0, so
// just the previous output feeds back.
void lowpass_filter(int16_t* data, int64_t count, int32_t sample_rate, int32_t fc,
                    double resonance) {
  if (sample_rate <= 0) return;
  const double rate = sample_rate;
  if (fc > 2.0 * rate) {
    message(MSG_WARNING, LEVEL_NORMAL, "Lowpass: center must be < data rate*2");
    return;
  }
  const double two_pi = 2.0 * std::numbers::pi;
  double w = fc * two_pi * 2.5 / rate;
  double a = 0.8 * w;
  double b1 = 0.8 * std::exp(-w / rate);
  double b2 = 0.0;
  if (resonance != 0.0) {
    // The pole radius follows a fifth of the cutoff in whole hertz.
    const int32_t fifth = fc / 5;
    double p = std::exp(fifth * (-two_pi) / rate);
    double q = std::cos(fc * two_pi / rate) * (-4.0 * p / (1.0 + p));
    double m = std::sqrt(std::max(0.0, 1.0 - q * q / (4.0 * p))) * (1.0 - p);
    a += resonance * m;
    b1 -= q;
    b2 = -p;
  }
  double y1 = 0.0, y2 = 0.0;
  for (int64_t i = 0; i < count; ++i) {
    double v = data[i] * a + y1 * b1 + y2 * b2;
    // A NaN fails v == v and becomes 0, because clamp would let it through to the integer
    // conversion.
    v = v == v ? std::clamp(v, -32768.0, 32767.0) : 0.0;
    y2 = y1;
    y1 = static_cast<int16_t>(v);
    // Only the stored sample is scaled by 0.6; y1 keeps the unscaled value for the feedback.
    data[i] = static_cast<int16_t>(0.6 * v);
  }
}

}  // namespace ondalyre
