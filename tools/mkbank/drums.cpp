// The drum kit: one-shot samples synthesized from swept sines, metallic
// square clusters and filtered noise.

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "mkbank.h"

namespace mkbank {
namespace {

// Builds each drum as a signal of doubles at one common rate, shapes it with filters and
// envelopes, and scales it to 16 bits at the end. The helpers change their signal in place, so the
// order of calls is part of the sound: a decay applied before a mix does not touch what is mixed
// in later. finish() comes last, since it sets the level from the final peak. drum_samples() fills
// a table by the S_ indices, and drum_sounds() assigns keys to those same indices, so the two must
// stay in step.
constexpr double kRate = kDrumRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Signal = std::vector<double>;

Signal silence(double seconds) { return Signal(static_cast<size_t>(seconds * kRate), 0.0); }

// A one-pole filter: y holds the previous output and moves towards each input by the fraction a. A
// higher cutoff brings a nearer to 1 and lets more through; a cutoff of 0 would give silence.
void lowpass(Signal& s, double cutoff) {
  double a = 1.0 - std::exp(-kTwoPi * cutoff / kRate), y = 0.0;
  for (double& x : s) x = y += a * (x - y);
}
// Takes away the low part and keeps the rest. The copy is needed because lowpass overwrites its
// argument.
void highpass(Signal& s, double cutoff) {
  Signal low = s;
  lowpass(low, cutoff);
  for (size_t i = 0; i < s.size(); ++i) s[i] -= low[i];
}
// Starts a new generator from the seed on each call and does not continue a shared one, so adding
// a drum does not shift the noise of the others.
Signal noise(double seconds, uint32_t seed) {
  Signal s = silence(seconds);
  Noise n(seed);
  for (double& x : s) x = n.next();
  return s;
}
// Multiplies by exp(-t / tau), with a short fade at the very end.
void decay(Signal& s, double tau) {
  for (size_t i = 0; i < s.size(); ++i) s[i] *= std::exp(-(i / kRate) / tau);
  // The last 5 ms run down to exactly 0 at the final sample, so that a sound still audible at its
  // end stops without a click. The limit covers signals shorter than the fade, and with a fade of
  // 0 the loop does not run, so there is no division by zero.
  size_t fade = std::min<size_t>(s.size(), static_cast<size_t>(0.005 * kRate));
  for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / fade;
}
// Adds only over the length both share; the target is not made longer, and the rest of a longer
// source is dropped.
void mix(Signal& to, const Signal& from, double gain) {
  for (size_t i = 0; i < std::min(to.size(), from.size()); ++i) to[i] += gain * from[i];
}
// A sine whose frequency glides from f0 * sweep to f0 with time constant glide.
Signal swept_sine(double seconds, double f0, double sweep, double glide) {
  Signal s = silence(seconds);
  // The phase is summed step by step because the frequency changes; computing it as frequency
  // times time would make the glide wrong. For a kick at 48 Hz with sweep 3 the frequency starts
  // at 144 Hz, is about 83 Hz after one time constant and settles at 48 Hz.
  double phase = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    double f = f0 * (1.0 + (sweep - 1.0) * std::exp(-(i / kRate) / glide));
    phase += kTwoPi * f / kRate;
    s[i] = std::sin(phase);
  }
  return s;
}
// Six detuned square waves: the metallic core of hats and cymbals.
Signal metal(double seconds, double scale) {
  // None of the other frequencies is a whole multiple of the first, so the mix has no clear pitch.
  // The sum reaches from -6 to 6, which is harmless because finish() scales by the peak.
  const double f[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  Signal s = silence(seconds);
  for (double base : f)
    for (size_t i = 0; i < s.size(); ++i)
      s[i] += std::sin(kTwoPi * base * scale * i / kRate) >= 0 ? 1.0 : -1.0;
  return s;
}
// Each partial decays with tau divided by its ratio, so high ones die first: with tau 0.25 s,
// ratio 2.5 has a time constant of 0.1 s. Ratios must be above 0.
Signal partials(double seconds, double f0, std::initializer_list<std::pair<double, double>> list,
                double tau) {
  Signal s = silence(seconds);
  for (auto [ratio, amp] : list)
    for (size_t i = 0; i < s.size(); ++i)
      s[i] +=
          amp * std::sin(kTwoPi * f0 * ratio * i / kRate) * std::exp(-(i / kRate) / (tau / ratio));
  return s;
}

// Takes the signal by value, so it can apply the fade-in without changing the caller's copy.
Sample finish(const std::string& name, Signal s, double level) {
  // A 1 ms fade-in keeps the onset click-free without softening it.
  size_t fade = static_cast<size_t>(0.001 * kRate);
  for (size_t i = 0; i < std::min(fade, s.size()); ++i) s[i] *= static_cast<double>(i) / fade;
  // The small starting value prevents a division by zero for a silent signal, which then stays
  // silent.
  double peak = 1e-9;
  for (double x : s) peak = std::max(peak, std::abs(x));
  Sample out;
  out.name = name;
  out.rate = kDrumRate;
  out.root_key = 60;
  out.data.resize(s.size());
  // The largest sample becomes level times 32767, for example 31129 at level 0.95. A level above 1
  // would not fit into 16 bits; the calls here use 0.35 to 0.95.
  for (size_t i = 0; i < s.size(); ++i)
    out.data[i] = static_cast<int16_t>(std::lround(s[i] / peak * level * 32767.0));
  return out;
}

Sample kick(double f0, double tau, const char* name) {
  Signal s = swept_sine(0.4, f0, 3.0, 0.035);
  decay(s, tau);
  Signal click = noise(0.4, 1);
  lowpass(click, 3000);
  decay(click, 0.003);
  mix(s, click, 0.8);
  // Soft clipping after the mix bends body and click together and adds overtones. A value of 1
  // becomes about 0.92, and no result goes beyond 1.
  for (double& x : s) x = std::tanh(1.6 * x);
  return finish(name, s, 0.95);
}

Sample snare(double tone, double tau, const char* name) {
  Signal s = swept_sine(0.3, tone, 1.3, 0.01);
  // The second tone lies at 1.78 times the first, 338 Hz for the 190 Hz snare. Both die with a
  // fixed 0.05 s, so the tau parameter shapes only the noise.
  mix(s, swept_sine(0.3, tone * 1.78, 1.2, 0.01), 0.5);
  decay(s, 0.05);
  Signal rattle = noise(0.3, 2);
  highpass(rattle, 1500);
  lowpass(rattle, 9000);
  decay(rattle, tau);
  mix(s, rattle, 1.6);
  return finish(name, s, 0.9);
}

Sample hat(double seconds, double tau, const char* name, double level) {
  Signal s = metal(seconds, 1.0);
  Signal n = noise(seconds, 3);
  mix(s, n, 2.0);
  // One pass of this filter is gentle, so a second one is used to make the slope steeper and thin
  // out the low end of the square waves.
  highpass(s, 6500);
  highpass(s, 6500);
  decay(s, tau);
  return finish(name, s, level);
}

Sample cymbal(double seconds, double tau, double noise_level, double cutoff, const char* name,
              double level) {
  Signal s = metal(seconds, 1.37);
  mix(s, metal(seconds, 2.13), 0.7);
  mix(s, noise(seconds, 4), noise_level);
  highpass(s, cutoff);
  highpass(s, cutoff);
  // A soft swell of the body behind the initial crack.
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / kRate;
    // The second factor starts at 1 and sinks to 0.6 with a time constant of 20 ms, so the onset
    // stands out above the longer decay.
    s[i] *= std::exp(-t / tau) * (0.6 + 0.4 * std::exp(-t / 0.02));
  }
  // With so long a time constant the level falls only to about 0.78 at the end; the call mainly
  // serves for the closing fade.
  decay(s, seconds * 4);
  return finish(name, s, level);
}

Sample drum_tone(double f0, double sweep, double tau, double seconds, double noise_level,
                 const char* name) {
  Signal s = swept_sine(seconds, f0, sweep, 0.02);
  mix(s, swept_sine(seconds, f0 * 1.6, sweep, 0.02), 0.25);
  decay(s, tau);
  // The noise gets its own 10 ms decay and is mixed in after the body has decayed, so the two
  // envelopes do not multiply.
  Signal n = noise(seconds, 5);
  lowpass(n, 2500);
  decay(n, 0.01);
  mix(s, n, noise_level);
  return finish(name, s, 0.65);
}

Sample shaken(double seconds, double attack, double tau, double cutoff, const char* name,
              double level, uint32_t seed) {
  Signal s = noise(seconds, seed);
  highpass(s, cutoff);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / kRate;
    // The level rises in a straight line to 1 at the attack time and falls from there; max() holds
    // the exponential at 1 until then, so the two parts meet without a jump. With attack 0.012 s
    // the level is 0.5 at 6 ms. The attack must be above 0.
    s[i] *= std::min(1.0, t / attack) * std::exp(-std::max(0.0, t - attack) / tau);
  }
  decay(s, seconds * 3);
  return finish(name, s, level);
}

