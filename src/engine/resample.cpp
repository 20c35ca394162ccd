// Resampling of one voice's sample data at its step, in every loop mode.
//
// Every form works on the bounds of one call (data, end and loop points
// clipped to the data actually present), so no record field can send a read
// outside the data. The per-value loops run over stretches computed once per
// run; only a stretch that touches the edge of the data takes the checked
// path.

#include "engine/resample.h"

#include <algorithm>
#include <cstring>

#include "core/invariant.h"
#include "engine/pitch.h"
#include "engine/voice_kernels.h"
#include "engine/voice_util.h"
#include "instruments/instrument.h"

namespace ondalyre {
namespace {

// Positions are 64-bit, so a sample of any length the loaders accept plays
// to its end (data beyond usable_values is not used).
constexpr int64_t MAX_STEP = int64_t{1} << 24;

struct Bounds {
  const int16_t* data = nullptr;
  int64_t length = 0;  // values present
  int64_t data_end = 0;
  int64_t loop_start = 0;
  int64_t loop_end = 0;
  bool loop_ok = false;
  // Stands in for values beyond the data: the loop start's value in loop
  // mode (the loop continues there), else the last value.
  int32_t tail = 0;
};

bool bounds_of(const Sample& s, Bounds& b) {
  if (s.data == nullptr || s.data_length == 0) return false;
  b.data = s.data;
  b.length = usable_values(s);
  b.data_end = std::min(s.data_end, b.length << FRACTION_BITS);
  if (b.data_end <= 0) return false;
  b.loop_start = std::clamp<int64_t>(s.loop_start, 0, b.data_end);
  b.loop_end = std::clamp<int64_t>(s.loop_end, 0, b.data_end);
  b.loop_ok = b.loop_end > b.loop_start;
  return true;
}

inline int32_t value_at(const Bounds& b, int64_t i) {
  if (i < 0) return b.data[0];
  return i < b.length ? b.data[i] : b.tail;
}

// n values at pos, pos + step, ...; returns the position after the last.
// A run inside the data takes the kernel set's loop; one that touches the
// data's edge reads through value_at.
int64_t interpolate(const Bounds& b, int64_t pos, int64_t step, int64_t n, int16_t* out) {
  if (n <= 0) return pos;
  ONDALYRE_ASSERT(step >= -MAX_STEP && step <= MAX_STEP);
  const int64_t last = pos + step * (n - 1);
  const int64_t lo = std::min(pos, last);
  const int64_t hi = std::max(pos, last);
  if (lo >= 0 && (hi >> FRACTION_BITS) + 1 < b.length) {
    kernels().interpolate(b.data, b.length, pos, step, n, out);
    return pos + step * n;
  }
  for (int64_t k = 0; k < n; ++k) {
    const int64_t i = pos >> FRACTION_BITS;
    const int32_t here = value_at(b, i);
    const int32_t next = value_at(b, i + 1);
    const int32_t frac = static_cast<int32_t>(pos & FRACTION_MASK);
    out[k] = static_cast<int16_t>(here + ((frac * (next - here)) >> FRACTION_BITS));
    pos += step;
  }
  return pos;
}

inline int64_t magnitude(int64_t step) { return std::min(step < 0 ? -step : step, MAX_STEP); }

enum class Mode { PLAIN, LOOP, PINGPONG };

// One call's working set.
struct Call {
  int slot;
  VoiceState& v;
  const Bounds& b;
  Mode mode;
};

void end_voice(Call& c) { free_voice(c.slot); }

// A renewed vibrato step, at least one fraction unit in size.
int64_t renewed_step(Call& c, bool backwards) {
  const int64_t s = vibrato_step(c.slot, backwards);
  const int64_t m = std::max<int64_t>(magnitude(s), 1);
  return backwards ? -m : m;
}

// Copies at unity step from a pre-resampled cache entry (plain mode).
int32_t plain_copy(Call& c, int16_t* out, int32_t count) {
  const int64_t o = c.v.position.offset >> FRACTION_BITS;
  const int64_t avail = (c.b.data_end >> FRACTION_BITS) - o;
  const int64_t n = std::clamp<int64_t>(avail, 0, count);
  ONDALYRE_ASSERT(o >= 0 && o + n <= c.b.length);
  if (n > 0) std::memcpy(out, c.b.data + o, static_cast<size_t>(n) * sizeof(int16_t));
  c.v.position.offset = (o + n) << FRACTION_BITS;
  if (n >= avail) end_voice(c);
  return static_cast<int32_t>(n);
}

int32_t plain_constant(Call& c, int16_t* out, int32_t count) {
  VoiceState& v = c.v;
  if (v.cache_entry != nullptr && v.position.step == 4096 && v.position.offset >= 0)
    return plain_copy(c, out, count);
  const int64_t d = magnitude(v.position.step);
  if (d == 0) {
    end_voice(c);
    return 0;
  }
  int64_t pos = v.position.offset;
  const int64_t end = c.b.data_end;
  const int64_t n = std::clamp<int64_t>((end - pos) / d + 1, 0, count);
  pos = interpolate(c.b, pos, d, n, out);
  v.position.offset = pos;
  if (pos >= end) {
    end_voice(c);
    return static_cast<int32_t>(std::max<int64_t>(n - 1, 0));
  }
  return static_cast<int32_t>(n);
}

int32_t plain_vibrato(Call& c, int16_t* out, int32_t count) {
  VoiceState& v = c.v;
  int64_t pos = v.position.offset;
  const int64_t end = c.b.data_end;
  int64_t produced = 0;
  if (v.vibrato.counter < 0) v.vibrato.counter = 0;
  while (produced < count) {
    int64_t free_value = 0;
    if (v.vibrato.counter == 0) {
      v.position.step = static_cast<int32_t>(renewed_step(c, false));
      v.vibrato.counter = v.vibrato.rate;
      free_value = 1;
    }
    const int64_t d = std::max<int64_t>(magnitude(v.position.step), 1);
    int64_t run = std::min<int64_t>(free_value + v.vibrato.counter, count - produced);
    const int64_t remaining = (end - pos) / d + 1;
    const bool ends = remaining <= run;
    if (ends) run = std::max<int64_t>(remaining, 0);
    pos = interpolate(c.b, pos, d, run, out + produced);
    produced += run;
    if (run > free_value) v.vibrato.counter -= static_cast<int32_t>(run - free_value);
    if (ends || pos >= end) {
      v.position.offset = pos;
      end_voice(c);
      return static_cast<int32_t>(std::max<int64_t>(produced - 1, 0));
    }
  }
  v.position.offset = pos;
  return static_cast<int32_t>(produced);
}

inline int64_t wrap_into_loop(const Bounds& b, int64_t pos) {
  if (pos >= b.loop_end) pos = b.loop_start + (pos - b.loop_start) % (b.loop_end - b.loop_start);
  return pos;
}

// Copies at unity step from a pre-resampled cache entry (loop mode); -1 when
// the loop is too short to copy whole samples.
int32_t loop_copy(Call& c, int16_t* out, int32_t count) {
  const int64_t ls = c.b.loop_start >> FRACTION_BITS;
  const int64_t le = c.b.loop_end >> FRACTION_BITS;
  int64_t o = c.v.position.offset >> FRACTION_BITS;
  if (le <= ls || o < 0) return -1;
  int64_t produced = 0;
  while (produced < count) {
    if (o >= le) o = ls + (o - ls) % (le - ls);
    const int64_t n = std::min<int64_t>(le - o, count - produced);
    ONDALYRE_ASSERT(o >= 0 && o + n <= c.b.length);
    std::memcpy(out + produced, c.b.data + o, static_cast<size_t>(n) * sizeof(int16_t));
    o += n;
    produced += n;
  }
  c.v.position.offset = o << FRACTION_BITS;
  return static_cast<int32_t>(produced);
}

int32_t loop_constant(Call& c, int16_t* out, int32_t count) {
  VoiceState& v = c.v;
  if (v.cache_entry != nullptr && v.position.step == 4096) {
    const int32_t n = loop_copy(c, out, count);
    if (n >= 0) return n;
  }
  const int64_t d = magnitude(v.position.step);
  if (d == 0) {
    end_voice(c);
    return 0;
  }
  int64_t pos = v.position.offset;
  int64_t produced = 0;
  while (produced < count) {
    pos = wrap_into_loop(c.b, pos);
    const int64_t n = std::min<int64_t>((c.b.loop_end - pos) / d + 1, count - produced);
    pos = interpolate(c.b, pos, d, n, out + produced);
    produced += n;
  }
  v.position.offset = pos;
  return static_cast<int32_t>(produced);
}

int32_t loop_vibrato(Call& c, int16_t* out, int32_t count) {
  VoiceState& v = c.v;
  int64_t pos = v.position.offset;
  int64_t produced = 0;
  if (v.vibrato.counter < 0) v.vibrato.counter = 0;
  int64_t d = std::max<int64_t>(magnitude(v.position.step), 1);
  while (produced < count) {
    pos = wrap_into_loop(c.b, pos);
    const int64_t g = std::min<int64_t>((c.b.loop_end - pos) / d + 1, count - produced);
    const int64_t run = std::min<int64_t>(v.vibrato.counter, g);
    pos = interpolate(c.b, pos, d, run, out + produced);
    produced += run;
    if (v.vibrato.counter < g) {
      v.position.offset = pos;
      v.position.step = static_cast<int32_t>(d);
      d = renewed_step(c, false);
      v.position.step = static_cast<int32_t>(d);
      v.vibrato.counter = v.vibrato.rate;
    } else {
      v.vibrato.counter -= static_cast<int32_t>(g);
    }
  }
  v.position.offset = pos;
  return static_cast<int32_t>(produced);
}

// Mirrors a position that ran past the loop end (going forwards) or the loop
// start (going backwards) and turns the step. A loop shorter than the step
// can mirror beyond the other end; such a position is put back on the loop.
inline void mirror(const Bounds& b, int64_t& pos, int64_t& step) {
  if (step > 0 && pos >= b.loop_end) {
    pos = 2 * b.loop_end - pos;
  } else if (step < 0 && pos <= b.loop_start) {
    pos = 2 * b.loop_start - pos;
  } else {
    return;
  }
  step = -step;
  pos = std::clamp(pos, b.loop_start, b.loop_end);
}

// Values until the next boundary in the step's direction (at least 1); a
// position before the loop start runs forwards to the loop start first.
inline int64_t values_to_boundary(const Bounds& b, int64_t pos, int64_t step) {
  const int64_t boundary =
      step > 0 ? (pos <= b.loop_start ? b.loop_start : b.loop_end) : b.loop_start;
  return std::max<int64_t>((boundary - pos) / step + 1, 1);
}

int32_t pingpong_constant(Call& c, int16_t* out, int32_t count) {
  VoiceState& v = c.v;
  const int64_t d = magnitude(v.position.step);
  if (d == 0) {
    end_voice(c);
    return 0;
  }
  int64_t pos = v.position.offset;
  int64_t step = v.position.step < 0 ? -d : d;
  if (pos <= c.b.loop_start) step = d;
  int64_t produced = 0;
  while (produced < count) {
    const int64_t n = std::min(values_to_boundary(c.b, pos, step), count - produced);
    pos = interpolate(c.b, pos, step, n, out + produced);
    produced += n;
    mirror(c.b, pos, step);
  }
  v.position.offset = pos;
  v.position.step = static_cast<int32_t>(step);
  return static_cast<int32_t>(produced);
}

int32_t pingpong_vibrato(Call& c, int16_t* out, int32_t count) {
  VoiceState& v = c.v;
  int64_t pos = v.position.offset;
  int64_t step = std::max<int64_t>(magnitude(v.position.step), 1);
  if (v.position.step < 0 && pos > c.b.loop_start) step = -step;
  int64_t produced = 0;
  if (v.vibrato.counter < 0) v.vibrato.counter = 0;
  while (produced < count) {
    const int64_t g = std::min(values_to_boundary(c.b, pos, step), count - produced);
    const int64_t run = std::min<int64_t>(v.vibrato.counter, g);
    pos = interpolate(c.b, pos, step, run, out + produced);
    produced += run;
    if (v.vibrato.counter < g) {
      v.position.offset = pos;
      v.position.step = static_cast<int32_t>(step);
      step = renewed_step(c, step < 0);
      v.vibrato.counter = v.vibrato.rate;
    } else {
      v.vibrato.counter -= static_cast<int32_t>(g);
    }
    mirror(c.b, pos, step);
  }
  v.position.offset = pos;
  v.position.step = static_cast<int32_t>(step);
  return static_cast<int32_t>(produced);
}

// The form of the call's mode, with vibrato when the voice has it.
int32_t resample_mode(Call& c, int16_t* out, int32_t count) {
  const bool vibrato = c.v.vibrato.rate > 0;
  if (vibrato) c.v.cache_entry = nullptr;
  switch (c.mode) {
    case Mode::PLAIN:
      return vibrato ? plain_vibrato(c, out, count) : plain_constant(c, out, count);
    case Mode::LOOP:
      return vibrato ? loop_vibrato(c, out, count) : loop_constant(c, out, count);
    case Mode::PINGPONG:
      return vibrato ? pingpong_vibrato(c, out, count) : pingpong_constant(c, out, count);
  }
  return 0;
}

int32_t resample_portamento(Call& c, int16_t* out, int32_t count) {
  VoiceState& v = c.v;
  v.cache_entry = nullptr;
  int32_t produced = 0;
  while (produced < count) {
    if (v.portamento.counter <= 0) {
      v.portamento.counter = portamento_step(c.slot);
      if (v.portamento.counter <= 0) {
        v.portamento.counter = 0;
        produced += resample_mode(c, out + produced, count - produced);
        break;
      }
    }
    const int32_t run = std::min(v.portamento.counter, count - produced);
    produced += resample_mode(c, out + produced, run);
    v.portamento.counter -= run;
    if (v.status == VOICE_IDLE) break;
  }
  return produced;
}

// Data already at the output rate: no copy, a pointer into the sample.
const int16_t* direct_data(int slot, VoiceState& v, const Bounds& b, int32_t* count) {
  const int64_t o = v.position.offset >> FRACTION_BITS;
  const int64_t avail = (b.data_end >> FRACTION_BITS) - o;
  if (o < 0 || avail <= 0) {
    free_voice(slot);
    *count = 0;
    return engine().resample_buffer.data();
  }
  if (*count < avail) {
    v.position.offset += int64_t{*count} << FRACTION_BITS;
  } else {
    free_voice(slot);
    *count = static_cast<int32_t>(avail);
  }
  ONDALYRE_ASSERT(o + *count <= b.length);
  return b.data + o;
}

}  // namespace

const int16_t* resample_for_voice(int slot, int32_t* count) {
  VoiceState& v = voice_at(slot);
  int16_t* out = engine().resample_buffer.data();
  ONDALYRE_ASSERT(*count >= 0 && *count <= RESAMPLE_BUFFER_SIZE);
  const int32_t wanted = *count;
  Bounds b;
  if (v.sample == nullptr || !bounds_of(*v.sample, b)) {
    free_voice(slot);
    *count = 0;
    return out;
  }
  *count = wanted;
  // Only a broken record can put the position outside the data (and one
  // step past it); there it ends or wraps the voice as at the data's edge.
  v.position.offset = std::clamp<int64_t>(v.position.offset, 0, b.data_end + MAX_STEP);
  if (v.sample->sample_rate == 0) return direct_data(slot, v, b, count);

  const uint8_t flags = v.sample->mode_flags;
  Mode mode = Mode::PLAIN;
  if ((flags & MODES_LOOPING) && b.loop_ok &&
      ((flags & MODES_ENVELOPE) || v.status == VOICE_KEY_DOWN || v.status == VOICE_PEDAL_HELD)) {
    if (flags & MODES_PINGPONG) {
      v.cache_entry = nullptr;
      mode = Mode::PINGPONG;
    } else {
      mode = Mode::LOOP;
    }
  }
  b.tail = mode == Mode::LOOP ? b.data[std::min(b.loop_start >> FRACTION_BITS, b.length - 1)]
                              : b.data[b.length - 1];
  Call c{slot, v, b, mode};
  *count =
      v.portamento.rate != 0 ? resample_portamento(c, out, wanted) : resample_mode(c, out, wanted);
  ONDALYRE_ASSERT(*count >= 0 && *count <= wanted);
  // A voice that goes on sounding stays within one step of its data.
  ONDALYRE_ASSERT(v.status == VOICE_IDLE ||
                  (v.position.offset >= 0 && v.position.offset <= b.data_end + MAX_STEP));
  return out;
}

}  // namespace ondalyre
