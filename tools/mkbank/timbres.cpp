// The timbre families of the bank and the General MIDI program table.

#include <cmath>
#include <numbers>

#include "mkbank.h"

namespace mkbank {
namespace {

// Smooth low-pass weight: near 1 for low frequencies and one half at the corner. An octave above
// the corner it is 1/5 with order 2 and 1/9 with order 3.
double rolloff(double f, double corner, double order = 2.0) {
  return 1.0 / (1.0 + std::pow(f / corner, order));
}
// Bell curve with the value 1 at the center and about 0.37 one width away on either side. It works
// on the frequency in Hz, so a peak stays in place when the root key changes.
double bump(double f, double center, double width) {
  double x = (f - center) / width;
  return std::exp(-x * x);
}
// A string plucked at a fraction of its length hardly sounds the harmonics that have a node there.
// With 0.25, harmonics 4, 8 and 12 drop to the floor of 0.05, while harmonic 2 gets 1.05.
double pluck_position(int n, double where) {
  return std::abs(std::sin(std::numbers::pi * n * where)) + 0.05;
}
// Three resonances of falling strength on a floor of 0.08. The first two widen with their center
// frequency, the third is fixed at 300 Hz. The floor keeps harmonics between the peaks audible.
double formants(double f, double f1, double f2, double f3) {
  return 0.08 + bump(f, f1, f1 * 0.25) + 0.6 * bump(f, f2, f2 * 0.15) + 0.25 * bump(f, f3, 300);
}

// The argument order is not the field order of Envelope: hold comes last because it is usually
// left at 0. A call such as env(0.002, 6.0, 1000, 0.35) means attack, decay, sustain and release.
Envelope env(double attack, double decay, int sustain_cb, double release, double hold = 0.0) {
  Envelope e;
  e.attack = attack;
  e.hold = hold;
  e.decay = decay;
  e.sustain_cb = sustain_cb;
  e.release = release;
  return e;
}

// The position of a timbre in this vector is its index in the enum below and in the bank's
// instruments, so new ones belong at the end of both. Blocks that begin with v[i] copy a timbre
// already built and inherit what they do not set, so a change to the source reaches its copies
// too. The spectra are plain function pointers, so these lambdas cannot capture anything.
std::vector<Timbre> make_timbres() {
  std::vector<Timbre> v;
  auto add = [&](Timbre t) { v.push_back(std::move(t)); };

  {  // 0 acoustic piano
    Timbre t;
    t.name = "Piano";
    t.steady = [](int n, double f) {
      return std::pow(n, -1.5) * rolloff(f, 2200) * pluck_position(n, 0.12);
    };
    t.attack = [](int n, double f) {
      // Flatter than the steady spectrum, n^-0.8 against n^-1.5, so the tone starts bright and
      // darkens as this part fades before the loop.
      return 0.9 * std::pow(n, -0.8) * rolloff(f, 7000) * pluck_position(n, 0.12);
    };
    t.attack_time = 0.35;
    // Upper partials fade faster: the time constant of partial 10 is 0.35 / 2.2, about 0.16 s,
    // against 0.31 s for the first.
    t.attack_tilt = 0.12;
    t.pre_loop = 0.3;
    t.inharmonic = 0.0002;
    t.noise_burst = 0.08;
    t.burst_time = 0.004;
    t.burst_cutoff = 2500;
    t.low_root = 24;
    t.high_root = 96;
    // A sustain of 1000 centibels is silence, so the decay of 6 s is the time to fade out. It
    // applies at root 60; with longer_decay_low, root 36 takes twice as long and root 84 half as
    // long.
    t.envelope = env(0.002, 6.0, 1000, 0.35);
    t.longer_decay_low = true;
    add(t);
  }
  {  // 1 bright piano
    // Attack, stiffness, hammer noise and envelope stay those of the piano; the steady part falls
    // off more slowly, which keeps the loop brighter.
    Timbre t = v[0];
    t.name = "Bright Piano";
    t.steady = [](int n, double f) {
      return std::pow(n, -1.1) * rolloff(f, 3500) * pluck_position(n, 0.12);
    };
    t.gain = 0.9;
    add(t);
  }
  {  // 2 electric piano
    Timbre t;
    t.name = "E.Piano";
    // Only three harmonics last into the loop, nearly a pure sine.
    t.steady = [](int n, double) { return n == 1 ? 1.0 : n == 2 ? 0.12 : n == 3 ? 0.03 : 0.0; };
    t.attack = [](int n, double f) {
      // Harmonics 2 to 12 sound in the attack, with 7 raised above its neighbours. Those from 4 up
      // have no steady part and are gone when the loop starts.
      return (n == 7 ? 0.35 : n >= 2 && n <= 12 ? 0.3 / n : 0.0) * rolloff(f, 6000);
    };
    t.attack_time = 0.12;
    t.attack_tilt = 0.2;
    t.pre_loop = 0.25;
    t.envelope = env(0.002, 4.5, 1000, 0.3);
    t.longer_decay_low = true;
    t.low_root = 36;
    add(t);
  }
  {  // 3 harpsichord
    Timbre t;
    t.name = "Harpsichord";
    t.steady = [](int n, double f) {
      return std::pow(n, -1.0) * pluck_position(n, 0.14) * rolloff(f, 5000);
    };
    t.attack = [](int n, double f) { return 0.6 * std::pow(n, -0.6) * rolloff(f, 8000); };
    t.attack_time = 0.08;
    t.pre_loop = 0.12;
    t.envelope = env(0.001, 3.0, 1000, 0.12);
    t.longer_decay_low = true;
    t.gain = 0.8;
    add(t);
  }
  {  // 4 clavinet
    Timbre t;
    t.name = "Clavinet";
    // The slow fall of n^-0.8 and a pluck point close to the end leave many strong harmonics.
    t.steady = [](int n, double f) {
      return std::pow(n, -0.8) * pluck_position(n, 0.09) * rolloff(f, 3500);
    };
    t.attack = [](int n, double f) { return 0.5 * std::pow(n, -0.5) * rolloff(f, 6000); };
    t.attack_time = 0.05;
    t.pre_loop = 0.08;
    // Without longer_decay_low the 1.8 s decay is the same across the keyboard.
    t.envelope = env(0.001, 1.8, 1000, 0.06);
    t.gain = 0.8;
    add(t);
  }
  {  // 5 celesta / glockenspiel / music box
    Timbre t;
    t.name = "Celesta";
    // Each entry is ratio, steady level and attack level. The last two exist only in the strike.
    // Ratios are rounded to whole loop cycles: at root 60 the base is 33 cycles, so 2.76 becomes
    // 91.
    t.partials = {{1, 1.0, 0.4}, {2.76, 0.06, 0.5}, {5.4, 0.0, 0.3}, {8.9, 0.0, 0.15}};
    t.attack_time = 0.15;
    // Tilt counts the position in the list, so the fourth partial fades with 0.15 / 3 = 0.05 s.
    t.attack_tilt = 0.5;
    t.pre_loop = 0.2;
    t.low_root = 60;
    // The roots are 60, 78 and 96, since the next one, 114, is past the limit. At root 96 the two
    // highest partials exceed the frequency limit and are left out.
    t.high_root = 108;
    t.envelope = env(0.001, 2.5, 1000, 0.4);
    add(t);
  }
  {  // 6 vibraphone
    Timbre t;
    t.name = "Vibraphone";
    // With no tilt set, the three partials fade at the same rate. Ratio 4 is two octaves above the
    // fundamental and partly remains in the loop; ratio 10 belongs to the strike alone.
    t.partials = {{1, 1.0, 0.3}, {4, 0.12, 0.4}, {10, 0.0, 0.2}};
    t.attack_time = 0.2;
    t.pre_loop = 0.2;
    t.low_root = 48;
    t.envelope = env(0.001, 4.0, 1000, 0.6);
    add(t);
  }
  {  // 7 marimba / xylophone
    Timbre t;
    t.name = "Marimba";
    t.partials = {{1, 1.0, 0.6}, {4, 0.04, 0.7}, {10, 0.0, 0.3}};
    t.attack_time = 0.06;
    t.attack_tilt = 0.4;
    t.pre_loop = 0.12;
    t.noise_burst = 0.05;
    t.burst_time = 0.002;
    t.low_root = 36;
    t.envelope = env(0.001, 1.2, 1000, 0.3);
    t.longer_decay_low = true;
    add(t);
  }
  {  // 8 tubular bells / tinkle bell
    Timbre t;
    t.name = "Bells";
    // Unlike the other struck timbres before it, each partial here has a steady level, so the
    // uneven upper ratios keep ringing through the loop.
    t.partials = {{1, 0.6, 0.4},   {2, 0.5, 0.3},   {3, 0.35, 0.3},
                  {4.2, 0.3, 0.4}, {5.4, 0.2, 0.4}, {6.8, 0.1, 0.4}};
    t.attack_time = 0.3;
    t.pre_loop = 0.3;
    t.low_root = 48;
    t.root_step = 18;
    t.envelope = env(0.001, 6.0, 1000, 1.0);
    t.gain = 0.8;
    add(t);
  }
  {  // 9 drawbar organ
    Timbre t;
    t.name = "Organ";
    t.steady = [](int n, double) {
      // Harmonics missing from the cases, such as 5 and 7, have amplitude 0 and never enter the
      // partial plan.
      switch (n) {
        case 1:
          return 1.0;
        case 2:
          return 0.8;
        case 3:
          return 0.55;
        case 4:
          return 0.45;
        case 6:
          return 0.3;
        case 8:
          return 0.25;
        case 10:
          return 0.08;
        case 12:
          return 0.08;
        case 16:
          return 0.06;
        default:
          return 0.0;
      }
    };
    t.pre_loop = 0.05;
    t.noise_burst = 0.04;
    t.burst_time = 0.003;
    t.burst_cutoff = 6000;
    // A sustain of 0 is full level, so there is nothing to decay and the 1.0 s has no audible part
    // in the sound. The same goes for the other envelopes with sustain 0.
    t.envelope = env(0.005, 1.0, 0, 0.06);
    t.gain = 0.8;
    add(t);
  }
  {  // 10 percussive organ
    Timbre t = v[9];
    t.name = "Perc Organ";
    // The percussion is harmonics 3 and 4 on top of the steady organ.
    t.attack = [](int n, double) { return n == 3 ? 0.9 : n == 4 ? 0.3 : 0.0; };
    t.attack_time = 0.12;
    // The organ's 0.05 s before the loop would cut the percussion short; 0.3 s is two and a half
    // time constants.
    t.pre_loop = 0.3;
    add(t);
  }
  {  // 11 rock organ
    Timbre t = v[9];
    t.name = "Rock Organ";
    t.drive = 1.8;
    add(t);
  }
  {  // 12 church organ
    Timbre t;
    t.name = "Church Organ";
    t.steady = [](int n, double f) {
      return (n == 2 || n == 4 ? 1.2 : 1.0) * std::pow(n, -0.8) * rolloff(f, 4000);
    };
    t.voices = 2;
    // Voices are detuned by whole cycles, so the loop length sets the smallest detuning: 24000 /
    // 8192 is 2.9 Hz, whereas the default 3072 points would give 7.8 Hz. The longer loop also
    // makes looped breath noise repeat less often.
    t.loop_length = 8192;
    t.pre_loop = 0.08;
    t.breath = 0.01;
    t.envelope = env(0.06, 1.0, 0, 0.6);
    t.gain = 0.8;
    add(t);
  }
  {  // 13 accordion / reed organ
    Timbre t;
    t.name = "Accordion";
    t.steady = [](int n, double f) {
      // The bump lifts the region around 1400 Hz to three times the weight it has far from the
      // peak, at any key.
      return std::pow(n, -0.9) * rolloff(f, 3000) * (0.5 + bump(f, 1400, 700));
    };
    t.voices = 2;
    t.loop_length = 8192;
    t.breath = 0.015;
    t.pre_loop = 0.05;
    t.envelope = env(0.03, 1.0, 0, 0.12);
    t.gain = 0.8;
    add(t);
  }
  {  // 14 harmonica
    Timbre t;
    t.name = "Harmonica";
    t.steady = [](int n, double f) {
      // Even harmonics are halved, which gives a slightly hollow tone.
      return (n % 2 ? 1.0 : 0.5) * std::pow(n, -0.9) * rolloff(f, 3500);
    };
    t.loop_length = 8192;
    t.vibrato = 0.12;
    t.breath = 0.04;
    t.pre_loop = 0.06;
    t.low_root = 48;
    t.envelope = env(0.03, 1.0, 0, 0.1);
    t.gain = 0.8;
    add(t);
  }
  {  // 15 nylon guitar
    Timbre t;
    t.name = "Nylon Guitar";
    // A steep n^-2.2 leaves a soft, dark loop; the brighter attack below carries the pluck.
    t.steady = [](int n, double f) {
      return std::pow(n, -2.2) * pluck_position(n, 0.18) * rolloff(f, 2000);
    };
    t.attack = [](int n, double f) {
      return 0.7 * std::pow(n, -1.1) * pluck_position(n, 0.18) * rolloff(f, 5000);
    };
    t.attack_time = 0.3;
    t.attack_tilt = 0.2;
    t.pre_loop = 0.3;
    t.inharmonic = 0.00005;
    t.noise_burst = 0.06;
    t.burst_time = 0.003;
    t.low_root = 36;
    t.high_root = 84;
    t.envelope = env(0.001, 3.5, 1000, 0.2);
    t.longer_decay_low = true;
    add(t);
  }
  {  // 16 steel guitar
    // Attack time, tilt, noise burst, roots and envelope come from the nylon guitar; spectra,
    // stiffness and gain are replaced.
    Timbre t = v[15];
    t.name = "Steel Guitar";
    t.steady = [](int n, double f) {
      return std::pow(n, -1.6) * pluck_position(n, 0.13) * rolloff(f, 3500);
    };
    t.attack = [](int n, double f) {
      return 0.8 * std::pow(n, -0.8) * pluck_position(n, 0.13) * rolloff(f, 8000);
    };
    t.inharmonic = 0.0001;
    t.gain = 0.9;
    add(t);
  }
  {  // 17 electric guitar
    Timbre t = v[15];
    t.name = "Electric Guitar";
    t.steady = [](int n, double f) {
      return std::pow(n, -1.7) * pluck_position(n, 0.25) * rolloff(f, 2800);
    };
    // No pluck-position factor here, so the attack contains harmonic 4 and its multiples, which
    // the steady spectrum nearly cancels.
    t.attack = [](int n, double f) { return 0.5 * std::pow(n, -1.0) * rolloff(f, 5000); };
    t.envelope = env(0.001, 5.0, 1000, 0.15);
    add(t);
  }
  {  // 18 overdriven / distortion guitar
    Timbre t;
    t.name = "Dist Guitar";
    t.steady = [](int n, double f) { return std::pow(n, -1.0) * rolloff(f, 2500); };
    // The partials are summed first and then clipped, so the final spectrum is richer than the
    // steady function suggests.
    t.drive = 4.0;
    t.pre_loop = 0.05;
    t.low_root = 36;
    t.high_root = 84;
    // Sustain 9.1 dB below full level: the note drops slowly over 8 s and then holds, instead of
    // fading out like the plucked guitars.
    t.envelope = env(0.003, 8.0, 91, 0.12);
    t.gain = 0.7;
    add(t);
  }
  {  // 19 acoustic / finger bass
    Timbre t;
    t.name = "Bass";
    t.steady = [](int n, double f) { return std::pow(n, -2.3) * rolloff(f, 1500); };
    t.attack = [](int n, double f) { return 0.5 * std::pow(n, -1.2) * rolloff(f, 3000); };
    t.attack_time = 0.15;
    t.attack_tilt = 0.15;
    t.pre_loop = 0.2;
    t.noise_burst = 0.04;
    t.burst_time = 0.003;
    t.burst_cutoff = 1500;
    t.low_root = 24;
    // Roots are 24, 42 and 60, and the zone of root 60 runs from key 52 up to 127.
    t.high_root = 60;
    t.envelope = env(0.002, 4.0, 1000, 0.12);
    t.longer_decay_low = true;
    t.gain = 1.1;
    add(t);
  }
  {  // 20 slap / pick bass
    // The steady spectrum and the envelope remain those of the bass; a shorter, brighter attack
    // and three times the noise burst make the slap.
    Timbre t = v[19];
    t.name = "Slap Bass";
    t.attack = [](int n, double f) { return 0.8 * std::pow(n, -0.7) * rolloff(f, 5000); };
    t.attack_time = 0.08;
    t.noise_burst = 0.12;
    add(t);
  }
  {  // 21 synth bass
    Timbre t;
    t.name = "Synth Bass";
    t.steady = [](int n, double f) { return rolloff(f, 700) / n; };
    t.attack = [](int n, double f) { return 0.7 * rolloff(f, 2500) / n; };
    t.attack_time = 0.06;
    t.pre_loop = 0.12;
    t.low_root = 24;
    t.high_root = 60;
    // Falls 11 dB in 0.6 s, then holds there until note-off.
    t.envelope = env(0.002, 0.6, 110, 0.06);
    t.gain = 1.1;
    add(t);
  }
  {  // 22 solo strings
    Timbre t;
    t.name = "Violin";
    t.steady = [](int n, double f) {
      // A sawtooth-like 1/n spectrum, raised up to 2.5 times around 1000 Hz like the resonance of
      // a body.
      return (1.0 + 1.5 * bump(f, 1000, 600)) * rolloff(f, 4000) / n;
    };
    t.loop_length = 8192;
    t.vibrato = 0.13;
    t.breath = 0.012;
    t.breath_cutoff = 4000;
    // Partial 10 needs 0.12 s to come in, exactly the pre_loop below; higher ones are capped to
    // it.
    t.swell = 0.03;
    t.pre_loop = 0.12;
    t.low_root = 36;
    t.envelope = env(0.08, 1.0, 0, 0.25);
    t.gain = 0.8;
    add(t);
  }
  {  // 23 string ensemble
    Timbre t = v[22];
    t.name = "Strings";
    t.voices = 3;
    // Three detuned voices already make the tone move, so the baked vibrato drops from 0.13 to
    // 0.04 semitones.
    t.vibrato = 0.04;
    t.envelope = env(0.2, 1.0, 0, 0.45);
    add(t);
  }
  {  // 24 pizzicato
    Timbre t;
    t.name = "Pizzicato";
    t.steady = [](int n, double f) { return std::pow(n, -2.0) * rolloff(f, 2000); };
    t.attack = [](int n, double f) { return 0.6 * std::pow(n, -1.0) * rolloff(f, 4000); };
    t.attack_time = 0.08;
    t.pre_loop = 0.1;
    t.low_root = 36;
    t.envelope = env(0.001, 0.7, 1000, 0.12);
    add(t);
  }
  {  // 25 harp
    Timbre t;
    t.name = "Harp";
    // The steepest steady slope among the plucked timbres, so the loop is close to a sine.
    t.steady = [](int n, double f) { return std::pow(n, -2.5) * rolloff(f, 2500); };
    t.attack = [](int n, double f) { return 0.35 * std::pow(n, -1.4) * rolloff(f, 5000); };
    t.attack_time = 0.2;
    t.pre_loop = 0.2;
    t.envelope = env(0.001, 3.5, 1000, 0.6);
    t.longer_decay_low = true;
    add(t);
  }
  {  // 26 timpani / taiko / melodic tom
    Timbre t;
    t.name = "Timpani";
    // Close, uneven ratios as on a drum head. The steady levels sink with the ratio, so the strike
    // is rougher than the ring that follows.
    t.partials = {
        {1, 1.0, 0.5}, {1.5, 0.4, 0.5}, {1.98, 0.3, 0.4}, {2.44, 0.15, 0.4}, {2.9, 0.05, 0.3}};
    t.attack_time = 0.2;
    t.pre_loop = 0.25;
    t.noise_burst = 0.3;
    t.burst_time = 0.01;
    t.burst_cutoff = 1500;
    t.low_root = 36;
    t.high_root = 60;
    t.envelope = env(0.001, 2.5, 1000, 0.6);
    add(t);
  }
  {  // 27 choir aahs
    Timbre t;
    t.name = "Choir Aahs";
    // The harmonic number is ignored: amplitude depends on frequency alone, so the vowel keeps its
    // place while the pitch moves. At root 36 the peak at 700 Hz falls near harmonic 11, at root
    // 60 near harmonic 3.
    t.steady = [](int, double f) { return formants(f, 700, 1150, 2600) * rolloff(f, 4000); };
    t.loop_length = 8192;
    t.voices = 3;
    t.vibrato = 0.06;
    t.breath = 0.015;
    t.pre_loop = 0.1;
    t.low_root = 36;
    t.high_root = 84;
    t.envelope = env(0.18, 1.0, 0, 0.4);
    t.gain = 0.8;
    add(t);
  }
  {  // 28 voice oohs / synth voice
    Timbre t = v[27];
    t.name = "Voice Oohs";
    // Lower resonances than the choir change the vowel; breath, roots and envelope are inherited.
    t.steady = [](int, double f) { return formants(f, 320, 800, 2400) * rolloff(f, 3000); };
    t.voices = 2;
    t.vibrato = 0.12;
    add(t);
  }
  {  // 29 trumpet / brass
    Timbre t;
    t.name = "Trumpet";
    t.steady = [](int n, double f) {
      // Order 3 cuts more sharply above 3500 Hz than the usual order 2.
      return std::pow(n, -0.6) * (0.4 + bump(f, 1300, 700)) * rolloff(f, 3500, 3);
    };
    t.loop_length = 8192;
    t.vibrato = 0.04;
    t.swell = 0.03;
    t.breath = 0.008;
    t.pre_loop = 0.1;
    t.low_root = 48;
    t.envelope = env(0.025, 1.0, 0, 0.12);
    t.gain = 0.8;
    add(t);
  }
  {  // 30 brass section
    Timbre t = v[29];
    t.name = "Brass Section";
    t.voices = 3;
    // A different low root moves the whole grid: 36, 54, 72 and 90 instead of the trumpet's 48, 66
    // and 84.
    t.low_root = 36;
    add(t);
  }
  {  // 31 horn / trombone / tuba
    Timbre t = v[29];
    t.name = "French Horn";
    // Replaces the trumpet's resonance with a plain steep slope, while swell, breath and vibrato
    // are kept.
    t.steady = [](int n, double f) { return std::pow(n, -1.3) * rolloff(f, 1500, 3); };
    t.low_root = 24;
    t.high_root = 84;
    t.envelope = env(0.05, 1.0, 0, 0.2);
    add(t);
  }
  {  // 32 synth brass
    Timbre t;
    t.name = "Synth Brass";
    t.steady = [](int n, double f) { return rolloff(f, 2000) / n; };
    t.attack = [](int n, double f) { return 0.5 * rolloff(f, 5000) / n; };
    t.attack_time = 0.1;
    t.voices = 2;
    t.loop_length = 8192;
    t.pre_loop = 0.15;
    t.low_root = 36;
    // A drop of 3.7 dB within a second after the attack, then a steady level.
    t.envelope = env(0.02, 1.0, 37, 0.2);
    t.gain = 0.8;
    add(t);
  }
  {  // 33 saxophone
    Timbre t;
    t.name = "Saxophone";
    t.steady = [](int n, double f) {
      return std::pow(n, -0.7) * (0.3 + bump(f, 1500, 800)) * rolloff(f, 4000);
    };
    t.loop_length = 8192;
    t.vibrato = 0.1;
    t.breath = 0.03;
    t.pre_loop = 0.06;
    t.low_root = 36;
    t.high_root = 84;
    t.envelope = env(0.025, 1.0, 0, 0.1);
    t.gain = 0.8;
    add(t);
  }
  {  // 34 oboe / english horn / bassoon
    Timbre t = v[33];
    t.name = "Oboe";
    t.steady = [](int n, double f) {
      // The fundamental is cut to 0.4, so the resonances at 1200 and 3000 Hz dominate.
      return (n == 1 ? 0.4 : 1.0) * std::pow(n, -0.6) *
             (0.2 + bump(f, 1200, 500) + 0.5 * bump(f, 3000, 600)) * rolloff(f, 4500);
    };
    t.vibrato = 0.07;
    t.breath = 0.02;
    add(t);
  }
  {  // 35 clarinet
    Timbre t = v[33];
    t.name = "Clarinet";
    // Even harmonics are nearly absent at 0.08. The test on n % 2 gives 1 for odd numbers.
    t.steady = [](int n, double f) { return (n % 2 ? 1.0 : 0.08) / n * rolloff(f, 2500); };
    t.vibrato = 0.03;
    t.breath = 0.02;
    add(t);
  }
  {  // 36 flute / piccolo
    Timbre t;
    t.name = "Flute";
    t.steady = [](int n, double) {
      // Entry 0 is a filler because harmonics count from 1. The test on n must match the table's
      // length, or the lookup would run past its end.
      const double a[] = {0, 1.0, 0.3, 0.12, 0.05, 0.02};
      return n <= 5 ? a[n] : 0.0;
    };
    t.loop_length = 8192;
    t.vibrato = 0.12;
    t.breath = 0.05;
    t.breath_cutoff = 5000;
    t.noise_burst = 0.1;
    t.burst_time = 0.02;
    t.burst_cutoff = 5000;
    t.pre_loop = 0.08;
    t.low_root = 60;
    t.high_root = 96;
    t.envelope = env(0.04, 1.0, 0, 0.15);
    t.gain = 0.8;
    add(t);
  }
  {  // 37 recorder / ocarina / whistle
    Timbre t = v[36];
    t.name = "Recorder";
    t.steady = [](int n, double) { return n == 1 ? 1.0 : n == 2 ? 0.1 : n == 3 ? 0.05 : 0.0; };
    t.vibrato = 0.0;
    // With no vibrato to fit in, a loop of 128 ms is enough and saves sample data.
    t.loop_length = 3072;
    t.breath = 0.03;
    add(t);
  }
  {  // 38 pan flute / blown bottle / shakuhachi
    Timbre t = v[36];
    t.name = "Pan Flute";
    // The noise is almost three times the flute's, and a lower root extends the sampled range
    // downwards.
    t.breath = 0.14;
    t.breath_cutoff = 3500;
    t.vibrato = 0.06;
    t.low_root = 48;
    add(t);
  }
  {  // 39 square lead
    Timbre t;
    t.name = "Square Lead";
    // Odd harmonics at 1/n are the series of a square wave; the roll-off rounds its edges.
    t.steady = [](int n, double f) { return (n % 2 ? 1.0 / n : 0.0) * rolloff(f, 6000); };
    t.pre_loop = 0.02;
    t.envelope = env(0.004, 1.0, 0, 0.1);
    t.gain = 0.7;
    add(t);
  }
  {  // 40 saw lead
    Timbre t;
    t.name = "Saw Lead";
    t.steady = [](int n, double f) { return rolloff(f, 5000) / n; };
    t.voices = 2;
    t.loop_length = 8192;
    t.pre_loop = 0.02;
    t.envelope = env(0.004, 1.0, 0, 0.12);
    t.gain = 0.7;
    add(t);
  }
  {  // 41 warm pad
    Timbre t;
    t.name = "Warm Pad";
    t.steady = [](int n, double f) { return rolloff(f, 1200) / n; };
    t.voices = 3;
    t.loop_length = 8192;
    t.pre_loop = 0.05;
    t.low_root = 36;
    // A slower swell leaves quarter-note pad parts inaudible.
    t.envelope = env(0.3, 1.0, 0, 1.2);
    t.gain = 0.8;
    add(t);
  }
  {  // 42 poly synth
    Timbre t = v[41];
    t.name = "Poly Synth";
    t.steady = [](int n, double f) { return rolloff(f, 3000) / n; };
    t.voices = 2;
    // Unlike the pad it starts from, this speaks at once and falls 12.8 dB over 2 s to its
    // sustain.
    t.envelope = env(0.01, 2.0, 128, 0.5);
    add(t);
  }
  {  // 43 halo / choir pad
    Timbre t = v[27];
    t.name = "Halo Pad";
    t.steady = [](int, double f) { return formants(f, 500, 1000, 2600) * rolloff(f, 2500); };
    t.envelope = env(0.35, 1.0, 0, 1.5);
    add(t);
  }
  {  // 44 wind / sea / noise effects
    Timbre t;
    t.name = "Noise";
    // The renderer calls this function when no partial list is given, so it must not be null.
    // Returning 0 leaves the partial plan empty and the whole sound comes from the breath noise.
    t.steady = [](int, double) { return 0.0; };
    t.breath = 1.0;
    t.breath_cutoff = 1200;
    t.loop_length = 8192;
    t.pre_loop = 0.02;
    t.low_root = 60;
    t.high_root = 60;
    // Equal low and high roots give a single sample that covers keys 0 to 127, so the key played
    // shifts the color of the noise.
    t.root_step = 48;
    t.envelope = env(0.3, 1.0, 0, 0.8);
    t.gain = 0.6;
    add(t);
  }
  {  // 45 sitar / banjo / shamisen / koto
    // A copy of a copy: the attack and stiffness are the steel guitar's, while burst, roots and
    // tilt go back to the nylon guitar.
    Timbre t = v[16];
    t.name = "Sitar";
    t.steady = [](int n, double f) {
      return std::pow(n, -1.0) * (0.3 + bump(f, 2200, 900)) * rolloff(f, 5000);
    };
    t.envelope = env(0.001, 3.0, 1000, 0.2);
    add(t);
  }
  {  // 46 bagpipe / shanai
    // Takes the oboe's spectrum and, through it, the saxophone's envelope and roots. Without
    // vibrato the short loop is enough.
    Timbre t = v[34];
    t.name = "Bagpipe";
    t.vibrato = 0.0;
    t.loop_length = 3072;
    t.breath = 0.01;
    add(t);
  }
  return v;
}

// Names for positions in make_timbres, starting at 0 with PIANO and ending at 46 with BAGPIPE. The
// compiler does not check the match: a timbre inserted in the middle of one list alone would shift
// the programs after it to the wrong sound.
enum : int {
  PIANO,
  BRIGHT,
  EPIANO,
  HARPSI,
  CLAV,
  CELESTA,
  VIBES,
  MARIMBA,
  BELLS,
  ORGAN,
  PERC_ORGAN,
  ROCK_ORGAN,
  CHURCH,
  ACCORDION,
  HARMONICA,
  NYLON,
  STEEL,
  EGUITAR,
  DIST,
  BASS,
  SLAP,
  SYNBASS,
  VIOLIN,
  STRINGS,
  PIZZ,
  HARP,
  TIMPANI,
  CHOIR,
  OOHS,
  TRUMPET,
  BRASS,
  HORN,
  SYNBRASS,
  SAX,
  OBOE,
  CLARINET,
  FLUTE,
  RECORDER,
  PANFLUTE,
  SQUARE,
  SAW,
  PAD,
  POLY,
  HALO,
  NOISE,
  SITAR,
  BAGPIPE,
};

// The row number is the program number, in groups of eight. The second value is in centibels, so
// 20 lowers a program by 2 dB and 60 by 6 dB, half the amplitude. Programs that share a timbre
// share its samples as well and differ at most in this level.
const ProgramMap kPrograms[128] = {
    // Pianos
    {PIANO, 0},
    {BRIGHT, 0},
    {BRIGHT, 20},
    {PIANO, 0},
    {EPIANO, 0},
    {EPIANO, 0},
    {HARPSI, 0},
    {CLAV, 0},
    // Chromatic percussion
    {CELESTA, 0},
    {CELESTA, 0},
    {CELESTA, 30},
    {VIBES, 0},
    {MARIMBA, 0},
    {MARIMBA, 20},
    {BELLS, 0},
    {HARPSI, 30},
    // Organs
    {ORGAN, 0},
    {PERC_ORGAN, 0},
    {ROCK_ORGAN, 0},
    {CHURCH, 0},
    {ACCORDION, 40},
    {ACCORDION, 0},
    {HARMONICA, 0},
    {ACCORDION, 0},
    // Guitars
    {NYLON, 0},
    {STEEL, 0},
    {EGUITAR, 0},
    {EGUITAR, 0},
    {EGUITAR, 40},
    {DIST, 40},
    {DIST, 20},
    {CELESTA, 60},
    // Basses
    {BASS, 0},
    {BASS, 0},
    {SLAP, 0},
    {BASS, 0},
    {SLAP, 0},
    {SLAP, 0},
    {SYNBASS, 0},
    {SYNBASS, 0},
    // Strings
    {VIOLIN, 0},
    {VIOLIN, 0},
    {VIOLIN, 0},
    {VIOLIN, 0},
    {STRINGS, 0},
    {PIZZ, 0},
    {HARP, 0},
    {TIMPANI, 0},
    // Ensemble
    {STRINGS, 0},
    {STRINGS, 30},
    {STRINGS, 0},
    {STRINGS, 20},
    {CHOIR, 0},
    {OOHS, 0},
    {OOHS, 20},
    {BRASS, 0},
    // Brass
    {TRUMPET, 0},
    {HORN, 0},
    {HORN, 0},
    {TRUMPET, 60},
    {HORN, 0},
    {BRASS, 0},
    {SYNBRASS, 0},
    {SYNBRASS, 0},
    // Reed
    {SAX, 0},
    {SAX, 0},
    {SAX, 0},
    {SAX, 0},
    {OBOE, 0},
    {OBOE, 20},
    {OBOE, 0},
    {CLARINET, 0},
    // Pipe
    {FLUTE, 0},
    {FLUTE, 0},
    {RECORDER, 0},
    {PANFLUTE, 0},
    {PANFLUTE, 40},
    {PANFLUTE, 0},
    {RECORDER, 0},
    {RECORDER, 0},
    // Synth lead
    {SQUARE, 0},
    {SAW, 0},
    {FLUTE, 20},
    {RECORDER, 20},
    {DIST, 0},
    {OOHS, 0},
    {SAW, 20},
    {SAW, 0},
    // Synth pad
    {HALO, 0},
    {PAD, 0},
    {POLY, 0},
    {HALO, 0},
    {PAD, 20},
    {BELLS, 60},
    {HALO, 0},
    {PAD, 0},
    // Synth effects
    {CELESTA, 40},
    {PAD, 20},
    {CELESTA, 0},
    {POLY, 20},
    {BELLS, 40},
    {HALO, 30},
    {EPIANO, 40},
    {PAD, 30},
    // Ethnic
    {SITAR, 0},
    {SITAR, 0},
    {SITAR, 20},
    {HARP, 0},
    {MARIMBA, 0},
    {BAGPIPE, 0},
    {VIOLIN, 0},
    {BAGPIPE, 0},
    // Percussive
    {BELLS, 20},
    {BELLS, 20},
    {MARIMBA, 0},
    {MARIMBA, 30},
    {TIMPANI, 0},
    {TIMPANI, 0},
    {TIMPANI, 20},
    {NOISE, 60},
    // Sound effects
    {NOISE, 80},
    {NOISE, 60},
    {NOISE, 20},
    {FLUTE, 40},
    {SQUARE, 60},
    {NOISE, 40},
    {NOISE, 40},
    {NOISE, 40},
};

}  // namespace

const std::vector<Timbre>& timbres() {
  // Built on the first call and kept until the program ends, so references to the timbres stay
  // valid.
  static const std::vector<Timbre> all = make_timbres();
  return all;
}

// The mask keeps the index within the 128 rows: 130 wraps to 2 instead of reading past the table.
const ProgramMap& program_map(int program) { return kPrograms[program & 127]; }

}  // namespace mkbank
