// Load-time pre-resampling of fixed-note samples: the values at the output
// rate, the tail, the new length, and the samples left as they are.

#include "instruments/pre_resample.h"

#include <cmath>
#include <vector>

#include "core/note_freq.h"
#include "instrument_fixture.h"

namespace ondalyre::test {
namespace {

constexpr int kOutputRate = 44100;  // the fixture's output mode
constexpr int kNote = 60;

Sample fixed_note_sample(const std::vector<int16_t>& values, int rate) {
  Sample s;
  allocate_sample_data(s, values.size());
  std::copy(values.begin(), values.end(), s.data);
  s.data_end = static_cast<int64_t>(values.size()) << FRACTION_BITS;
  s.sample_rate = rate;
  s.root_frequency = note_to_frequency(kNote);
  s.fixed_note = kNote;
  return s;
}

std::vector<int16_t> sine(int frames, double period) {
  std::vector<int16_t> v(frames);
  for (int i = 0; i < frames; ++i)
    v[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * i / period)));
  return v;
}

using PreResampleTest = InstrumentTest;

// At the output rate and the root's own note every value but the last is
// kept, and two halving tail values follow.
TEST_F(PreResampleTest, UnitRatioKeepsTheValuesAndAddsAHalvingTail) {
  std::vector<int16_t> in(1000);
  for (int i = 0; i < 1000; ++i) in[i] = static_cast<int16_t>(i * 30 - 15001);
  Sample s = fixed_note_sample(in, kOutputRate);
  pre_resample(s);
  EXPECT_EQ(s.sample_rate, 0);
  EXPECT_EQ(s.data_end, int64_t{1000} << FRACTION_BITS);
  ASSERT_EQ(s.data_length, 1001u);
  for (int i = 0; i <= 998; ++i) ASSERT_EQ(s.data[i], in[i]) << i;
  EXPECT_EQ(s.data[999], in[998] / 2);
  EXPECT_EQ(s.data[1000], in[998] / 4);
}

// Other rates: the new length follows the ratio, and the values lie on the
// same waveform (a sine of 100 source samples per period) at the new rate.
TEST_F(PreResampleTest, ValuesFollowTheWaveformAtTheOutputRate) {
  const struct {
    int rate;
    int64_t values;  // whole samples after the conversion
  } cases[] = {{2 * kOutputRate, 1000}, {kOutputRate / 2, 4000}, {32000, 2756}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Sample s = fixed_note_sample(sine(2000, 100.0), c.rate);
    pre_resample(s);
    EXPECT_EQ(s.sample_rate, 0);
    EXPECT_EQ(s.data_end >> FRACTION_BITS, c.values);
    ASSERT_EQ(s.data_length, static_cast<size_t>(c.values + 1));
    // Output k lies at input position k * step, the step (2000 - 1) / (M - 1)
    // cut to 1/4096; inside the data (all four neighbours present) the cubic
    // follows the sine within rounding.
    const int64_t step = (int64_t{1999} << FRACTION_BITS) / (c.values - 1);
    EXPECT_EQ(s.data[0], 0);
    for (int64_t k = 1; k < c.values - 2; ++k) {
      const double at = static_cast<double>(k * step) / 4096.0;
      if (at < 1.0 || at > 1997.0) continue;
      ASSERT_NEAR(s.data[k], 10000 * std::sin(2 * M_PI * at / 100.0), 2.0) << k;
    }
  }
}

// Samples that cannot be converted keep their data and their rate: one that
// would shrink below two values, one that would grow beyond the limit, and
// records without a usable pitch ratio.
TEST_F(PreResampleTest, UnconvertibleSamplesAreLeftAlone) {
  const struct {
    const char* what;
    int values;
    int rate;
    int32_t root;
  } cases[] = {
      {"shorter than two values", 3, 4 * kOutputRate, note_to_frequency(kNote)},
      {"longer than the limit", 4000, 8000, note_to_frequency(127) * 100},
      {"no sample rate", 1000, -1, note_to_frequency(kNote)},
      {"no root frequency", 1000, kOutputRate, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sample s = fixed_note_sample(sine(c.values, 50.0), c.rate);
    s.root_frequency = c.root;
    const int16_t* data = s.data;
    pre_resample(s);
    EXPECT_EQ(s.data, data);
    EXPECT_EQ(s.sample_rate, c.rate);
    EXPECT_EQ(s.data_end, int64_t{c.values} << FRACTION_BITS);
  }
}

// The patch loader converts a fixed-note sample that does not loop.
TEST_F(PreResampleTest, PatchLoaderConvertsFixedNoteSamples) {
  GusSampleSpec spec;
  spec.values = sine(11025, 100.0);
  spec.sample_rate = 22050;
  spec.root_frequency = note_to_frequency(kNote);
  GusPatchSpec patch;
  patch.samples.push_back(spec);
  Instrument* ins = load(write_patch("drum.pat", patch), -1, -1, -1, -1, kNote);
  ASSERT_NE(ins, nullptr);
  const Sample& s = ins->samples[0];
  EXPECT_EQ(s.sample_rate, 0);
  EXPECT_EQ(s.data_end >> FRACTION_BITS, 22050);
  EXPECT_EQ(ctl_.messages_containing(" * pre-resampling for note 60 (C5)").size(), 1u);
}

}  // namespace
}  // namespace ondalyre::test
