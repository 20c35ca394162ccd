// Rendering of melodic samples: partial sums over a seamless loop.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mkbank.h"

namespace mkbank {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Hashes byte by byte with wrapping 32-bit arithmetic, so a name gives the same seed on each run
// and platform. The cast removes the dependence on whether char is signed. Renaming a timbre
// changes its phases and noise.
uint32_t name_seed(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// Common form of both ways to describe a timbre. The frequency is cycles * rate / loop. For a
// timbre with a partial list, n is the position in that list counted from 1, not a harmonic
// number.
struct PartialPlan {
  int64_t cycles;  // whole cycles over the loop
  double steady;
  double attack;
  int n;  // harmonic number (for tilt and swell)
};

}  // namespace

void circular_lowpass(std::vector<double>& v, double cutoff, double rate) {
  if (v.empty()) return;
  // Smoothing factor of the one-pole filter: 200 Hz at a rate of 24000 gives about 0.051. The
  // first turn only warms up y; the second overwrites the points, reading each one before
  // replacing it.
  double a = 1.0 - std::exp(-kTwoPi * cutoff / rate);
  double y = 0.0;
  // Two turns settle the filter into its periodic state.
  for (int turn = 0; turn < 2; ++turn)
    for (double& x : v) {
      y += a * (x - y);
      if (turn == 1) x = y;
    }
}

Sample render_timbre(const Timbre& t, int root_key) {
  const double rate = kMelodicRate;
  const int loop = t.loop_length;
  const double target = 440.0 * std::pow(2.0, (root_key - 69) / 12.0);
  // The pitch is bent to the nearest whole number of cycles, and root key and correction then
  // describe what was really made. For key 24 and a 3072-point loop, 4.19 cycles become 4, or
  // 31.25 Hz; that is key 23.21, stored as root 23 with a correction of -21 cents.
  const int64_t base = std::max<int64_t>(1, std::llround(target * loop / rate));
  const double f0 = static_cast<double>(base) * rate / loop;
  const double key = 69.0 + 12.0 * std::log2(f0 / 440.0);
  Sample s;
  s.rate = kMelodicRate;
  s.root_key = static_cast<int>(std::lround(key));
  s.correction = static_cast<int>(std::lround((s.root_key - key) * 100.0));
  s.name = t.name.substr(0, 14) + " " + std::to_string(root_key);

  // At least 4 ms, 96 points, come before the loop. Several ramps below divide by pre, so it must
  // not be zero.
  const int pre = std::max(static_cast<int>(t.pre_loop * rate), static_cast<int>(0.004 * rate));
  const int total = pre + loop;
  // The sample is played up to half a root step above its root.
  const double highest_ratio = std::pow(2.0, (t.root_step / 2 + 1) / 12.0);
  // Limit for partials at the root pitch. A root_step of 18 allows for 10 semitones of upward
  // transposition, a ratio of 1.78, which gives about 6061 Hz; transposed, that is 10800 Hz, under
  // half the rate.
  const double nyquist = 0.45 * rate / highest_ratio;

  std::vector<PartialPlan> plan;
  if (!t.partials.empty()) {
    for (size_t i = 0; i < t.partials.size(); ++i) {
      const Partial& p = t.partials[i];
      int64_t c = std::max<int64_t>(1, std::llround(p.ratio * static_cast<double>(base)));
      // Partials in a list need not be sorted, so one that is too high is skipped and the rest are
      // still tried.
      if (c * rate / loop < nyquist)
        plan.push_back({c, p.steady, p.attack, static_cast<int>(i) + 1});
    }
  } else {
    for (int n = 1;; ++n) {
      // Stiffness raises the upper harmonics: with 0.0002, harmonic 20 is stretched by 1.039, so
      // at base 33 it gets 686 cycles instead of 660. Frequencies keep growing with n, which is
      // what ends this loop.
      double stretch = std::sqrt(1.0 + t.inharmonic * n * n);
      int64_t c = std::llround(n * static_cast<double>(base) * stretch);
      double f = static_cast<double>(c) * rate / loop;
      if (f >= nyquist) break;
      double a = t.steady(n, f);
      double b = t.attack != nullptr ? t.attack(n, f) : 0.0;
      if (a != 0.0 || b != 0.0) plan.push_back({c, a, b, n});
    }
  }

  // One sine period spread over the loop length. Stepping through it by whole cycles with an
  // integer modulo gives exact phases, so a partial has the same value at i and i + loop.
  std::vector<double> table(static_cast<size_t>(loop));
  for (int i = 0; i < loop; ++i) table[static_cast<size_t>(i)] = std::sin(kTwoPi * i / loop);

  // Phases, breath and burst draw from this one generator in that order, so adding a partial or a
  // voice changes the noise that follows.
  Noise noise(name_seed(t.name) + static_cast<uint32_t>(root_key) * 7919u);
  std::vector<double> out(static_cast<size_t>(total), 0.0);
  // Vibrato, too, must fit the loop in whole cycles. The aim of 5.5 Hz becomes 2 cycles, 5.86 Hz,
  // in 8192 points, but 1 cycle, 7.81 Hz, in 3072.
  const int64_t vibrato_cycles = std::max<int64_t>(1, std::llround(5.5 * loop / rate));
  const double vibrato_rate = static_cast<double>(vibrato_cycles) * rate / loop;
  const int detunes[] = {0, 1, -1, 2, -2};
  // Detuned voices add up by power rather than amplitude, so three voices are scaled by 0.577
  // each.
  const double voice_gain = 1.0 / std::sqrt(static_cast<double>(t.voices));
  std::vector<double> env(static_cast<size_t>(pre));

  for (int v = 0; v < t.voices; ++v) {
    for (const PartialPlan& p : plan) {
      // The two lowest partials come from the first voice alone: beating
      // there would make the whole tone pulse at the loop rate.
      const bool solo = t.voices > 1 && p.n <= 2;
      if (solo && v > 0) continue;
      const double gain = solo ? 1.0 : voice_gain;
      // Higher partials drift further apart (about 5 cents), so they beat at
      // different rates and the loudness stays even.
      const int64_t spread =
          std::max<int64_t>(1, std::llround(static_cast<double>(p.cycles) * 0.003));
      // A partial of 1000 cycles has a spread of 3, so three voices run at 1000, 1003 and 997. Low
      // partials still move by one whole cycle; a result of zero cycles would be a constant offset
      // and is dropped.
      const int64_t cycles = p.cycles + detunes[v % 5] * spread;
      if (cycles <= 0) continue;
      const int64_t phase = static_cast<int64_t>((noise.next() + 1.0) * 0.5 * (loop - 1));
      const double tau = t.attack_time / (1.0 + t.attack_tilt * p.n);
      // What is left of the exponential at the loop start. Subtracting it and rescaling makes the
      // attack part run from 1 to exactly 0, so the envelope meets the steady level without a
      // step.
      const double end_level = std::exp(-(pre / rate) / tau);
      // Capped at the length before the loop, so the rise is complete when the loop starts. With a
      // swell of 0.03, partial 10 would take 0.12 s and is held to 0.1 s if pre_loop is 0.1.
      const double swell = std::min(t.swell * (1.0 + 0.3 * p.n), pre / rate);
      for (int i = 0; i < pre; ++i) {
        double time = i / rate;
        double a = p.steady;
        if (p.attack != 0.0)
          a += p.attack * (std::exp(-time / tau) - end_level) / (1.0 - end_level);
        if (swell > 0.0 && time < swell) {
          double x = time / swell;
          a *= x * x * (3.0 - 2.0 * x);
        }
        env[static_cast<size_t>(i)] = a * gain;
      }
      const double amp = p.steady * gain;
      if (t.vibrato > 0.0) {
        const double f = static_cast<double>(cycles) * rate / loop;
        // Peak phase deviation in radians: the frequency deviation divided by the vibrato rate.
        // For 440 Hz and 0.13 semitones that is 3.32 Hz over 5.86 Hz, about 0.57. It grows from
        // zero before the loop and stays constant inside it.
        const double beta = f * (std::pow(2.0, t.vibrato / 12.0) - 1.0) / vibrato_rate;
        const double phi = kTwoPi * static_cast<double>(phase) / loop;
        for (int i = 0; i < total; ++i) {
          double depth = i < pre ? beta * i / pre : beta;
          double x = kTwoPi * static_cast<double>((cycles * i) % loop) / loop + phi +
                     depth * table[static_cast<size_t>((vibrato_cycles * i) % loop)];
          double a = i < pre ? env[static_cast<size_t>(i)] : amp;
          out[static_cast<size_t>(i)] += a * std::sin(x);
        }
      } else {
        for (int i = 0; i < total; ++i) {
          double a = i < pre ? env[static_cast<size_t>(i)] : amp;
          out[static_cast<size_t>(i)] +=
              a * table[static_cast<size_t>((cycles * i + phase) % loop)];
        }
      }
    }
  }

  if (t.breath > 0.0) {
    std::vector<double> hiss(static_cast<size_t>(loop));
    for (double& x : hiss) x = noise.next();
    std::vector<double> low = hiss;
    circular_lowpass(hiss, t.breath_cutoff, rate);
    circular_lowpass(hiss, t.breath_cutoff, rate);
    circular_lowpass(low, 200.0, rate);
    double power = 0.0;
    for (int i = 0; i < loop; ++i) {
      hiss[static_cast<size_t>(i)] -= low[static_cast<size_t>(i)];
      power += hiss[static_cast<size_t>(i)] * hiss[static_cast<size_t>(i)];
    }
    // Scales the band of noise to an RMS level equal to breath; the small constant avoids dividing
    // by zero.
    double norm = t.breath / std::sqrt(power / loop + 1e-12);
    for (int i = 0; i < total; ++i) {
      // Counts backwards from the loop start, so the noise before the loop runs into it
      // seamlessly. The remainder of a negative number is negative in C++, hence the second
      // modulo: with pre 7200 and loop 3072, i = 0 gives 2016.
      int k = ((i - pre) % loop + loop) % loop;
      double fade = i < pre ? static_cast<double>(i) / pre : 1.0;
      out[static_cast<size_t>(i)] += norm * fade * hiss[static_cast<size_t>(k)];
    }
  }
  if (t.noise_burst > 0.0) {
    double y = 0.0, a = 1.0 - std::exp(-kTwoPi * t.burst_cutoff / rate);
    for (int i = 0; i < pre; ++i) {
      y += a * (noise.next() - y);
      // The linear fade brings the burst down to almost nothing at the loop start, whatever
      // burst_time is.
      double fade = 1.0 - static_cast<double>(i) / pre;
      out[static_cast<size_t>(i)] +=
          t.noise_burst * y * std::exp(-(i / rate) / t.burst_time) * fade * 3.0;
    }
  }
  if (t.drive > 0.0) {
    double peak = 1e-9;
    for (double x : out) peak = std::max(peak, std::abs(x));
    // Dividing by the peak makes drive independent of how many partials were summed. Clipping
    // point by point keeps the loop periodic, and the circular filter then softens its new
    // harmonics without breaking the join.
    for (double& x : out) x = std::tanh(t.drive * x / peak) / std::tanh(t.drive);
    std::vector<double> tail(out.begin() + pre, out.end());
    circular_lowpass(tail, 5000.0, rate);
    std::copy(tail.begin(), tail.end(), out.begin() + pre);
  }
  // A click-free start.
  const int fade = static_cast<int>(0.0015 * rate);
  for (int i = 0; i < fade && i < pre; ++i)
    out[static_cast<size_t>(i)] *= static_cast<double>(i) / fade;

  double power = 0.0, peak = 1e-9;
  for (int i = pre; i < total; ++i)
    power += out[static_cast<size_t>(i)] * out[static_cast<size_t>(i)];
  for (double x : out) peak = std::max(peak, std::abs(x));
  double rms = std::sqrt(power / loop) + 1e-12;
  // Loudness is matched on the loop alone, to an RMS of about 6553 at gain 1, but the peak of the
  // whole sample may not pass 30000. A loud attack can therefore make the entire sample quieter.
  double scale = std::min(0.2 * 32767.0 * t.gain / rms, 30000.0 / peak);

  // A few points past the loop repeat its start for interpolation.
  const int guard = 8;
  s.data.resize(static_cast<size_t>(total + guard));
  for (int i = 0; i < total + guard; ++i) {
    int k = i < total ? i : pre + (i - total);
    s.data[static_cast<size_t>(i)] = static_cast<int16_t>(
        std::lround(std::clamp(out[static_cast<size_t>(k)] * scale, -32767.0, 32767.0)));
  }
  // The loop end is one past the last loop point, so the guard points lie outside the loop.
  s.loop_start = static_cast<uint32_t>(pre);
  s.loop_end = static_cast<uint32_t>(total);
  return s;
}

}  // namespace mkbank
