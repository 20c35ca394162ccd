// Kernel sets: each vector set's loops against the scalar ones on data that
// shows the corners of the arithmetic, and whole voices rendered through
// each set, sample for sample.

#include "engine/voice_kernels.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

const char* name_of(KernelSet set) {
  switch (set) {
    case KernelSet::SCALAR:
      return "scalar";
    case KernelSet::SSE2:
      return "sse2";
    case KernelSet::AVX2:
      return "avx2";
  }
  return "?";
}

std::string set_name(const testing::TestParamInfo<KernelSet>& info) { return name_of(info.param); }

uint32_t next_random(uint32_t& r) {
  r = r * 1103515245u + 12345u;
  return r >> 8;
}

// Runs of full-scale steps (-32768 next to 32767: the widest difference an
// interpolation sees) between runs of noise.
std::vector<int16_t> corner_data(size_t n) {
  std::vector<int16_t> d(n);
  uint32_t r = 7;
  for (size_t i = 0; i < n; ++i) {
    if ((i / 7) % 2 == 0)
      d[i] = (i % 2) != 0 ? int16_t{32767} : int16_t{-32768};
    else
      d[i] = static_cast<int16_t>(next_random(r));
  }
  return d;
}

constexpr int16_t kUntouched = 0x5a5a;

class KernelSetTest : public testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    if (!kernel_set_available(GetParam())) GTEST_SKIP() << "not on this processor";
  }
};

// Steps around the window a block of eight can take its pairs from (2.14
// values), both directions, and the largest step; runs ending on the last
// pair of the data (where a window would reach past it) and starting near 0.
TEST_P(KernelSetTest, InterpolationMatchesTheScalarLoop) {
  const VoiceKernels& scalar = kernels_of(KernelSet::SCALAR);
  const VoiceKernels& k = kernels_of(GetParam());
  const int64_t steps[] = {1,       2731, 4096,  5467,  8777,  8778,   12000,     40000,
                           1 << 24, -1,   -4096, -8777, -8778, -40000, -(1 << 24)};
  const int64_t counts[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 23, 24, 31, 44, 200};
  for (int64_t step : steps) {
    for (int64_t n : counts) {
      const int64_t reach = (step < 0 ? -step : step) * (n > 0 ? n - 1 : 0);
      // Enough data for the run and a few values either side of it; the
      // vector is the whole allocation, so reading past it is caught.
      const auto length = static_cast<size_t>((reach >> FRACTION_BITS) + 3);
      const std::vector<int16_t> data = corner_data(length);
      const int64_t last_pair = (static_cast<int64_t>(length - 2) << FRACTION_BITS) + FRACTION_MASK;
      // Starts at several fractions, so that blocks meet the widest spans
      // their windows allow.
      std::vector<int64_t> starts;
      for (int64_t f : {int64_t{0}, int64_t{1234}, int64_t{FRACTION_MASK}}) {
        starts.push_back(step > 0 ? f : reach + f);
        starts.push_back((step > 0 ? last_pair - reach : last_pair) - f);
      }
      for (int64_t pos : starts) {
        SCOPED_TRACE(testing::Message() << "step " << step << " n " << n << " pos " << pos);
        std::vector<int16_t> want(static_cast<size_t>(n) + 8, kUntouched);
        std::vector<int16_t> got(want);
        scalar.interpolate(data.data(), static_cast<int64_t>(length), pos, step, n, want.data());
        k.interpolate(data.data(), static_cast<int64_t>(length), pos, step, n, got.data());
        ASSERT_EQ(got, want);
      }
    }
  }
}

