// Output conversions over one engine block (4096 stereo frames), in values per
// second: what each output mode spends per block on top of the rendering.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "output/sample_convert.h"

namespace ondalyre {
namespace {

constexpr int32_t kValues = 4096 * 2;

// A linear congruential generator with a fixed seed, so every run and every converter gets the
// same values. The first r is 3554416254, which is -740551042 as a signed number and gives
// -92568881 after the shift.
std::vector<int32_t> mix_block() {
  std::vector<int32_t> v(kValues);
  uint32_t r = 12345;
  for (auto& x : v) {
    r = r * 1103515245u + 12345u;
    x = static_cast<int32_t>(r) >> 3;  // about +-2^28, some clipping
  }
  return v;
}

template <void (*Convert)(int32_t*, int32_t)>
void BM_Convert16(benchmark::State& state) {
  const std::vector<int32_t> source = mix_block();
  std::vector<int32_t> work(source.size());
  for (auto _ : state) {
    // The converters work in place, so the input is restored each time. This copy is part of the
    // measured time, but the sizes match and nothing is reallocated.
    work = source;
    Convert(work.data(), kValues);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

template <void (*Convert)(int32_t*, int32_t, int)>
void BM_Convert8(benchmark::State& state) {
  reset_settings();
  const int type = static_cast<int>(state.range(0));
  // The row is the noise shaping type. Type 0 has no taps, and the others use as many as their
  // number, with binomial coefficients as magnitudes: 4, 6, 4, 1 for type 4.
  static constexpr int kTaps[5][4] = {
      {0, 0, 0, 0}, {1, 0, 0, 0}, {-2, 1, 0, 0}, {3, -3, 1, 0}, {-4, 6, -4, 1}};
  settings().noise_shap_type = type;
  for (int i = 0; i < 4; ++i) settings().ns_tap[static_cast<size_t>(i)] = kTaps[type][i];
  reset_noise_shaping();
  const std::vector<int32_t> source = mix_block();
  std::vector<int32_t> work(source.size());
  for (auto _ : state) {
    work = source;
    Convert(work.data(), kValues, 2);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  reset_settings();
}

BENCHMARK(BM_Convert16<to_s16>);
BENCHMARK(BM_Convert16<to_s16_swapped>);
BENCHMARK(BM_Convert16<to_ulaw>);
// No shaping, one tap and all four taps.
BENCHMARK(BM_Convert8<to_u8>)->Arg(0)->Arg(1)->Arg(4);

}  // namespace
}  // namespace ondalyre
