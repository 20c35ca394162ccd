#pragma once
// What a rendered song measures: frames, peak, whether it is silent, and its
// integrated loudness after ITU-R BS.1770 (K-weighting, 400 ms blocks with
// 75 % overlap, the absolute gate at -70 LUFS and the relative gate 10 LU
// below the ungated mean). It takes the mixed values (full scale
// MIX_FULL_SCALE) before they are converted to the output encoding.

#include <array>
#include <cstdint>
#include <vector>

namespace ondalyre {

class SongMeter {
 public:
  SongMeter(int rate, int channels);

  // `frames` frames of interleaved mixed values.
  void add(const int32_t* values, int32_t frames);

  int64_t frames() const { return frames_; }
  bool silent() const { return peak_ == 0; }
  // 20 log10(peak / full scale); -inf for silence.
  double peak_dbfs() const;
  // Integrated loudness in LUFS; -inf when no block passes the gates.
  double loudness_lufs() const;

 private:
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::array<double, 2> x{}, y{};
    double run(double in);
  };

  int channels_;
  int64_t frames_ = 0;
  int64_t peak_ = 0;
  std::vector<Biquad> shelf_, highpass_;  // per channel
  // Sums of squares per 100 ms step, for the 400 ms blocks.
  int step_frames_;
  int in_step_ = 0;
  double step_sum_ = 0.0;
  std::vector<double> steps_;
};

}  // namespace ondalyre
