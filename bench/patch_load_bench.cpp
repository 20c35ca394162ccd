// Loading a large GUS patch: bytes of patch file per second, with and without
// the antialiasing filter (sample rate 44100 into a 22050 Hz output).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "instruments/instrument_loader.h"
#include "instruments/tone_banks.h"
#include "support/gus_patch_writer.h"
#include "support/script_ctl.h"

namespace ondalyre::test {
namespace {

// Writes the patch on the first call and returns the same path afterwards, so both benchmarks load
// one file. The process id in the name keeps runs at the same time apart.
const std::string& large_patch_path() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() /
                     ("ondalyre-bench-" + std::to_string(::getpid()) + ".pat"))
                        .string();
    GusPatchSpec spec = simple_patch(sine_wave(4 << 20, 4000.0, 20000));  // 8 MiB of data
    spec.samples[0].looping = true;
    // The loop leaves out 1000 frames at either end of the 4194304.
    spec.samples[0].loop_start = 1000;
    spec.samples[0].loop_end = (4 << 20) - 1000;
    write_gus_patch_file(p, spec);
    return p;
  }();
  return path;
}

// Common body of both benchmarks, which differ only in the antialiasing setting.
void load_large_patch(benchmark::State& state, bool antialiasing) {
  ScriptCtl ctl;
  ctl.verbosity = -1;
  ctl.install();
  RecordingPlayMode mode(22050);
  mode.install();
  reset_settings();
  // Must come after reset_settings(), which would otherwise undo it.
  settings().antialiasing_allowed = antialiasing ? 1 : 0;
  // Fetched before the loop, so writing the file is never part of the timing.
  const std::string& path = large_patch_path();
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    Instrument* instrument = load_patch_file(path.c_str(), -1, -1, -1, -1, -1, -1, nullptr);
    benchmark::DoNotOptimize(instrument);
    if (instrument == nullptr) {
      // SkipWithError does not leave a range-based loop by itself, hence the break.
      state.SkipWithError("patch did not load");
      break;
    }
    // Freeing is kept out of the figure, which covers the load alone.
    state.PauseTiming();
    free_instrument_cache();  // the next load reads the file again
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // Leaves no instruments or changed settings behind for the next benchmark.
  reset_instrument_tables();
  reset_settings();
}

void BM_PatchLoad(benchmark::State& state) { load_large_patch(state, false); }
void BM_PatchLoadAntialiased(benchmark::State& state) { load_large_patch(state, true); }

BENCHMARK(BM_PatchLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchLoadAntialiased)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondalyre::test
