#pragma once
// The instrument bank tool: synthesizes every sample of the bank that ships
// with the program and writes it as a SoundFont 2 file.
//
// Melodic samples are sums of partials whose frequencies all make a whole
// number of cycles over the loop, so every loop joins without a click; an
// attack section before the loop carries what fades (hammer, pluck, chiff).

#include <cstdint>
#include <string>
#include <vector>

#include "support/sf2_writer.h"

namespace mkbank {

inline constexpr int kMelodicRate = 24000;
inline constexpr int kDrumRate = 32000;

// Deterministic noise in -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Envelope of a timbre as it sounds in the program, in seconds and
// attenuation centibels. The decay is the time to reach the sustain level
// (for a silent sustain, to fade out), the release the time a note at full
// level takes to fade out after note-off; melodic_instrument turns them into
// the SoundFont times of a 100 dB fall.
struct Envelope {
  double attack = 0.005;
  double hold = 0.0;
  double decay = 1.0;
  int sustain_cb = 0;  // 0 = full level, 1000 = silent
  double release = 0.2;
};

using Spectrum = double (*)(int n, double frequency);

// A partial at any ratio to the fundamental (rounded to whole loop cycles).
struct Partial {
  double ratio;
  double steady;
  double attack;
};

struct Timbre {
  std::string name;
  Spectrum steady = nullptr;      // amplitude of harmonic n (frequency in Hz)
  std::vector<Partial> partials;  // used instead of the spectra when set
  Spectrum attack = nullptr;      // extra amplitude that fades before the loop
  double attack_time = 0.1;       // fading time constant of the attack partials
  double attack_tilt = 0.0;       // higher partials fade faster by 1 + tilt * n
  double pre_loop = 0.1;          // seconds before the loop starts
  int loop_length = 3072;         // points of the loop
  int voices = 1;                 // ensemble copies, detuned by whole cycles
  double vibrato = 0.0;           // semitones, baked into the loop
  double swell = 0.0;             // higher partials come in later (brass)
  double noise_burst = 0.0;       // attack noise level
  double burst_time = 0.01;
  double burst_cutoff = 4000;
  double breath = 0.0;  // looped noise level
  double breath_cutoff = 3000;
  double inharmonic = 0.0;  // stiffness coefficient of a string
  double drive = 0.0;       // > 0: soft clipping
  double gain = 1.0;        // loudness trim
  int low_root = 24, high_root = 96, root_step = 18;
  Envelope envelope;
  bool longer_decay_low = false;  // low notes ring longer (pianos, plucks)
};

struct Sample {
  std::string name;
  std::vector<int16_t> data;
  uint32_t loop_start = 0, loop_end = 0;
  int rate = kMelodicRate;
  int root_key = 60;
  int correction = 0;
};

// Melodic samples of a timbre at a root key.
Sample render_timbre(const Timbre& timbre, int root_key);
// The timbres of the bank, in the order the program table refers to them.
const std::vector<Timbre>& timbres();
// General MIDI program -> timbre index, attenuation and envelope changes.
struct ProgramMap {
  int timbre;
  int attenuation_cb;  // written as generator 48 of the preset zone
};
const ProgramMap& program_map(int program);

// The drum kit.
struct DrumSound {
  int note;
  int sample;      // index into drum_samples()
  int root_shift;  // semitones the sample is played above its own pitch
  int pan;         // -500..500
};
std::vector<Sample> drum_samples();
std::vector<DrumSound> drum_sounds();

// Circular one-pole low-pass over a loop (periodic result).
void circular_lowpass(std::vector<double>& v, double cutoff, double rate);

}  // namespace mkbank
