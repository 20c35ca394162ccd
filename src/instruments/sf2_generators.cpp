// Generator defaults, combine rules and version 1 conversions.

#include "instruments/sf2_generators.h"

#include <algorithm>
#include <cmath>

namespace ondalyre {
namespace {

enum class Combine { kAdd, kReplace, kRange, kInstrument, kSample };

// Decides how a preset value meets an instrument value when merge_generators handles a version
// other than 1. Unlisted generators are summed, so one that must not be summed needs a case here.
Combine combine_rule(int g) {
  switch (g) {
    case SF_KEYNUM:
    case SF_VELOCITY:
    case SF_SAMPLE_MODES:
    case SF_VERSION1_TUNING:
    case SF_EXCLUSIVE_CLASS:
    case SF_OVERRIDING_ROOT_KEY:
      return Combine::kReplace;
    case SF_KEY_RANGE:
    case SF_VEL_RANGE:
      return Combine::kRange;
    case SF_INSTRUMENT:
      return Combine::kInstrument;
    case SF_SAMPLE_ID:
      return Combine::kSample;
    default:
      return Combine::kAdd;
  }
}

// These are the same numbers as the time cases of convert_v1. Both work in 1200 * log2(seconds),
// where the default of -12000 is 2^-10 s, about 1 ms.
bool is_envelope_time(int g) {
  switch (g) {
    case 21:
    case 23:
    case 25:
    case 26:
    case 27:
    case 28:
    case 30:
    case 33:
    case 34:
    case 35:
    case 36:
    case 38:
      return true;
    default:
      return false;
  }
}

// The version 1 values are in converted units already, each equal to what convert_v1 gives for 0,
// because convert_version1 skips unset generators.
int32_t default_value(int g, int version) {
  if (version == 1) {
    if (g == 29 || g == 37) return 1000;
    if (g == SF_FREQ_MOD_LFO) return -725;
    if (g == SF_FREQ_VIB_LFO) return -15600;
  }
  if (g == SF_FILTER_FC) return 13500;
  if (is_envelope_time(g)) return -12000;
  if (g == SF_KEY_RANGE || g == SF_VEL_RANGE) return 127 << 8;
  if (g == SF_KEYNUM || g == SF_VELOCITY || g == SF_OVERRIDING_ROOT_KEY) return -1;
  if (g == SF_SCALE_TUNING) return 100;
  return 0;
}

int32_t convert_v1(int g, int32_t v) {
  switch (g) {
    case 8:
      return v == 127 ? 14400 : v * 59 + 4366;
    case 9:
      return v * 3 / 2;
    case 15:
    case 16:
      return v * 1000 / 256;
    case 17:
      return v * 1000 / 127 - 500;
    case 48:
      // Zero has no logarithm and takes 1000 outright; 127 gives 0 and 64 gives 595.
      if (v == 0) return 1000;
      // As below, a negative value has no logarithm and counts as 1.
      return static_cast<int32_t>(-2000.0 * std::log10((v > 0 ? v : 1) / 127.0));
    case 56:
      return v != 0 ? 50 : 100;
    case 21:
    case 23:
    case 25:
    case 26:
    case 27:
    case 28:
    case 30:
    case 33:
    case 34:
    case 35:
    case 36:
    case 38:
      // Turns milliseconds into 1200 * log2(seconds): 1000 gives 0. Values below 1 count as 1,
      // which gives -11958.
      return static_cast<int32_t>(1200.0 * std::log2((v > 1 ? v : 1) * 0.001));
    case 31:
    case 32:
    case 39:
    case 40:
      return static_cast<int32_t>(v * 5.55);
    case 22:
    case 24:
      if (v == 0) return g == 22 ? -725 : -15600;
      // log2 of a negative value has no meaning: such a value counts as 1.
      return static_cast<int32_t>(1200.0 * std::log2(v > 0 ? v : 1) - 7925);
    case 5:
    case 6:
    case 7:
      return (v * 1200 / 64 + 1) / 2;
    case 10:
      return v * 3600 / 64;
    case 11:
      return v * 7200 / 64;
    case 13:
      return v * 120 / 64;
    case 29:
      return v < 96 ? (96 - v) * 1000 / 96 : 0;
    case 37:
      // Falls from 1000 at 0 to 2 at 95, then stays at 0 from 96 on.
      return v < 96 ? (2000 - v * 21) / 2 : 0;
    default:
      return v;
  }
}

}  // namespace

// A later value overwrites an earlier one together with its mark, so of two layers added to the
// same set, the second wins.
void add_layer_generators(GeneratorSet& set, const Sf2Layer& layer, uint8_t mark) {
  for (const Sf2Generator& gen : layer.generators) {
    if (gen.number >= SF2_GENERATOR_COUNT) continue;
    int32_t v = gen.amount;
    // Ranges and sample/instrument indices are unsigned in the file.
    if (gen.number == SF_KEY_RANGE || gen.number == SF_VEL_RANGE || gen.number == SF_INSTRUMENT ||
        gen.number == SF_SAMPLE_ID)
      v = static_cast<uint16_t>(gen.amount);
    set.value[gen.number] = v;
    set.mark[gen.number] = mark;
  }
}

bool has_generator(const Sf2Layer& layer, int number) {
  for (const Sf2Generator& gen : layer.generators)
    if (gen.number == number) return true;
  return false;
}

// The marks are left alone, so a filled-in default still counts as unset in merge_generators.
// Summed generators need the defaults in the instrument set before the merge, as the preset amount
// is added to whatever value is there.
void apply_defaults(GeneratorSet& set, int version) {
  for (int g = 0; g < SF2_GENERATOR_COUNT; ++g)
    if (!set.is_set(g)) set.value[g] = default_value(g, version);
}

void merge_generators(GeneratorSet& i, const GeneratorSet& p, int version) {
  for (int g = 0; g < SF2_GENERATOR_COUNT; ++g) {
    if (!p.is_set(g)) continue;
    if (version == 1) {
      // The preset only fills gaps here, except for ranges, where it replaces the instrument's.
      if (!i.is_set(g) || g == SF_KEY_RANGE || g == SF_VEL_RANGE) i.value[g] = p.value[g];
    } else {
      switch (combine_rule(g)) {
        case Combine::kAdd:
          i.value[g] += p.value[g];
          break;
        case Combine::kReplace:
          i.value[g] = p.value[g];
          break;
        case Combine::kRange:
          if (i.is_set(g)) {
            int low = std::max(range_low(i.value[g]), range_low(p.value[g]));
            int high = std::min(range_high(i.value[g]), range_high(p.value[g]));
            // Keeps the overlap: 0..60 with 48..127 gives 48 | (60 << 8) = 15408. Ranges that do
            // not meet, such as 0..40 and 60..127, leave low above high, which range_valid
            // rejects.
            i.value[g] = low | (high << 8);
          } else {
            i.value[g] = p.value[g];
          }
          break;
        case Combine::kInstrument:
        case Combine::kSample:
          if (!i.is_set(g)) i.value[g] = p.value[g];
          break;
      }
    }
    i.mark[g] = SF_SET_GLOBAL;
  }
}

// The marks do not record the conversion, so a second call would convert again: generator 9 at 100
// becomes 150, then 225.
void convert_version1(GeneratorSet& set) {
  for (int g = 0; g < SF2_GENERATOR_COUNT; ++g)
    if (set.is_set(g)) set.value[g] = convert_v1(g, set.value[g]);
}

bool range_valid(int32_t v) {
  int low = range_low(v), high = range_high(v);
  return low <= 127 && high <= 127 && low <= high;
}

}  // namespace ondalyre
