// Gains, the six-stage envelope and tremolo of a voice.

#include "engine/envelope.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/invariant.h"
#include "core/settings.h"
#include "engine/voice_util.h"
#include "instruments/instrument.h"

namespace ondalyre {
namespace {

// Computes how loud a voice is, as integer gains the mixer can use. recompute_gains turns
// velocity, channel and pan into linear gains; apply_gains_of multiplies those by the envelope
// curve and the tremolo gain and truncates the result. recompute_gains has to run first, since it
// also sets the pan_mode that decides which gains count. Envelope level, stage and step live in
// the voice, and a true return tells the caller that the voice has ended and must not be mixed
// further.
struct GainTables {
  std::array<double, 128> envelope{};
  std::array<double, 257> quarter_sine{};

  GainTables() {
    for (int i = 0; i < 128; ++i) envelope[i] = std::pow(2.0, ENVELOPE_OCTAVES * (i - 127) / 127.0);
    for (int i = 0; i <= 256; ++i) quarter_sine[i] = std::sin(i * M_PI / 512.0);
  }
};

// Filled before main; nothing renders during static initialisation, and a
// plain object needs no guard on the control-step path.
const GainTables gain_tables;

const GainTables& tables() { return gain_tables; }

// Mix gain of a linear gain: truncate(x * 4096) within 0..8191.
int32_t mix_gain(double x) {
  x *= 4096.0;
  // Written as a negated test so that NaN also gives 0; casting NaN to an integer would be
  // undefined.
  if (!(x > 0.0)) return 0;
  if (x >= 8191.0) {
    // Remembered for the clipping report: the output no longer grows with
    // the amplification by as much as it asked.
    double& overshoot = engine().song.gain_overshoot;
    overshoot = std::max(overshoot, x / 8191.0);
    return 8191;
  }
  return static_cast<int32_t>(x);
}

}  // namespace

double envelope_gain(int index) { return tables().envelope[std::clamp(index, 0, 127)]; }

// The low 8 bits pick the entry and the next two the quarter: x = 300 is quarter 1, entry 44, so
// q[212].
double lfo_sine(int32_t x) {
  const auto& q = tables().quarter_sine;
  const int i = x & 255;
  switch ((x >> 8) & 3) {
    case 0:
      return q[i];
    case 1:
      return q[256 - i];
    case 2:
      return -q[i];
    default:
      return -q[256 - i];
  }
}

void recompute_gains(int slot) {
  VoiceState& v = voice_at(slot);
  const ChannelState& ch = channel_of(v);
  const double sample_volume = v.sample != nullptr ? v.sample->volume : 0.0;
  const double g =
      v.velocity * engine().song.master_gain * sample_volume * ch.main_volume * ch.expression;
  // The centre factor meets the split one without a jump: 64 / 2^27 equals 1 / 2^21, and a hard
  // side at 1 / 2^20 is close to 127 / 2^27.
  if (output_channels() == 1 || (v.pan > 60 && v.pan < 68)) {
    v.pan_mode = PAN_CENTER;
    v.amp_left = g * (1.0 / (1 << 21));
  } else if (v.pan < 5) {
    v.pan_mode = PAN_LEFT;
    v.amp_left = g * (1.0 / (1 << 20));
  } else if (v.pan > 123) {
    v.pan_mode = PAN_RIGHT;
    // amp_left carries the only gain of this mode; the mixing code moves it to the right side.
    v.amp_left = g * (1.0 / (1 << 20));
  } else {
    v.pan_mode = PAN_BOTH;
    const double a = g * (1.0 / (1 << 27));
    v.amp_right = v.pan * a;
    v.amp_left = (127 - v.pan) * a;
  }
}

namespace {

bool apply_gains_of(VoiceState& v, int slot) {
  double l = v.amp_left;
  double r = v.amp_right;
  if (v.tremolo.phase_step != 0) {
    l *= v.tremolo.gain;
    r *= v.tremolo.gain;
  }
  if (v.sample != nullptr && (v.sample->mode_flags & MODES_ENVELOPE)) {
    // Levels move only between stage levels, which are 0..255 << 22.
    ONDALYRE_ASSERT(v.envelope.level >= 0 && (v.envelope.level >> 23) <= 127);
    // A level of 200 << 22 gives index 100, a gain of about 0.41.
    const double e = envelope_gain(v.envelope.level >> 23);
    l *= e;
    r *= e;
  }
  const int32_t left = mix_gain(l);
  const int32_t right = v.pan_mode == PAN_BOTH ? mix_gain(r) : 0;
  // A key-down voice is spared, since its gain may be near 0 while the envelope is still rising.
  if ((v.status == VOICE_PEDAL_HELD || v.status == VOICE_RELEASING) && left <= 15 && right <= 15) {
    free_voice(slot);
    return true;
  }
  v.mix_left = left;
  if (v.pan_mode == PAN_BOTH) v.mix_right = right;
  return false;
}

bool next_stage_of(VoiceState& v, int slot) {
  const Sample* s = v.sample;
  const bool has_envelope = s != nullptr && (s->mode_flags & MODES_ENVELOPE);
  for (;;) {
    const int stage = v.envelope.stage;
    ONDALYRE_ASSERT(stage >= 0 && stage <= ENVELOPE_STAGES);
    if (stage >= ENVELOPE_STAGES || s == nullptr) {
      const bool was_cut = v.status == VOICE_CUT;
      v.status = VOICE_IDLE;
      if (!was_cut) report_voice(slot);
      return true;
    }
    // Sustain: the voice parks here with step 0 until release_voice_note changes its status and
    // re-enters at stage 3.
    if (stage > 2 && has_envelope && !s->silent_sustain &&
        (v.status == VOICE_KEY_DOWN || v.status == VOICE_PEDAL_HELD)) {
      v.envelope.step = 0;
      return false;
    }
    v.envelope.stage = stage + 1;
    const int32_t target = s->stage_level[stage];
    // From stage 3 on the level may only fall: a note released early, below the stage's target,
    // skips that stage instead of swelling.
    if (target == v.envelope.level || (stage > 2 && target > v.envelope.level)) continue;
    // A stage that cannot move (rate 0 or negative in a broken record) is
    // passed at once rather than holding the voice forever.
    const int32_t rate = s->stage_rate[stage];
    if (rate <= 0) {
      v.envelope.level = target;
      continue;
    }
    v.envelope.target = target;
    v.envelope.step = target < v.envelope.level ? -rate : rate;
    return false;
  }
}

bool advance_envelope_of(VoiceState& v, int slot) {
  // Summed in 64 bits because level plus a large rate can exceed int32_t.
  const int64_t level = int64_t{v.envelope.level} + v.envelope.step;
  // A rising step that lands exactly on the target counts as reached only at the next step.
  const bool reached = v.envelope.step < 0 ? level <= v.envelope.target : level > v.envelope.target;
  if (reached) {
    v.envelope.level = v.envelope.target;
    return next_stage_of(v, slot);
  }
  v.envelope.level = static_cast<int32_t>(level);
  return false;
}

void advance_tremolo_of(VoiceState& v) {
  int64_t depth = v.sample != nullptr ? int64_t{v.sample->tremolo_depth} * 128 : 0;
  if (v.tremolo.sweep_step != 0) {
    const int64_t pos =
        std::max<int64_t>(int64_t{v.tremolo.sweep_position} + v.tremolo.sweep_step, 0);
    // While the sweep runs the depth is scaled by its position: 16384 gives a quarter of it, and
    // 65536 ends the sweep.
    if (pos < 65536) {
      v.tremolo.sweep_position = static_cast<int32_t>(pos);
      depth = (depth * pos) >> 16;
    } else {
      v.tremolo.sweep_position = 65536;
      v.tremolo.sweep_step = 0;
    }
  }
  v.tremolo.phase = static_cast<int32_t>(static_cast<uint32_t>(v.tremolo.phase) +
                                         static_cast<uint32_t>(v.tremolo.phase_step));
  // With tremolo_depth 255 and the sweep over, depth is 32640 and the gain swings between 1.0 and
  // about 0.50.
  v.tremolo.gain =
      1.0 - (lfo_sine(v.tremolo.phase >> 5) + 1.0) * static_cast<double>(depth) * (1.0 / (1 << 17));
}

}  // namespace

bool apply_gains(int slot) { return apply_gains_of(voice_at(slot), slot); }
bool next_envelope_stage(int slot) { return next_stage_of(voice_at(slot), slot); }
bool advance_envelope(int slot) { return advance_envelope_of(voice_at(slot), slot); }
void advance_tremolo(int slot) { advance_tremolo_of(voice_at(slot)); }

bool refresh_voice_gains(VoiceState& v, int slot) {
  // The envelope goes first, because it can end the voice and leave nothing to scale.
  if (v.envelope.step != 0 && advance_envelope_of(v, slot)) return true;
  if (v.tremolo.phase_step != 0) advance_tremolo_of(v);
  return apply_gains_of(v, slot);
}

}  // namespace ondalyre