Sample clap() {
  Signal s = silence(0.3);
  Signal n = noise(0.3, 6);
  highpass(n, 900);
  lowpass(n, 5000);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / kRate;
    double env = 0.0;
    // Three bursts start at 0, 11 and 22 ms, each down to about 0.06 when the next begins. Taking
    // the larger value and not the sum keeps the envelope at 1 or below.
    for (int burst = 0; burst < 3; ++burst) {
      double b = t - burst * 0.011;
      if (b >= 0) env = std::max(env, std::exp(-b / 0.004));
    }
    // The tail starts at 33 ms, where a fourth burst would be, but weaker and with a decay 20
    // times as long.
    if (t >= 0.033) env = std::max(env, 0.7 * std::exp(-(t - 0.033) / 0.08));
    s[i] = n[i] * env;
  }
  return finish("Clap", s, 0.8);
}

Sample tambourine() {
  Signal s = partials(0.35, 5200, {{1, 1}, {1.31, 0.8}, {1.73, 0.6}}, 0.2);
  Signal n = noise(0.35, 7);
  highpass(n, 6000);
  mix(s, n, 1.5);
  // This acts on the partials as well, which already have their own decay; the first one, at 0.2
  // s, ends up with about 0.067 s.
  decay(s, 0.1);
  return finish("Tambourine", s, 0.5);
}

