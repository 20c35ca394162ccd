// The voice loops of each kernel set alone, in ns per value (interpolation)
// or per frame (mixing): a run of 4096 values at a few steps, and mixing in
// runs of one control step at 44100 Hz (44 frames) or of a whole block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/voice_kernels.h"

namespace ondalyre {
namespace {

constexpr int32_t kValues = 4096;

void per_value(benchmark::State& state, int64_t values) {
  state.counters["ns_per_value"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(values),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool skip_unavailable(benchmark::State& state, KernelSet set) {
  if (kernel_set_available(set)) return false;
  state.SkipWithError("kernel set not available on this processor");
  return true;
}

std::vector<int16_t> sine(int frames) {
  std::vector<int16_t> v(frames);
  for (int i = 0; i < frames; ++i) v[i] = static_cast<int16_t>(12000 * std::sin(i * 0.05));
  return v;
}

// Args: kernel set, step (20.12).
void BM_Interpolate(benchmark::State& state) {
  const auto set = static_cast<KernelSet>(state.range(0));
  if (skip_unavailable(state, set)) return;
  const int64_t step = state.range(1);
  const VoiceKernels& k = kernels_of(set);
  const std::vector<int16_t> data = sine(1 << 16);
  std::vector<int16_t> out(kValues);
  const auto length = static_cast<int64_t>(data.size());
  for (auto _ : state) {
    k.interpolate(data.data(), length, 1234, step, kValues, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  per_value(state, kValues);
}
BENCHMARK(BM_Interpolate)
    ->ArgNames({"scalar_sse2_avx2", "step"})
    ->ArgsProduct({{0, 1, 2}, {2731, 5467, 12000}});

// Args: kernel set, frames per call, stereo.
void BM_Mix(benchmark::State& state) {
  const auto set = static_cast<KernelSet>(state.range(0));
  if (skip_unavailable(state, set)) return;
  const auto run = static_cast<int32_t>(state.range(1));
  const bool stereo = state.range(2) != 0;
  const VoiceKernels& k = kernels_of(set);
  const std::vector<int16_t> src = sine(kValues);
  std::vector<uint32_t> target(size_t{kValues} * 2);
  for (auto _ : state) {
    for (int32_t at = 0; at + run <= kValues; at += run) {
      if (stereo)
        k.mix_stereo(target.data() + ptrdiff_t{2} * at, src.data() + at, run, 3000, 2000);
      else
        k.mix_mono(target.data() + at, src.data() + at, run, 3000);
    }
    benchmark::DoNotOptimize(target.data());
  }
  per_value(state, kValues / run * run);
}
BENCHMARK(BM_Mix)
    ->ArgNames({"scalar_sse2_avx2", "run", "stereo"})
    ->ArgsProduct({{0, 1, 2}, {44, 4096}, {1, 0}});

}  // namespace
}  // namespace ondalyre
