// Load-time pre-resampling of fixed-note samples: four-point cubic
// interpolation at a fixed input step, the last value linear, then two
// halving tail values.

#include "instruments/pre_resample.h"

#include <algorithm>
#include <cmath>

#include "core/note_freq.h"
#include "instruments/cubic_interpolation.h"
#include "instruments/sample_store.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"
#include "output/output_rate.h"

namespace ondalyre {
namespace {

// The input values, a neighbour outside the data taking the nearest value
// inside it.
struct Input {
  const int16_t* data;
  int64_t count;

  // A position outside the data reads the nearest edge value. count must be at least 1 or the
  // clamp bounds cross; pre_resample ensures that by requiring one whole value first.
  int32_t at(int64_t i) const { return data[std::clamp<int64_t>(i, 0, count - 1)]; }

  int16_t linear(int64_t p) const {
    const int64_t i = p >> FRACTION_BITS;
    const int32_t here = at(i);
    const int32_t frac = static_cast<int32_t>(p & 4095);
    if (frac == 0) return static_cast<int16_t>(here);
    // The product is at most 4095 * 65535, which fits 32 bits. With here 100, the next value 200
    // and frac 2048, the result is 100 + (204800 >> 12) = 150.
    return static_cast<int16_t>(here + ((frac * (at(i + 1) - here)) >> FRACTION_BITS));
  }

  int16_t cubic(int64_t p) const {
    const int64_t i = p >> FRACTION_BITS;
    const CubicWeights& w = cubic_weight_table()[p & 4095];
    if (i >= 1 && i + 2 < count)
      return cubic_interpolate(w, data[i - 1], data[i], data[i + 1], data[i + 2]);
    return cubic_interpolate(w, at(i - 1), at(i), at(i + 1), at(i + 2));
  }
};

}  // namespace

void pre_resample(Sample& s) {
  const int note = s.fixed_note & 127;
  message(MSG_INFO, LEVEL_DEBUG, " * pre-resampling for note %d (%s%d)", note, note_name(note),
          note / 12);
  const int rate = output_rate();
  if (s.data == nullptr || s.data_length == 0 || s.sample_rate <= 0 || s.root_frequency <= 0 ||
      rate <= 0)
    return;
  const int64_t present = usable_values(s);
  const int64_t data_end = std::min(s.data_end, present << FRACTION_BITS);
  if (data_end < (1 << FRACTION_BITS)) return;

  const double e = sample_pitch_ratio(s, note_to_frequency(note), rate);
  const double new_end = static_cast<double>(data_end) / e;
  // The negated test also turns away NaN and infinity before the cast, since no integer can hold
  // them.
  if (!(new_end < static_cast<double>(PRE_RESAMPLE_MAX_VALUES + 1) * 4096.0)) return;
  const auto g = static_cast<int64_t>(new_end);
  const int64_t m = g >> FRACTION_BITS;
  if (m < 2) return;
  // m - 1 steps span the first to the last input value, hence the need for m >= 2. For 10 values
  // and e = 2, m is 5 and step is (40960 - 4096) / 4 = 9216, or 2.25 input values.
  const int64_t step = (data_end - (1 << FRACTION_BITS)) / (m - 1);

  const Input in{s.data, present};
  // The buffer arrives unset, so each index from 0 to m must be written below; index m lies one
  // past the converted length.
  SampleDataPtr fresh = new_sample_data(static_cast<size_t>(m + 1));
  int16_t* out = fresh->values();
  if (m >= 3) {
    out[0] = s.data[0];
    for (int64_t k = 1; k <= m - 3; ++k) out[k] = in.cubic(k * step);
    out[m - 2] = in.linear((m - 2) * step);
  } else {
    out[0] = in.linear(step);
  }
  out[m - 1] = static_cast<int16_t>(out[m - 2] / 2);
  out[m] = static_cast<int16_t>(out[m - 1] / 2);

  s.data_end = g;
  const auto scaled = [&](int64_t p) {
    return static_cast<int64_t>(
        std::clamp(static_cast<double>(p) / e, 0.0, static_cast<double>(g)));
  };
  s.loop_start = scaled(s.loop_start);
  s.loop_end = scaled(s.loop_end);
  // The old data goes with its last user: other samples may share it.
  attach_sample_data(s, std::move(fresh));
  // With the rate at 0, a second call returns at the check above and leaves the data alone.
  s.sample_rate = 0;
}

}  // namespace ondalyre