Sample cowbell() {
  Signal s = silence(0.35);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / kRate;
    // Two square waves about a fifth apart give -2, 0 or 2; the filters that follow round off the
    // steps and remove the low end.
    s[i] = (std::sin(kTwoPi * 562 * t) >= 0 ? 1 : -1) + (std::sin(kTwoPi * 845 * t) >= 0 ? 1 : -1);
  }
  lowpass(s, 3000);
  highpass(s, 400);
  decay(s, 0.07);
  return finish("Cowbell", s, 0.6);
}

Sample rattle(double seconds, double rate, double tau, const char* name, double level) {
  Signal n = noise(seconds, 8);
  highpass(n, 2000);
  for (size_t i = 0; i < n.size(); ++i) {
    double t = i / kRate;
    // Position within the current stroke, from 0 up to 1. Each stroke falls to about 0.0025 before
    // the next begins; at a rate of 28 over 0.5 s there are 14 strokes.
    double within = std::fmod(t * rate, 1.0);
    n[i] *= std::exp(-within * 6.0) * std::exp(-t / tau);
  }
  decay(n, seconds * 3);
  return finish(name, n, level);
}

Sample whistle(double seconds) {
  Signal s = silence(seconds);
  double phase = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / kRate;
    // The pitch swings between 2480 and 2720 Hz, 24 times a second. The phase is summed so that
    // the swing makes no jumps.
    phase += kTwoPi * (2600 + 120 * std::sin(kTwoPi * 24 * t)) / kRate;
    s[i] = std::sin(phase) * std::min(1.0, t / 0.01);
  }
  decay(s, seconds);
  // The length alone picks the name: 0.2 s gives the short whistle and 0.45 s the long one.
  return finish(seconds < 0.3 ? "Short Whistle" : "Long Whistle", s, 0.45);
}

}  // namespace

// Sample indices used by drum_sounds().
enum : int {
  S_KICK1,
  S_KICK2,
  S_SNARE1,
  S_SNARE2,
  S_STICK,
  S_CLAP,
  S_TOM,
  S_HAT_CLOSED,
  S_HAT_PEDAL,
  S_HAT_OPEN,
  S_CRASH,
  S_RIDE,
  S_RIDE_BELL,
  S_TAMBOURINE,
  S_COWBELL,
  S_VIBRASLAP,
  S_BONGO,
  S_CONGA_MUTE,
  S_CONGA,
  S_TIMBALE,
  S_AGOGO,
  S_CABASA,
  S_MARACAS,
  S_WHISTLE_SHORT,
  S_WHISTLE_LONG,
  S_GUIRO_SHORT,
  S_GUIRO_LONG,
  S_CLAVES,
  S_WOODBLOCK,
  S_CUICA,
  S_TRIANGLE_MUTE,
  S_TRIANGLE,
  S_SHAKER,
  // Has to stay last, because it gives the number of samples and so the size of the table.
  S_COUNT
};

