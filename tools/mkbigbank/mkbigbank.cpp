// mkbigbank DIR: writes a large General MIDI-shaped SoundFont and three
// songs over it, for whole-process measurements of instrument memory.
//
//   DIR/big.sf2     128 programs, each four key zones with three velocity
//                   layers of one looping sample (512 samples of 286 kB),
//                   and drum kits 0 and 8 over keys 35..81, each key a
//                   stereo pair of one-shot layers in two velocity layers
//                   (47 samples of 80 kB): about 150 MB.
//   DIR/big.cfg     names the bank.
//   DIR/note.mid    one note of program 0.
//   DIR/twelve.mid  twelve programs on twelve channels and a few drums.
//   DIR/every.mid   one note of every program and of every key of both kits.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/sf2_writer.h"
#include "support/smf_builder.h"

namespace {

using namespace ondalyre::test;

constexpr int kPrograms = 128;
constexpr int kKeyZones = 4;
constexpr int kVelocityLayers = 3;
constexpr int kTonePoints = 143000;
constexpr int kDrumPoints = 40000;
constexpr int kFirstDrum = 35;
constexpr int kLastDrum = 81;

// A decaying mix of two partials, different for every sample.
std::vector<int16_t> tone(int points, int seed, bool fade) {
  std::vector<int16_t> v(static_cast<size_t>(points));
  const double period = 40.0 + seed % 61;
  for (int i = 0; i < points; ++i) {
    const double t = 2 * 3.14159265358979 * i / period;
    const double gain = fade ? std::exp(-4.0 * i / points) : 1.0;
    v[static_cast<size_t>(i)] =
        static_cast<int16_t>(gain * (9000 * std::sin(t) + 3000 * std::sin(3 * t + seed)));
  }
  return v;
}

Sf2Spec big_bank() {
  Sf2Spec spec;
  for (int p = 0; p < kPrograms; ++p) {
    Sf2InstrumentSpec inst{"i" + std::to_string(p), {}};
    for (int z = 0; z < kKeyZones; ++z) {
      const int index = static_cast<int>(spec.samples.size());
      Sf2SampleSpec s;
      s.name = "s" + std::to_string(index);
      s.data = tone(kTonePoints, index, false);
      s.loop_start = 1000;
      s.loop_end = kTonePoints - 1000;
      s.root_key = static_cast<uint8_t>(z * 32 + 16);
      spec.samples.push_back(std::move(s));
      for (int v = 0; v < kVelocityLayers; ++v) {
        const int low = v * 128 / kVelocityLayers;
        const int high = (v + 1) * 128 / kVelocityLayers - 1;
        inst.zones.push_back(Sf2Zone()
                                 .key_range(z * 32, z * 32 + 31)
                                 .vel_range(low, high)
                                 .set(48, (kVelocityLayers - 1 - v) * 60)  // attenuation
                                 .set(54, 1)                               // looping
                                 .sample(index));
      }
    }
    spec.instruments.push_back(std::move(inst));
    spec.presets.push_back(
        {"p" + std::to_string(p), static_cast<uint16_t>(p), 0, {Sf2Zone().instrument(p)}});
  }
  Sf2InstrumentSpec kit{"kit", {}};
  for (int key = kFirstDrum; key <= kLastDrum; ++key) {
    const int index = static_cast<int>(spec.samples.size());
    Sf2SampleSpec s;
    s.name = "d" + std::to_string(key);
    s.data = tone(kDrumPoints, index, true);
    s.root_key = static_cast<uint8_t>(key);
    spec.samples.push_back(std::move(s));
    for (int pan : {-500, 500}) {
      for (int v = 0; v < 2; ++v)
        kit.zones.push_back(Sf2Zone()
                                .key_range(key, key)
                                .vel_range(v * 64, v * 64 + 63)
                                .set(17, pan)  // pan
                                .set(48, (1 - v) * 60)
                                .sample(index));
    }
  }
  const int kit_index = static_cast<int>(spec.instruments.size());
  spec.instruments.push_back(std::move(kit));
  for (uint16_t preset : {0, 8})
    spec.presets.push_back(
        {"kit" + std::to_string(preset), preset, 128, {Sf2Zone().instrument(kit_index)}});
  return spec;
}

// Notes of `programs` (one channel each, skipping the drum channel), `drums`
// on both kits, a note every `step` ticks; 120 bpm, 480 ticks a beat.
SmfBuilder song(const std::vector<int>& programs, const std::vector<int>& drums, int step) {
  SmfBuilder smf(0, 480);
  SmfTrack& track = smf.track();
  track.tempo(0, 500000);
  int channel = 0;
  for (int p : programs) {
    track.program(0, channel, p).note_on(0, channel, 48 + p % 40, 40 + p % 80);
    track.note_off(static_cast<uint32_t>(step), channel, 48 + p % 40);
    channel = (channel + 1) % 16;
    if (channel == 9) channel = 10;
  }
  for (int kit : {0, 8}) {
    track.program(0, 9, kit);
    for (int key : drums)
      track.note_on(0, 9, key, 100).note_off(static_cast<uint32_t>(step), 9, key);
  }
  track.end_of_track(480);
  return smf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  if (!write_sf2_file(dir + "/big.sf2", big_bank())) {
    std::fprintf(stderr, "%s: cannot write the bank\n", argv[0]);
    return 1;
  }
  std::ofstream(dir + "/big.cfg") << "soundfont " << dir << "/big.sf2\n";
  std::vector<int> twelve, every, all_drums;
  for (int p = 0; p < 12; ++p) twelve.push_back(p * 10);
  for (int p = 0; p < kPrograms; ++p) every.push_back(p);
  for (int key = kFirstDrum; key <= kLastDrum; ++key) all_drums.push_back(key);
  // Twelve programs two seconds each, then a bass drum and a snare.
  SmfBuilder twelve_song = song(twelve, {36, 38}, 1920);
  bool ok = song({0}, {}, 960).write(dir + "/note.mid") && twelve_song.write(dir + "/twelve.mid") &&
            song(every, all_drums, 24).write(dir + "/every.mid");
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the songs\n", argv[0]);
    return 1;
  }
  return 0;
}
