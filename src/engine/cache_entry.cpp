// Cache entries: the geometry of a sample transposed to a note at the output
// rate (short loops unrolled), its rendering with four-point cubic
// interpolation into the budget, and the crossfade of its loop seam.

#include <algorithm>
#include <cmath>

#include "core/note_freq.h"
#include "engine/resample_cache.h"
#include "engine/resample_cache_state.h"
#include "instruments/cubic_interpolation.h"
#include "instruments/sf2_sample_layer.h"
#include "output/output_rate.h"

namespace ondalyre {
namespace {

// Quotients at or beyond this give no entry (entries stay below 2^19 values).
constexpr double QUOTIENT_LIMIT = 2147483647.0;

bool within_limit(double q) { return q >= 0.0 && q < QUOTIENT_LIMIT; }

// Truncated towards zero and clipped to 16 bits.
int16_t clipped(double v) {
  return static_cast<int16_t>(static_cast<int32_t>(std::clamp(v, -32768.0, 32767.0)));
}

// The source's values as the cubic reads them: before the data its first
// value; inside a loop the indices past its end come round from its start;
// past the data its last value.
struct Source {
  const int16_t* data;
  int64_t length;      // values present
  int64_t loop_start;  // whole samples
  int64_t loop_end;    // whole samples; loop_end > loop_start when it loops
  bool loops;
  int64_t direct_end;  // indices below it are read as they stand
  const std::array<CubicWeights, 4096>& weights = cubic_weight_table();

  int32_t at(int64_t i) const {
    if (i < 0) return data[0];
    if (loops && i >= loop_end) {
      i -= loop_end - loop_start;
      if (i >= loop_end) i = loop_start + (i - loop_start) % (loop_end - loop_start);
    }
    return i < length ? data[i] : data[length - 1];
  }

  // Cubic interpolation through the values at i - 1 .. i + 2.
  int16_t cubic(int64_t p) const {
    const int64_t i = p >> FRACTION_BITS;
    const CubicWeights& w = weights[p & 4095];
    if (i >= 1 && i + 2 < direct_end)
      return cubic_interpolate(w, data[i - 1], data[i], data[i + 1], data[i + 2]);
    return cubic_interpolate(w, at(i - 1), at(i), at(i + 1), at(i + 2));
  }
};

// How many passes through a loop of `loop` output samples an entry holds:
// at least enough for CACHE_MIN_LOOP values (the first count that exceeds
// it), and among up to twice that many (at most 64 counts) the one whose
// total comes closest to whole samples: the entry's loop is a whole number
// of samples, and whatever it is off shifts the phase at every repeat.
int64_t loop_passes(double loop) {
  const int64_t first = static_cast<int64_t>(CACHE_MIN_LOOP / loop + 0.0001) + 2;
  const int64_t last = first + std::min<int64_t>(first, 63);
  int64_t best = first;
  double best_error = 1.0;
  for (int64_t p = first; p <= last; ++p) {
    const double total = static_cast<double>(p) * loop;
    const double error = std::fabs(total - std::round(total));
    if (error < best_error - 1e-9) {
      best_error = error;
      best = p;
    }
  }
  return best;
}

}  // namespace

CacheGeometry cached_sample_length(const Sample& s, int note) {
  const CacheGeometry none;
  // The step the interpolating resampler takes at this note, so that an
  // entry holds the values at the positions a playing voice would reach.
  const double step = std::trunc(cache_pitch_ratio(s, note) * 4096.0 + 0.5);
  const int64_t data_end = cache_data_end(s);
  if (!(step > 0.0) || data_end <= 0) return none;

  const double d = static_cast<double>(data_end) / step;  // output samples
  if (!within_limit(d * 4096.0)) return none;
  CacheGeometry g;
  g.step = step / 4096.0;
  g.length = std::llround(d);
  if (s.mode_flags & MODES_LOOPING) {
    if (s.loop_start < 0 || s.loop_end <= s.loop_start || s.loop_end > data_end) return none;
    const double start = static_cast<double>(s.loop_start) / step;
    const double end = static_cast<double>(s.loop_end) / step;
    const double loop = end - start;
    if (!within_limit(end * 4096.0) || !(loop > 0.0)) return none;
    g.loop_start = static_cast<int64_t>(start + 0.5 / 4096.0);
    const int64_t tail = g.length - static_cast<int64_t>(end + 0.5 / 4096.0);
    const int64_t passes = loop < CACHE_MIN_LOOP ? loop_passes(loop) : 1;
    const double unrolled = static_cast<double>(passes) * loop;
    if (!within_limit((start + unrolled) * 4096.0)) return none;
    g.loop_end = g.loop_start + std::max<int64_t>(static_cast<int64_t>(std::round(unrolled)), 1);
    g.length = g.loop_end + std::max<int64_t>(tail, 0);
  }
  // The loop end's value is rewritten to the loop start's, so it must lie in
  // the entry (its last value or the one reserved after it).
  if (g.length <= 0 || g.loop_end > g.length) return none;
  return g;
}

void loop_crossfade(int16_t* v, int64_t ls, int64_t le) {
  const int64_t m = std::min<int64_t>({256, ls, le - ls});
  if (m < 1) return;
  for (int64_t i = 0; i < m; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(m);
    v[le - m + i] = clipped(x * v[ls - m + i] + (1.0 - x) * v[le - m + i]);
  }
}

bool make_cache_entry(CacheNode& node) {
  ResampleCacheState& c = cache_state();
  const Sample& s = *node.sample;
  const CacheGeometry g = cached_sample_length(s, node.note);
  if (g.length == 0 || c.buffer == nullptr) return false;
  const auto n = static_cast<size_t>(g.length);
  if (c.used > c.capacity || n + 1 > c.capacity - c.used) return false;

  int16_t* values = c.buffer.get() + c.used;
  const bool loops = s.mode_flags & MODES_LOOPING;
  const int64_t present = usable_values(s);
  Source src{s.data,
             present,
             s.loop_start >> FRACTION_BITS,
             s.loop_end >> FRACTION_BITS,
             loops && (s.loop_end >> FRACTION_BITS) > (s.loop_start >> FRACTION_BITS),
             present};
  if (src.loops) src.direct_end = std::min(src.loop_end, present);
  const int64_t q = std::llround(g.step * 4096.0);
  const int64_t loop_length = s.loop_end - s.loop_start;
  int64_t p = 0;
  for (size_t i = 0; i < n; ++i) {
    if (loops && p >= s.loop_end) {
      p -= loop_length;
      if (p >= s.loop_end) p -= loop_length * ((p - s.loop_end) / loop_length + 1);
    }
    values[i] = src.cubic(p);
    p += q;
  }
  if (loops) {
    loop_crossfade(values, g.loop_start, g.loop_end);
    values[g.loop_end] = values[g.loop_start];
  } else {
    // What an interpolating voice reads after the last value.
    values[n] = values[n - 1];
  }

  Sample& entry = c.entries.emplace_back();
  copy_sample_parameters(entry, s);
  entry.data = values;
  entry.data_length = n + 1;
  entry.data_end = g.length << FRACTION_BITS;
  entry.loop_start = g.loop_start << FRACTION_BITS;
  entry.loop_end = g.loop_end << FRACTION_BITS;
  entry.root_frequency = note_to_frequency(node.note);
  entry.sample_rate = output_rate();
  node.resampled = &entry;
  c.used += n + 1;
  return true;
}

}  // namespace ondalyre