std::vector<Sample> drum_samples() {
  // The table is sized first and filled by index, so the order of the assignments is free except
  // where one sample uses another. An index without an assignment would leave a default Sample in
  // the table.
  std::vector<Sample> v(S_COUNT);
  v[S_KICK1] = kick(48, 0.22, "Kick 1");
  v[S_KICK2] = kick(56, 0.16, "Kick 2");
  v[S_SNARE1] = snare(190, 0.11, "Snare 1");
  v[S_SNARE2] = snare(220, 0.08, "Snare 2");
  {
    Signal s = partials(0.1, 820, {{1, 1}, {2.3, 0.5}}, 0.02);
    Signal n = noise(0.1, 9);
    highpass(n, 1500);
    decay(n, 0.008);
    mix(s, n, 1.0);
    v[S_STICK] = finish("Side Stick", s, 0.7);
  }
  v[S_CLAP] = clap();
  v[S_TOM] = drum_tone(98, 1.5, 0.25, 0.6, 0.5, "Tom");
  v[S_HAT_CLOSED] = hat(0.16, 0.03, "Closed Hat", 0.5);
  v[S_HAT_PEDAL] = hat(0.22, 0.05, "Pedal Hat", 0.4);
  v[S_HAT_OPEN] = hat(0.6, 0.3, "Open Hat", 0.45);
  v[S_CRASH] = cymbal(1.2, 0.65, 2.5, 3500, "Crash", 0.5);
  v[S_RIDE] = cymbal(1.0, 0.9, 0.6, 5000, "Ride", 0.35);
  {
    Signal s = partials(0.9, 780, {{1, 1}, {1.62, 0.6}, {2.41, 0.4}, {3.3, 0.2}}, 0.7);
    // The ride must have been made by now, or there would be nothing to add. Its 16-bit data is
    // brought back to fractions and raised by 1.5, so its peak of 0.35 counts as about 0.53 beside
    // the partials.
    Sample ride = v[S_RIDE];
    for (size_t i = 0; i < s.size() && i < ride.data.size(); ++i)
      s[i] += ride.data[i] / 32767.0 * 1.5;
    v[S_RIDE_BELL] = finish("Ride Bell", s, 0.45);
  }
  v[S_TAMBOURINE] = tambourine();
  v[S_COWBELL] = cowbell();
  v[S_VIBRASLAP] = rattle(0.5, 28, 0.2, "Vibraslap", 0.4);
  v[S_BONGO] = drum_tone(400, 1.25, 0.07, 0.3, 0.3, "Bongo");
  v[S_CONGA_MUTE] = drum_tone(240, 1.2, 0.035, 0.2, 0.4, "Mute Conga");
  v[S_CONGA] = drum_tone(220, 1.15, 0.16, 0.5, 0.3, "Conga");
  {
    Signal s = partials(0.45, 330, {{1, 1}, {1.5, 0.5}, {2.2, 0.35}, {3.1, 0.2}}, 0.28);
    Signal n = noise(0.45, 10);
    highpass(n, 2000);
    decay(n, 0.05);
    mix(s, n, 0.5);
    v[S_TIMBALE] = finish("Timbale", s, 0.7);
  }
  v[S_AGOGO] = finish("Agogo", partials(0.4, 920, {{1, 1}, {2.5, 0.4}, {4.1, 0.15}}, 0.25), 0.55);
  v[S_CABASA] = shaken(0.15, 0.012, 0.04, 6000, "Cabasa", 0.4, 11);
  v[S_MARACAS] = shaken(0.1, 0.005, 0.025, 5000, "Maracas", 0.4, 12);
  v[S_WHISTLE_SHORT] = whistle(0.2);
  v[S_WHISTLE_LONG] = whistle(0.45);
  v[S_GUIRO_SHORT] = rattle(0.16, 70, 0.1, "Short Guiro", 0.4);
  v[S_GUIRO_LONG] = rattle(0.45, 60, 0.3, "Long Guiro", 0.4);
  v[S_CLAVES] = finish("Claves", partials(0.15, 2500, {{1, 1}, {2.1, 0.2}}, 0.05), 0.6);
  v[S_WOODBLOCK] = finish("Wood Block", partials(0.15, 1750, {{1, 1}, {2.7, 0.3}}, 0.05), 0.6);
  {
    Signal s = silence(0.3);
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
      double t = i / kRate;
      // The pitch falls in a straight line from 700 Hz to 430 Hz over the 0.3 s.
      phase += kTwoPi * (700 - 900 * t) / kRate;
      s[i] = std::sin(phase) * std::min(1.0, t / 0.01);
    }
    decay(s, 0.12);
    v[S_CUICA] = finish("Cuica", s, 0.5);
  }
  // Uses the same partials as the open triangle, so the two differ only in length and decay and
  // sound like one instrument.
  v[S_TRIANGLE_MUTE] =
      finish("Mute Triangle", partials(0.12, 1600, {{1, 1}, {2.76, 0.6}, {5.4, 0.4}}, 0.04), 0.4);
  v[S_TRIANGLE] =
      finish("Triangle", partials(0.8, 1600, {{1, 1}, {2.76, 0.6}, {5.4, 0.4}}, 0.6), 0.4);
  v[S_SHAKER] = shaken(0.14, 0.02, 0.04, 4500, "Shaker", 0.35, 13);
  return v;
}