// Gains at their limits, values at full scale, sums that wrap, and every
// count around the vector widths.
TEST_P(KernelSetTest, MixingMatchesTheScalarLoop) {
  const VoiceKernels& scalar = kernels_of(KernelSet::SCALAR);
  const VoiceKernels& k = kernels_of(GetParam());
  const std::vector<int16_t> src = corner_data(4096 + 8);
  const int16_t gains[][2] = {{0, 0}, {8191, 8191}, {8191, 0}, {1, 4096}, {3000, 2000}};
  std::vector<int32_t> counts;
  for (int32_t n = 0; n <= 40; ++n) counts.push_back(n);
  counts.push_back(4096);
  uint32_t r = 99;
  for (const auto& g : gains) {
    for (int32_t n : counts) {
      SCOPED_TRACE(testing::Message() << "gains " << g[0] << "/" << g[1] << " n " << n);
      const size_t values = static_cast<size_t>(n) * 2 + 16;
      std::vector<uint32_t> start(values);
      for (uint32_t& x : start) x = next_random(r) << 8 | next_random(r);  // near the wrap too
      std::vector<uint32_t> want = start, got = start;
      scalar.mix_stereo(want.data(), src.data() + 3, n, g[0], g[1]);
      k.mix_stereo(got.data(), src.data() + 3, n, g[0], g[1]);
      ASSERT_EQ(got, want) << "stereo";
      want = start;
      got = start;
      scalar.mix_mono(want.data(), src.data() + 5, n, g[0]);
      k.mix_mono(got.data(), src.data() + 5, n, g[0]);
      ASSERT_EQ(got, want) << "mono";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VectorSets, KernelSetTest,
                         testing::Values(KernelSet::SSE2, KernelSet::AVX2), set_name);

// Whole voices: a scene of notes in every loop mode, with envelopes,
// vibrato, tremolo, portamento, every pan mode and pitches on both sides of
// the window limit, rendered through the scalar set and through the set
// under test.
class KernelSetVoiceTest : public VoiceTest, public testing::WithParamInterface<KernelSet> {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    if (!kernel_set_available(GetParam())) GTEST_SKIP() << "not on this processor";
  }

  std::vector<int32_t> scene(KernelSet set, bool mono) {
    UsingKernels using_set(set);
    reset_engine_state();
    reset_all_channels(false);
    use_rate(44100, mono);
    engine().song.voices_in_use = 0;

    Sample looped = make_sample(sine_values(2205, 10, 30000), 22050, 100.0);
    set_loop(looped, 100, 2205);
    set_envelope(looped, 1 << 19);
    Sample pingpong = make_sample(corner_data(3000), 32000, 220.0);
    set_loop(pingpong, 500, 2600, true);
    set_envelope(pingpong, 1 << 20);
    pingpong.tremolo_phase_step = 300;
    pingpong.tremolo_depth = 100;
    Sample plain = make_sample(corner_data(6000), 24000, 440.0);
    Sample vibrato = make_sample(sine_values(4000, 40, 20000), 44100, 440.0);
    set_loop(vibrato, 0, 4000);
    vibrato.vibrato_ctl_ratio = 3;
    vibrato.vibrato_depth = 60;
    install(0, std::move(looped));
    install(1, std::move(pingpong));
    install(2, std::move(plain));
    install(3, std::move(vibrato));

    struct Note {
      int channel, program, note, pan;
    };
    const Note notes[] = {
        {0, 0, 40, 0},  {0, 0, 64, 64},  {1, 1, 57, 127}, {1, 1, 96, 30},
        {2, 2, 69, 90}, {2, 2, 105, 10}, {3, 3, 60, 64},  {3, 3, 81, 100},
    };
    for (const Note& n : notes) {
      channel(n.channel).program = static_cast<int8_t>(n.program);
      channel(n.channel).pan = static_cast<int8_t>(n.pan);
      on(n.note, 100, n.channel);
    }
    std::vector<int32_t> out = render(3000);
    // A glide on channel 3, and releases.
    channel(3).portamento = 1;
    channel(3).portamento_time = 300;
    on(72, 90, 3);
    bool glides = false;
    for (int i = 0; i < engine().song.voices_in_use; ++i) glides |= voice(i).portamento.rate != 0;
    EXPECT_TRUE(glides);
    off(40, 0);
    off(96, 1);
    const std::vector<int32_t> more = render(9000);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }
};

TEST_P(KernelSetVoiceTest, VoicesRenderAsThroughTheScalarSet) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "stereo");
    const std::vector<int32_t> want = scene(KernelSet::SCALAR, mono);
    const std::vector<int32_t> got = scene(GetParam(), mono);
    ASSERT_EQ(got.size(), want.size());
    int32_t loud = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << "value " << i;
      loud = std::max(loud, want[i] < 0 ? -want[i] : want[i]);
    }
    EXPECT_GT(loud, 1 << 20);  // the scene is not silence
  }
}

INSTANTIATE_TEST_SUITE_P(VectorSets, KernelSetVoiceTest,
                         testing::Values(KernelSet::SSE2, KernelSet::AVX2), set_name);

}  // namespace
}  // namespace ondalyre::test
