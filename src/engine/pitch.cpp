// Frequency and resampling step of a voice, vibrato steps and portamento.

#include "engine/pitch.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/saturate.h"
#include "core/settings.h"
#include "engine/dispatch.h"
#include "engine/envelope.h"
#include "engine/voice_util.h"
#include "instruments/instrument.h"

namespace ondalyre {
namespace {

// Steps beyond 4096 source samples per output sample are never musical; the
// limit keeps every position sum far from overflow.
constexpr double MAX_STEP = 1 << 24;

// Works out how fast a voice steps through its sample. The base frequency is scaled by bend,
// tuning and glide, then turned into a step of 4096 units per source sample whose sign carries the
// direction. Vibrato offsets that step and caches the results by phase; they depend on the
// frequency, so recompute_frequency discards them. Portamento changes go through
// recompute_frequency too, which keeps frequency and step in agreement.
struct BendTables {
  std::array<double, 256> fine{};
  std::array<double, 128> coarse{};
  BendTables() {
    for (int i = 0; i < 256; ++i) fine[i] = std::pow(2.0, i / 3072.0);
    for (int i = 0; i < 128; ++i) coarse[i] = std::pow(2.0, i / 12.0);
  }
};

const BendTables& bend_tables() {
  static const BendTables t;
  return t;
}

// Offset 12288 is one and a half semitones: coarse index 1 and fine index 128 give about 1.0905.
double positive_factor(int64_t i) {
  const BendTables& t = bend_tables();
  return t.fine[(i >> 5) & 255] * t.coarse[(i >> 13) & 127];
}

// sample_rate * frequency / (root_frequency * output rate) * 4096: the
// unrounded step; 0 for a record that gives no usable ratio.
double base_step(const VoiceState& v) {
  const Sample* s = v.sample;
  if (s == nullptr) return 0.0;
  return sample_pitch_ratio(*s, v.frequency, output_rate()) * 4096.0;
}

int32_t to_step(double x) {
  // Written as a negation so that NaN also becomes 0.
  if (!(x > 0.0)) return 0;
  return static_cast<int32_t>(std::min(x, MAX_STEP));
}

int32_t scaled_frequency(int32_t base, double factor) {
  const double f = base * factor;
  return f > 0.0 ? saturate_int32(f) : 0;
}

// Folds 64 phases into 32 entries, since the sine passes nearly the same values rising and
// falling: phases 0 and 31 both use entry 15.
int cache_index(int phase) {
  if (phase < 16) return 15 - phase;
  if (phase < 48) return phase - 16;
  return 79 - phase;
}

}  // namespace

double pitch_offset_factor(int32_t offset) {
  const int64_t i = offset;
  return i >= 0 ? positive_factor(i) : 1.0 / positive_factor(-i);
}

void recompute_frequency(int slot) {
  VoiceState& v = voice_at(slot);
  ChannelState& ch = channel_of(v);
  const Sample* s = v.sample;
  if (s == nullptr || s->sample_rate == 0) return;
  const bool backwards = v.position.step < 0;
  const Settings& opt = settings();
  if (!opt.opt_modulation_wheel) v.mod_wheel = 0;
  if (!opt.opt_portamento) v.portamento.rate = 0;

  v.vibrato.rate = v.vibrato.base_rate;
  if (v.vibrato.rate != 0 || v.mod_wheel > 0) {
    if (v.mod_wheel > 0) {
      // With 64 phases to a cycle this gives six cycles a second, about 114 samples per phase at
      // 44100 Hz.
      v.vibrato.rate = static_cast<int32_t>(output_rate() * (1.0 / 6.0) * (1.0 / 64.0));
      v.vibrato.delay = 0;
    }
    v.vibrato.step_cache.fill(0);
    v.cache_entry = nullptr;
  }

  // 64 is the centre of both controls. One coarse step is 64 * 128 = 8192 units, a semitone.
  const int32_t tuning =
      ((ch.param[PARAM_FINE_TUNING] - 64) + (ch.param[PARAM_COARSE_TUNING] - 64) * 64) * 128;
  const int32_t sens = ch.param[PARAM_BEND_SENSITIVITY];
  const int32_t bend = ch.pitchbend - 8192;
  if (v.portamento.rate == 0) {
    if (tuning == 0 && bend == 0) {
      v.frequency = v.base_frequency;
    } else {
      // A factor of 0.0 means not yet computed. The channel's voices share the stored value, so it
      // must be reset to 0.0 whenever bend or tuning changes.
      if (ch.pitch_factor == 0.0) ch.pitch_factor = pitch_offset_factor(sens * bend + tuning);
      v.frequency = scaled_frequency(v.base_frequency, ch.pitch_factor);
      if (v.frequency != v.base_frequency) v.cache_entry = nullptr;
    }
  } else {
    // The glide counts 256 units to the semitone, hence the 32. It differs from voice to voice, so
    // the channel's shared factor cannot be used.
    const int64_t offset = int64_t{sens} * bend + int64_t{v.portamento.bend} * 32 + tuning;
    const double factor = pitch_offset_factor(
        static_cast<int32_t>(std::clamp<int64_t>(offset, -INT32_MAX, INT32_MAX)));
    v.frequency = scaled_frequency(v.base_frequency, factor);
    v.cache_entry = nullptr;
  }
  const int32_t step = to_step(base_step(v) + 0.5);
  v.position.step = backwards ? -step : step;
}

int32_t vibrato_step(int slot, bool backwards) {
  VoiceState& v = voice_at(slot);
  if (v.vibrato.delay > 0) {
    v.vibrato.delay -= v.vibrato.rate;
    if (v.vibrato.delay > 0) return v.position.step;
  }
  v.vibrato.phase = (v.vibrato.phase + 1) & 63;
  const int index = cache_index(v.vibrato.phase);
  if (v.vibrato.step_cache[index] != 0)
    return backwards ? -v.vibrato.step_cache[index] : v.vibrato.step_cache[index];

  int64_t depth = int64_t{std::max(v.vibrato.depth, v.mod_wheel)} * 128;
  // The depth grows with the sweep: position 16384 of 65536 gives a quarter of it.
  if (v.vibrato.sweep_step != 0 && v.mod_wheel == 0) {
    const int64_t pos =
        std::max<int64_t>(int64_t{v.vibrato.sweep_position} + v.vibrato.sweep_step, 0);
    if (pos < 65536) {
      v.vibrato.sweep_position = static_cast<int32_t>(pos);
      depth = (depth * pos) >> 16;
    } else {
      v.vibrato.sweep_position = 65536;
      v.vibrato.sweep_step = 0;
    }
  }
  const int32_t offset =
      saturate_int32(lfo_sine(v.vibrato.phase * 16) * static_cast<double>(depth));
  const double x = base_step(v) * pitch_offset_factor(offset) + 0.5;
  const int32_t step = to_step(x);
  // Steps are not cached while the sweep still changes the depth.
  if (!(v.vibrato.sweep_step != 0 && v.mod_wheel == 0)) v.vibrato.step_cache[index] = step;
  return backwards ? -step : step;
}

void update_portamento_controls(int channel) {
  if (!valid_channel(channel)) return;
  ChannelState& ch = engine().channels[channel];
  if (ch.portamento_time < 128) {
    ch.portamento_time = 0;
    portamento_off(channel);
    return;
  }
  const double c = kParameterTimeTable[(ch.portamento_time >> 7) & 127] / 4096.0;
  // With c = 0.003 the step is 3 + 1 = 4 units, taken every 529 samples at 44100 Hz. The added 1
  // keeps the step from being 0.
  ch.porta_step = static_cast<int>(1.0 / (c * 100.0)) + 1;
  ch.porta_rate = saturate_int32(ch.porta_step * static_cast<double>(output_rate()) * c + 0.5);
}

void portamento_time_changed(int channel) {
  if (!valid_channel(channel)) return;
  update_portamento_controls(channel);
  const ChannelState& ch = engine().channels[channel];
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    if (v.status == VOICE_IDLE || v.channel != channel || v.portamento.rate == 0) continue;
    v.portamento.rate = ch.porta_rate;
    v.portamento.step = ch.porta_step;
    recompute_frequency(i);
  }
}

void portamento_off(int channel) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  ChannelState& ch = e.channels[channel];
  ch.portamento = 0;
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    if (v.status == VOICE_IDLE || v.channel != channel || v.portamento.rate == 0) continue;
    v.portamento.rate = 0;
    recompute_frequency(i);
  }
  // Forgets the last note, so switching portamento on again does not glide from an old pitch.
  ch.last_note_fine = -1;
}

int32_t portamento_step(int slot) {
  VoiceState& v = voice_at(slot);
  const int32_t d = v.portamento.step;
  const int32_t p = v.portamento.bend;
  int32_t change;
  if (p < 0)
    change = -int64_t{p} >= d ? d : -p;
  else
    change = p >= d ? -d : -p;
  // The last move is shortened to land on the target: a bend of 5 with step 4 goes to 1, then to
  // 0, and the glide stops.
  if (change == -p) {
    v.portamento.rate = 0;
    v.portamento.bend = 0;
  } else {
    v.portamento.bend = p + change;
  }
  recompute_frequency(slot);
  return v.portamento.rate;
}

}  // namespace ondalyre
