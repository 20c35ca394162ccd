/*
 * Measures the peak and the gated loudness of a song while its samples pass. add runs each channel
 * through two weighting filters and sums the squares into steps of a tenth of a second; the
 * queries work on what has been gathered so far and change nothing. Filter memory and the
 * unfinished step carry over between calls, so the size of the buffers does not affect the result.
 */
#include "app/song_meter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "output/sample_convert.h"

namespace ondalyre {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The two stages of the K-weighting at any rate, from their analog
// prototypes (a high shelf of +4 dB at 1682 Hz, a high pass at 38 Hz), by
// the bilinear transform; at 48 kHz these are the tabled coefficients.
void shelf_coefficients(double rate, double& b0, double& b1, double& b2, double& a1, double& a2) {
  const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
  // tan bends the frequency so that the corner still falls on f0 after the bilinear transform.
  const double k = std::tan(kPi * f0 / rate);
  const double vh = std::pow(10.0, gain_db / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  // At 0 Hz these coefficients give a gain of 1, and at half the sample rate a gain of vh, about
  // 1.58. All are divided by a0, so Biquad::run needs no such term.
  b0 = (vh + vb * k / q + k * k) / a0;
  b1 = 2.0 * (k * k - vh) / a0;
  b2 = (vh - vb * k / q + k * k) / a0;
  a1 = 2.0 * (k * k - 1.0) / a0;
  a2 = (1.0 - k / q + k * k) / a0;
}

void highpass_coefficients(double rate, double& b0, double& b1, double& b2, double& a1,
                           double& a2) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  const double k = std::tan(kPi * f0 / rate);
  const double a0 = 1.0 + k / q + k * k;
  // 1 - 2 + 1 = 0, so a constant offset in the song adds nothing once the filter has settled.
  b0 = 1.0;
  b1 = -2.0;
  b2 = 1.0;
  a1 = 2.0 * (k * k - 1.0) / a0;
  a2 = (1.0 - k / q + k * k) / a0;
}

double to_lufs(double mean_square) { return -0.691 + 10.0 * std::log10(mean_square); }

}  // namespace

double SongMeter::Biquad::run(double in) {
  const double out = b0 * in + b1 * x[0] + b2 * x[1] - a1 * y[0] - a2 * y[1];
  x[1] = x[0];
  x[0] = in;
  y[1] = y[0];
  y[0] = out;
  return out;
}

SongMeter::SongMeter(int rate, int channels)
    : channels_(std::clamp(channels, 1, 2)),
      shelf_(static_cast<size_t>(channels_)),
      highpass_(static_cast<size_t>(channels_)),
      step_frames_(std::max(1, rate / 10)) {
  const double r = std::max(rate, 1000);
  for (Biquad& f : shelf_) shelf_coefficients(r, f.b0, f.b1, f.b2, f.a1, f.a2);
  for (Biquad& f : highpass_) highpass_coefficients(r, f.b0, f.b1, f.b2, f.a1, f.a2);
}

void SongMeter::add(const int32_t* values, int32_t frames) {
  const double scale = 1.0 / MIX_FULL_SCALE;
  for (int32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels_; ++c) {
      // Widened to 64 bits below, since the magnitude of the lowest int32_t does not fit in 32.
      const int32_t v = values[static_cast<ptrdiff_t>(i) * channels_ + c];
      // Beyond full scale the output clips: the peak is what is heard.
      const int64_t magnitude = std::min<int64_t>(std::llabs(int64_t{v}), MIX_FULL_SCALE);
      peak_ = std::max(peak_, magnitude);
      const double clipped = std::clamp(static_cast<double>(v) * scale, -1.0, 1.0);
      const double z =
          highpass_[static_cast<size_t>(c)].run(shelf_[static_cast<size_t>(c)].run(clipped));
      // Both channels go into one sum that is later divided by frames only, so the same signal on
      // two channels reads 3 dB louder than on one.
      step_sum_ += z * z;
    }
    if (++in_step_ == step_frames_) {
      steps_.push_back(step_sum_ / step_frames_);
      step_sum_ = 0.0;
      in_step_ = 0;
    }
  }
  frames_ += frames;
}

double SongMeter::peak_dbfs() const {
  if (peak_ == 0) return -std::numeric_limits<double>::infinity();
  return 20.0 * std::log10(static_cast<double>(peak_) / MIX_FULL_SCALE);
}

double SongMeter::loudness_lufs() const {
  // Blocks of four steps (400 ms), one step apart.
  std::vector<double> blocks;
  // Ten steps make 7 blocks; fewer than four make none, and the loudness is then minus infinity. A
  // last step not yet full is left out.
  for (size_t i = 3; i < steps_.size(); ++i)
    blocks.push_back((steps_[i - 3] + steps_[i - 2] + steps_[i - 1] + steps_[i]) / 4.0);
  const double minus_inf = -std::numeric_limits<double>::infinity();
  double sum = 0.0;
  size_t count = 0;
  for (double b : blocks)
    if (b > 0.0 && to_lufs(b) > -70.0) {
      sum += b;
      ++count;
    }
  if (count == 0) return minus_inf;
  // The mean is taken of the energies, not of the decibels. One block at -20 and one at -40
  // average about -22.97, so the gate is -32.97 and only the first block counts, giving -20.
  const double relative_gate = to_lufs(sum / static_cast<double>(count)) - 10.0;
  sum = 0.0;
  count = 0;
  for (double b : blocks)
    if (b > 0.0 && to_lufs(b) > -70.0 && to_lufs(b) > relative_gate) {
      sum += b;
      ++count;
    }
  return count == 0 ? minus_inf : to_lufs(sum / static_cast<double>(count));
}

}  // namespace ondalyre
