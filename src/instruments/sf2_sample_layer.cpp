// Conversion of a merged SoundFont generator set into a SampleLayer.

#include "instruments/sf2_sample_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/note_freq.h"
#include "core/saturate.h"
#include "output/ctl_interface.h"

namespace ondalyre {
namespace {

// The envelope generators' ranges in the SoundFont 2 standard (timecents
// for times, centibels for the sustain); a sum of preset and instrument
// values beyond them is held at the nearest end.
constexpr int32_t kMinEnvelopeTime = -12000;  // 1 ms
constexpr int32_t kMaxEnvelopeTime = 8000;    // about 100 s
constexpr int32_t kMaxHoldTime = 5000;        // about 18 s
constexpr int32_t kMaxSustain = 1440;         // 144 dB

// Decibels of one envelope level step (1 << 22) as the engine plays it.
const double kDbPerLevel = 20.0 * std::log10(2.0) * ENVELOPE_OCTAVES / 127.0 / 2.0;
// Level steps of the 100 dB a decay or release time stands for.
const double kLevelsPer100Db = 100.0 / kDbPerLevel;

// Milliseconds of an envelope time generator (timecents) within `max_time`.
double envelope_ms(const GeneratorSet& set, int g, int32_t max_time) {
  const int32_t tc = std::clamp(set.value[g], kMinEnvelopeTime, max_time);
  return std::pow(2.0, tc / 1200.0) * 1000.0;
}

// Change per control step that moves the level by `levels` steps in `ms`
// milliseconds (6 at least), twice as fast with fast decay; at least 1 so
// that every stage ends.
int32_t envelope_rate(double levels, double ms, const LayerContext& context) {
  double rate =
      levels * (1 << 22) / context.output_rate * context.control_ratio * 1000.0 / std::max(ms, 6.0);
  if (context.fast_decay) rate *= 2.0;
  return std::max(saturate_int32(rate), 1);
}

// Attack to the top, hold for its time, decay and release at the bank's
// slope (100 dB over the generator's time) and the sustain at its
// attenuation below the top. A sustain below the envelope's bottom decays
// to the bottom and ends the note there.
void build_envelope(const GeneratorSet& set, const LayerContext& context, Sample& s) {
  const int32_t sustain_cb = std::clamp(set.value[SF_SUSTAIN_VOL_ENV], 0, kMaxSustain);
  const int steps_down = static_cast<int>(std::lround(sustain_cb / 10.0 / kDbPerLevel));
  s.silent_sustain = steps_down > 255;
  const int level = std::clamp(255 - steps_down, 0, 250);
  const int offsets[ENVELOPE_STAGES] = {255, 250, level, 5, 4, 4};
  for (int i = 0; i < ENVELOPE_STAGES; ++i) s.stage_level[i] = offsets[i] << 22;
  s.stage_rate[0] =
      envelope_rate(255, envelope_ms(set, SF_ATTACK_VOL_ENV, kMaxEnvelopeTime), context);
  s.stage_rate[1] = envelope_rate(5, envelope_ms(set, SF_HOLD_VOL_ENV, kMaxHoldTime), context);
  s.stage_rate[2] =
      envelope_rate(kLevelsPer100Db, envelope_ms(set, SF_DECAY_VOL_ENV, kMaxEnvelopeTime), context);
  s.stage_rate[3] = envelope_rate(kLevelsPer100Db,
                                  envelope_ms(set, SF_RELEASE_VOL_ENV, kMaxEnvelopeTime), context);
  s.stage_rate[4] = 200 << 22;
  s.stage_rate[5] = 200 << 22;
  s.mode_flags |= MODES_ENVELOPE;
}

// Key and tune of the recording, before the root frequency is taken.
void set_tuning(const GeneratorSet& set, const SampleHeader& h, int version, SampleLayer& layer) {
  int32_t scale = set.value[SF_SCALE_TUNING];
  layer.scale_tuning = scale;
  int64_t key, tune;
  if (version == 1 && set.is_set(SF_VERSION1_TUNING)) {
    int32_t v = set.value[SF_VERSION1_TUNING];
    key = v / 100;
    tune = (-v) % 100;
    if (tune <= -50) {
      key += 1;
      tune += 100;
    }
    if (scale == 50) tune /= 2;
  } else {
    key = h.recorded_pitch;
    tune = h.pitch_correction;
  }
  // -1 written into the file means "no override", as when it is not set.
  if (set.is_set(SF_OVERRIDING_ROOT_KEY) && set.value[SF_OVERRIDING_ROOT_KEY] >= 0)
    key += set.value[SF_OVERRIDING_ROOT_KEY] - static_cast<int64_t>(h.recorded_pitch);
  tune += static_cast<int64_t>(set.value[SF_FINE_TUNE]) * scale / 100 +
          static_cast<int64_t>(scale) * set.value[SF_COARSE_TUNE];
  if (key >= layer.high_key + 60) key -= 60;
  layer.root_key = saturate_int32(key);
  layer.tune = saturate_int32(tune);

  // Bring the tune into -99..0 by moving whole hundreds into the key.
  if (tune > 0) {
    int64_t n = (tune + 99) / 100;
    tune -= n * 100;
    key -= n;
  } else if (tune < -99) {
    int64_t n = -tune / 100;
    tune += n * 100;
    key += n;
  }
  key = std::clamp<int64_t>(key, -1000, 1000);
  double f = note_frequency(static_cast<int>(key));
  int64_t j = -tune * 256 / 100;
  layer.sample.root_frequency = saturate_int32(f * std::pow(2.0, static_cast<double>(j) / 3072.0));
}

// A layer's part of the sample data, in points from the start of the
// sample data chunk (start) or from the layer's start (the others).
struct PointSpan {
  int64_t start;
  int64_t size;
  int64_t loop_start;
  int64_t loop_end;
};

// The header's points moved by the offset generators.
PointSpan point_span(const int32_t* I, const SampleHeader& h) {
  PointSpan p;
  p.start = I[SF_START_OFFSET] + static_cast<int64_t>(I[SF_START_COARSE]) * 32768 + h.start;
  p.size = I[SF_END_OFFSET] + static_cast<int64_t>(I[SF_END_COARSE]) * 32768 +
           static_cast<int64_t>(h.end) - p.start;
  p.loop_start = I[SF_LOOP_START_OFFSET] + static_cast<int64_t>(I[SF_LOOP_START_COARSE]) * 32768 +
                 static_cast<int64_t>(h.loop_start) - p.start;
  p.loop_end = I[SF_LOOP_END_OFFSET] + static_cast<int64_t>(I[SF_LOOP_END_COARSE]) * 32768 +
               static_cast<int64_t>(h.loop_end) - p.start;
  return p;
}

// False (after a warning naming the file) when the layer's points lie
// outside the sample data or the sample has no rate.
bool playable(const PointSpan& p, const SampleHeader& h, const LayerContext& context,
              const char* file_name) {
  const int64_t points = context.sample_data_size / 2;
  if (p.start < 0 || p.size <= 0 || p.start + p.size > points) {
    message(MSG_WARNING, LEVEL_NORMAL,
            "%s: sample %s (%lld..%lld) lies outside the sample data (%lld points)", file_name,
            h.name.c_str(), static_cast<long long>(p.start),
            static_cast<long long>(p.start) + p.size, static_cast<long long>(points));
    return false;
  }
  if (h.sample_rate == 0) {
    message(MSG_WARNING, LEVEL_NORMAL, "%s: sample %s has no sample rate", file_name,
            h.name.c_str());
    return false;
  }
  return true;
}

// The loop points within the layer, the loop modes with the envelope of a
// looping layer, and the 20.12 end and loop positions.
void set_loop(const GeneratorSet& set, const SampleHeader& h, const LayerContext& context,
              const char* file_name, PointSpan p, Sample& s) {
  p.loop_end = std::min(p.loop_end, p.size);
  p.loop_start = std::clamp<int64_t>(p.loop_start, 0, p.size);
  int64_t data_end = p.size;
  const int32_t modes = set.value[SF_SAMPLE_MODES];
  if (modes == 1 || modes == 3) {
    if (p.loop_end > p.loop_start) {
      s.mode_flags |= MODES_LOOPING | MODES_SUSTAIN;
      build_envelope(set, context, s);
      if (modes == 3) data_end = p.loop_end;
    } else {
      // An empty or inverted loop cannot be played: the sample plays once.
      message(MSG_WARNING, LEVEL_VERBOSE, "%s: sample %s: empty loop %lld..%lld ignored", file_name,
              h.name.c_str(), static_cast<long long>(p.loop_start),
              static_cast<long long>(p.loop_end));
    }
  }
  s.loop_start = p.loop_start << FRACTION_BITS;
  s.loop_end = std::max<int64_t>(p.loop_end, 0) << FRACTION_BITS;
  s.data_end = data_end << FRACTION_BITS;
}

// Key and velocity ranges and the fixed key.
void set_ranges(const GeneratorSet& set, SampleLayer& layer) {
  const int32_t* I = set.value;
  Sample& s = layer.sample;
  if (set.is_set(SF_KEY_RANGE)) {
    layer.low_key = range_low(I[SF_KEY_RANGE]);
    layer.high_key = range_high(I[SF_KEY_RANGE]);
  } else {
    layer.low_key = 0;
    layer.high_key = 127;
  }
  s.low_frequency = static_cast<int32_t>(note_frequency(layer.low_key));
  s.high_frequency = static_cast<int32_t>(note_frequency(layer.high_key));
  if (set.is_set(SF_VEL_RANGE)) {
    s.low_velocity = static_cast<uint8_t>(range_low(I[SF_VEL_RANGE]));
    s.high_velocity = static_cast<uint8_t>(range_high(I[SF_VEL_RANGE]));
  }
  if (set.is_set(SF_KEYNUM)) s.fixed_note = static_cast<int8_t>(std::clamp(I[SF_KEYNUM], 0, 127));
}

// Pan -500..500 (tenths of a percent) as 0..127.
int8_t pan_of(int32_t pan) {
  return static_cast<int8_t>(pan < -500 ? 0 : pan <= 500 ? (pan + 500) * 127 / 1000 : 127);
}

void set_filter(const GeneratorSet& set, const LayerContext& context, SampleLayer& layer) {
  const int32_t* I = set.value;
  const bool fc_set = set.is_set(SF_FILTER_FC) && I[SF_FILTER_FC] >= 0;
  const int32_t fc = I[SF_FILTER_FC] < 0 ? 0 : I[SF_FILTER_FC];
  layer.cutoff = 0;
  if (context.cutoff_allowed && (fc_set || set.is_set(SF_MOD_ENV_TO_FILTER_FC))) {
    double c = fc_set ? fc : 13500;
    if (set.is_set(SF_MOD_ENV_TO_FILTER_FC)) c += I[SF_MOD_ENV_TO_FILTER_FC];
    layer.cutoff = saturate_int32(std::pow(2.0, c / 1200.0) * 8.176);
  }
  layer.resonance = 0.0;
  if (context.resonance_allowed && set.is_set(SF_FILTER_Q)) {
    const double x = std::pow(10.0, I[SF_FILTER_Q] * 0.5 * 0.005);
    layer.resonance = std::max(x - 1.0, 0.0);
  }
}

void set_tremolo(const GeneratorSet& set, Sample& s) {
  const int32_t* I = set.value;
  if (!set.is_set(SF_MOD_LFO_TO_VOLUME)) return;
  const int32_t depth = std::clamp(I[SF_MOD_LFO_TO_VOLUME] * 128 / 120, -128, 127);
  s.tremolo_depth = static_cast<uint8_t>(static_cast<int8_t>(depth));
  s.tremolo_phase_step = 0;
  if (set.is_set(SF_FREQ_MOD_LFO)) {
    // A frequency summed from two layers may be far out of range: the
    // product is taken in floating point and saturates.
    const double f = std::trunc(std::pow(2.0, I[SF_FREQ_MOD_LFO] / 1200.0) * 8176);
    s.tremolo_phase_step = saturate_int32(f * 32768.0);
  }
  s.tremolo_sweep_step = 0;
}

void set_vibrato(const GeneratorSet& set, const LayerContext& context, Sample& s) {
  const int32_t* I = set.value;
  if (!set.is_set(SF_VIB_LFO_TO_PITCH)) return;
  s.vibrato_depth = static_cast<uint8_t>(std::clamp(I[SF_VIB_LFO_TO_PITCH] * 256 / 400, 0, 255));
  int64_t a = 0;
  if (set.is_set(SF_FREQ_VIB_LFO))
    a = saturate_int32(std::pow(2.0, I[SF_FREQ_VIB_LFO] / 1200.0) * 8176);
  s.vibrato_ctl_ratio = saturate_int32(a * context.output_rate * 38 / 64);
  s.vibrato_sweep_step = 0;
}

}  // namespace

double attenuation_factor(const GeneratorSet& set) {
  if (!set.is_set(SF_ATTENUATION)) return 1.0;
  int32_t v = set.value[SF_ATTENUATION];
  if (v <= 0) return 1.0;
  if (v > 956) return 0.0;
  int32_t k = 127 - v * 127 / 956;
  return std::pow(2.0, 6.0 * (k - 127) / 127.0);
}

bool make_sample_layer(const GeneratorSet& set, const SampleHeader& h, int keynote,
                       const LayerContext& context, const char* file_name, SampleLayer& layer) {
  Sample& s = layer.sample;
  s = Sample{};
  s.high_velocity = 127;
  if (keynote >= 0) s.fixed_note = static_cast<int8_t>(keynote);

  const PointSpan points = point_span(set.value, h);
  if (!playable(points, h, context, file_name)) return false;
  s.sample_rate = static_cast<int32_t>(std::min<uint32_t>(h.sample_rate, 0x7FFFFFFF));
  s.mode_flags = MODES_16BIT;
  s.volume = attenuation_factor(set) * context.amp;
  set_loop(set, h, context, file_name, points, s);
  layer.file_offset = points.start * 2 + context.sample_data_position;
  layer.byte_size = points.size * 2;

  set_ranges(set, layer);
  s.pan = pan_of(set.value[SF_PAN]);
  set_filter(set, context, layer);
  set_tuning(set, h, context.version, layer);
  set_tremolo(set, s);
  set_vibrato(set, context, s);
  return true;
}

void copy_sample_parameters(Sample& to, const Sample& from) {
  to.loop_start = from.loop_start;
  to.loop_end = from.loop_end;
  to.data_end = from.data_end;
  to.sample_rate = from.sample_rate;
  to.low_frequency = from.low_frequency;
  to.high_frequency = from.high_frequency;
  to.root_frequency = from.root_frequency;
  to.pan = from.pan;
  to.fixed_note = from.fixed_note;
  for (int i = 0; i < ENVELOPE_STAGES; ++i) {
    to.stage_rate[i] = from.stage_rate[i];
    to.stage_level[i] = from.stage_level[i];
  }
  to.volume = from.volume;
  to.tremolo_sweep_step = from.tremolo_sweep_step;
  to.tremolo_phase_step = from.tremolo_phase_step;
  to.vibrato_sweep_step = from.vibrato_sweep_step;
  to.vibrato_ctl_ratio = from.vibrato_ctl_ratio;
  to.tremolo_depth = from.tremolo_depth;
  to.vibrato_depth = from.vibrato_depth;
  to.mode_flags = from.mode_flags;
  to.low_velocity = from.low_velocity;
  to.high_velocity = from.high_velocity;
  to.silent_sustain = from.silent_sustain;
}

}  // namespace ondalyre