std::vector<DrumSound> drum_sounds() {
  // Each row starts with its key and the index of its sample. The keys run from 27 to 87 without
  // gaps or repeats, while many samples serve several keys: S_TOM appears on eight. Rows that
  // share a sample differ in at least one of the last two values, so a change to one sample is
  // heard on all of its keys.
  return {
      {27, S_TRIANGLE_MUTE, 12, 0},  // high Q
      {28, S_CLAP, 5, 0},            // slap
      {29, S_GUIRO_SHORT, 7, 0},     // scratch push
      {30, S_GUIRO_SHORT, 3, 0},     // scratch pull
      {31, S_CLAVES, -5, 0},         // sticks
      {32, S_WOODBLOCK, 7, 0},       // square click
      {33, S_WOODBLOCK, 0, 0},       // metronome click
      {34, S_AGOGO, 5, 0},           // metronome bell
      {35, S_KICK1, 0, 0},
      {36, S_KICK2, 0, 0},
      {37, S_STICK, 0, 0},
      {38, S_SNARE1, 0, 0},
      {39, S_CLAP, 0, -100},
      {40, S_SNARE2, 1, 0},
      {41, S_TOM, -4, -300},
      {42, S_HAT_CLOSED, 0, 200},
      {43, S_TOM, -2, -200},
      {44, S_HAT_PEDAL, 0, 200},
      {45, S_TOM, 0, -100},
      {46, S_HAT_OPEN, 0, 200},
      {47, S_TOM, 2, 0},
      {48, S_TOM, 4, 100},
      {49, S_CRASH, 0, -250},
      {50, S_TOM, 6, 200},
      {51, S_RIDE, 0, 250},
      {52, S_CRASH, -3, -300},  // Chinese cymbal
      {53, S_RIDE_BELL, 0, 250},
      {54, S_TAMBOURINE, 0, 150},
      {55, S_CRASH, 6, -200},  // splash
      {56, S_COWBELL, 0, 100},
      {57, S_CRASH, 2, 250},
      {58, S_VIBRASLAP, 0, -150},
      {59, S_RIDE, -1, 300},
      {60, S_BONGO, 0, 200},
      {61, S_BONGO, -5, 150},
      {62, S_CONGA_MUTE, 0, -150},
      {63, S_CONGA, 0, -200},
      {64, S_CONGA, -5, -250},
      {65, S_TIMBALE, 0, 250},
      {66, S_TIMBALE, -5, 200},
      {67, S_AGOGO, 0, -300},
      {68, S_AGOGO, -4, -300},
      {69, S_CABASA, 0, -300},
      {70, S_MARACAS, 0, 300},
      {71, S_WHISTLE_SHORT, 0, 350},
      {72, S_WHISTLE_LONG, 0, 350},
      {73, S_GUIRO_SHORT, 0, -350},
      {74, S_GUIRO_LONG, 0, -350},
      {75, S_CLAVES, 0, 250},
      {76, S_WOODBLOCK, 0, 300},
      {77, S_WOODBLOCK, -7, 300},
      {78, S_CUICA, 4, -250},
      {79, S_CUICA, 0, -250},
      {80, S_TRIANGLE_MUTE, 0, 350},
      {81, S_TRIANGLE, 0, 350},
      {82, S_SHAKER, 0, 300},
      {83, S_TAMBOURINE, 7, 200},  // jingle bell
      {84, S_TRIANGLE, 5, 250},    // bell tree
      {85, S_CLAVES, 4, -200},     // castanets
      {86, S_TOM, -10, -100},      // mute surdo
      {87, S_TOM, -12, -100},      // open surdo
  };
}

}  // namespace mkbank
