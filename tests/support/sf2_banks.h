#pragma once
// Small SoundFont banks that tests and the generators of fuzz inputs share,
// as specs for the bank writer.

#include <cstdint>
#include <vector>

#include "support/sf2_writer.h"

namespace ondalyre::test {

// One sample of `points`, looped from point 100 to 100 points before its
// end; one instrument that plays it through `zone`; one preset (`bank`,
// `preset`) of that instrument.
Sf2Spec single_layer_bank(Sf2Zone zone, std::vector<int16_t> points, int bank = 0, int preset = 0);

// A single-layer bank (preset 0 of bank 0) whose LFOs drive volume and
// pitch, with both LFO frequencies at their top, 32767 cents, in the
// instrument zone and again in the preset zone: the sums ask for rates past
// any an integer holds.
Sf2Spec summed_lfo_frequency_bank(std::vector<int16_t> points);

}  // namespace ondalyre::test
