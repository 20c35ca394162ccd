#pragma once
// The antialiasing filter run on instrument samples at load time: a 20-tap
// linear-phase low-pass FIR designed with a Kaiser window (40 dB stop band),
// cut off at the output rate's share of the sample rate. Does nothing when the
// sample rate is not above the output rate.

#include <cstdint>

namespace ondalyre {

constexpr int ANTIALIAS_TAPS = 20;

// The modified Bessel function of order 0, by its series.
double bessel_i0(double x);
// The 20 taps for a cutoff fc (output rate / sample rate).
void antialiasing_taps(double fc, double taps[ANTIALIAS_TAPS]);
// Filters `count` values in place (reading a copy), saturating to 16 bits.
void antialias(int16_t* data, int64_t count, int32_t sample_rate, int32_t output_rate);

}  // namespace ondalyre
