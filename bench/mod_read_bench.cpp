// Reading and converting a generated MOD module: rows per second through
// read_song (header, patterns, samples into special patches, the pattern
// conversion, beat marks and the sample-time conversion).

#include <benchmark/benchmark.h>

#include "instruments/special_patch.h"
#include "output/play_mode.h"
#include "readers/read_song.h"
#include "streams/file_open.h"
#include "support/mod_builder.h"

namespace {

using ondalyre::test::mod_sine;
using ondalyre::test::ModBuilder;
using ondalyre::test::ModNote;

constexpr int kPeriods[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                            428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};

// Every cell of `patterns` patterns of 8 channels holds a note, and one in
// four an effect: volume, slides, tone portamento, vibrato, sample offsets.
std::vector<uint8_t> make_module(int patterns) {
  ModBuilder mod(8);
  for (int n = 1; n <= 8; ++n) {
    auto& s = mod.sample(n, mod_sine(4096, 64 * n));
    s.loop_start = 1024;
    s.loop_length = 2048;
  }
  const ModNote effects[] = {{0, 0, 0xC, 0x30}, {0, 0, 0xA, 0x02}, {0, 0, 3, 8},
                             {0, 0, 4, 0x46},   {0, 0, 9, 0x04},   {0, 0, 0xA, 0x20}};
  for (int p = 0; p < patterns; ++p) {
    mod.order.push_back(static_cast<uint8_t>(p));
    for (int row = 0; row < 64; ++row) {
      for (int j = 0; j < 8; ++j) {
        const int k = p * 64 * 8 + row * 8 + j;
        ModNote note{1 + k % 8, kPeriods[k % 24]};
        if (k % 4 == 0) {
          const ModNote& e = effects[(k / 4) % 6];
          note.effect = e.effect;
          note.parameter = e.parameter;
        }
        mod.cell(p, row, j, note);
      }
    }
  }
  return mod.build();
}

void BM_ReadAndConvertMod(benchmark::State& state) {
  const std::vector<uint8_t> module = make_module(static_cast<int>(state.range(0)));
  ondalyre::selected_play_mode()->rate = 44100;
  int64_t events = 0;
  for (auto _ : state) {
    ondalyre::OpenedFile file;
    file.stream =
        ondalyre::open_memory_stream(module.data(), static_cast<long>(module.size()), false);
    int32_t count = 0;
    int32_t samples = 0;
    auto out = ondalyre::read_song(file, &count, &samples, "bench.mod");
    benchmark::DoNotOptimize(out.data());
    events += count;
    ondalyre::free_special_patches();
  }
  state.SetItemsProcessed(events);
  state.SetBytesProcessed(static_cast<int64_t>(module.size()) * state.iterations());
  state.counters["rows"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * 64 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndConvertMod)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
