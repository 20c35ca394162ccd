#pragma once
// The SoundFont generator set of one layer and the rules that combine layers:
// defaults, the combine rule of each generator when a preset layer is merged
// into an instrument layer, and the conversion of version 1 values into
// version 2 units.

#include <cstdint>

#include "instruments/sf2_reader.h"

namespace ondalyre {

inline constexpr int SF2_GENERATOR_COUNT = 59;  // numbers 0..58

// Generator numbers used by name.
enum : int {
  SF_START_OFFSET = 0,
  SF_END_OFFSET = 1,
  SF_LOOP_START_OFFSET = 2,
  SF_LOOP_END_OFFSET = 3,
  SF_START_COARSE = 4,
  SF_VIB_LFO_TO_PITCH = 6,
  SF_FILTER_FC = 8,
  SF_FILTER_Q = 9,
  SF_MOD_ENV_TO_FILTER_FC = 11,
  SF_END_COARSE = 12,
  SF_MOD_LFO_TO_VOLUME = 13,
  SF_PAN = 17,
  SF_FREQ_MOD_LFO = 22,
  SF_FREQ_VIB_LFO = 24,
  SF_ATTACK_VOL_ENV = 34,
  SF_HOLD_VOL_ENV = 35,
  SF_DECAY_VOL_ENV = 36,
  SF_SUSTAIN_VOL_ENV = 37,
  SF_RELEASE_VOL_ENV = 38,
  SF_INSTRUMENT = 41,
  SF_KEY_RANGE = 43,
  SF_VEL_RANGE = 44,
  SF_LOOP_START_COARSE = 45,
  SF_KEYNUM = 46,
  SF_VELOCITY = 47,
  SF_ATTENUATION = 48,
  SF_LOOP_END_COARSE = 50,
  SF_COARSE_TUNE = 51,
  SF_FINE_TUNE = 52,
  SF_SAMPLE_ID = 53,
  SF_SAMPLE_MODES = 54,
  SF_VERSION1_TUNING = 55,
  SF_SCALE_TUNING = 56,
  SF_EXCLUSIVE_CLASS = 57,
  SF_OVERRIDING_ROOT_KEY = 58,
};

// Set marks.
enum : uint8_t {
  SF_NOT_SET = 0,
  SF_SET_GLOBAL = 1,
  SF_SET_LOCAL = 2,
};

struct GeneratorSet {
  // Held wider than the file's 16 bits so that adding layers cannot wrap.
  int32_t value[SF2_GENERATOR_COUNT] = {};
  uint8_t mark[SF2_GENERATOR_COUNT] = {};

  bool is_set(int g) const { return mark[g] != SF_NOT_SET; }
};

// Puts the layer's generators into the set with `mark` (later ones win);
// numbers above 58 are ignored.
void add_layer_generators(GeneratorSet& set, const Sf2Layer& layer, uint8_t mark);
// True when the layer has an instrument or a sample generator.
bool has_generator(const Sf2Layer& layer, int number);
// Every generator not set takes its default (values only; marks stay).
void apply_defaults(GeneratorSet& set, int version);
// Merges preset set p into instrument set i by the combine rules.
void merge_generators(GeneratorSet& i, const GeneratorSet& p, int version);
// Converts every set generator from version 1 units.
void convert_version1(GeneratorSet& set);

// Ranges: low byte and high byte of a key or velocity range value.
inline int range_low(int32_t v) { return v & 0xFF; }
inline int range_high(int32_t v) { return (v >> 8) & 0xFF; }
// Both bytes at most 127 and low not above high.
bool range_valid(int32_t v);

}  // namespace ondalyre
