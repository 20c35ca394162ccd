// Small SoundFont banks for tests and fuzz inputs.

#include "support/sf2_banks.h"

#include <utility>

namespace ondalyre::test {

namespace {

// Generator numbers of the SoundFont 2 standard.
constexpr int kVibLfoToPitch = 6;
constexpr int kModLfoToVolume = 13;
constexpr int kFreqModLfo = 22;
constexpr int kFreqVibLfo = 24;

}  // namespace

// `points` needs more than 200 entries for the loop to have a length: 1000 points loop from 100 to
// 900.
Sf2Spec single_layer_bank(Sf2Zone zone, std::vector<int16_t> points, int bank, int preset) {
  Sf2Spec spec;
  Sf2SampleSpec s;
  s.loop_start = 100;
  // Read the size before the move below, which leaves `points` without its data.
  s.loop_end = static_cast<uint32_t>(points.size() - 100);
  s.data = std::move(points);
  spec.samples.push_back(std::move(s));
  // The sample link is added last because the format wants it to end the zone's generator list.
  spec.instruments.push_back({"inst", {zone.sample(0)}});
  spec.presets.push_back({"preset",
                          static_cast<uint16_t>(preset),
                          static_cast<uint16_t>(bank),
                          {Sf2Zone().instrument(0)}});
  return spec;
}

Sf2Spec summed_lfo_frequency_bank(std::vector<int16_t> points) {
  Sf2Spec spec = single_layer_bank(Sf2Zone()
                                       .set(kModLfoToVolume, 60)
                                       .set(kFreqModLfo, 32767)
                                       .set(kVibLfoToPitch, 50)
                                       .set(kFreqVibLfo, 32767),
                                   std::move(points));
  // Replaces the whole preset zone, so the link to instrument 0 has to be added again, at the end.
  // Preset amounts add to the instrument's, giving 32767 + 32767 = 65534 cents for each LFO.
  spec.presets[0].zones[0] =
      Sf2Zone().set(kFreqModLfo, 32767).set(kFreqVibLfo, 32767).instrument(0);
  return spec;
}

}  // namespace ondalyre::test
