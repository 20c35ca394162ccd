// SoundFont indexing and loading on a 100 MB bank built by the writer:
// indexing must stay cheap (parameters only, no sample data), loading one
// instrument reads just its own data.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "instruments/sf2_entry.h"
#include "instruments/soundfont.h"
#include "instruments/tone_banks.h"
#include "support/sf2_writer.h"

namespace {

using namespace ondalyre;
using namespace ondalyre::test;

constexpr int kPresets = 128;
constexpr int kZones = 4;        // samples per instrument
constexpr int kPoints = 100000;  // 200 kB per sample: 512 samples, ~102 MB

// Makes short distinct names, for example "s12" from 's' and 12.
std::string label(char kind, int n) {
  std::string text(1, kind);
  text += std::to_string(n);
  return text;
}

// Builds and writes the bank on the first call only. Callers fetch the path before their timed
// loop, directly or through index_once(), or the first iteration would include writing about 102
// MB.
const std::string& big_bank() {
  static const std::string path = [] {
    std::string file = "soundfont_bench_";
    file += std::to_string(getpid());
    file += ".sf2";
    std::string p = (std::filesystem::temp_directory_path() / file).string();
    Sf2Spec spec;
    for (int i = 0; i < kPresets * kZones; ++i) {
      Sf2SampleSpec s;
      s.name = label('s', i);
      s.data.assign(kPoints, static_cast<int16_t>(i));
      s.loop_start = 1000;
      s.loop_end = kPoints - 1000;
      spec.samples.push_back(std::move(s));
    }
    // This p hides the path of the same name inside the loop; write_sf2_file below gets the path
    // again.
    for (int p = 0; p < kPresets; ++p) {
      Sf2InstrumentSpec inst;
      inst.name = label('i', p);
      // A first zone without a sample is the instrument's global zone in a SoundFont, so its
      // settings apply to the four zones that follow.
      inst.zones.push_back(Sf2Zone().set(54, 1).set(34, -2000).set(38, 0));
      // The zones split the keys into 0-31, 32-63, 64-95 and 96-127, each with its own sample.
      // Instrument 5 uses samples 20 to 23, so no two instruments share data.
      for (int z = 0; z < kZones; ++z)
        inst.zones.push_back(Sf2Zone().key_range(z * 32, z * 32 + 31).sample(p * kZones + z));
      spec.instruments.push_back(std::move(inst));
      spec.presets.push_back(
          {label('p', p), static_cast<uint16_t>(p), 0, {Sf2Zone().instrument(p)}});
    }
    write_sf2_file(p, spec);
    std::atexit([] { std::remove(big_bank().c_str()); });
    return p;
  }();
  return path;
}

// The first two fields of statm are total and resident pages. With 4096-byte pages, 300 resident
// pages give 1200 KiB; the result is 0 if the file cannot be read.
long resident_kib() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Uses the capacity of the layers, not their size, to count what is really allocated. The buckets'
// own storage is not included.
size_t index_bytes() {
  size_t bytes = 0;
  for (const auto& e : soundfont_entries())
    for (const auto& bucket : e->preset_index)
      for (const auto& r : bucket)
        bytes += sizeof(PresetRecord) + r->layers.capacity() * sizeof(SampleLayer);
  return bytes;
}

// Clears the previous index first, so that repeated calls do the same work each time.
void index_once() {
  reset_soundfonts();
  reset_instrument_tables();
  register_soundfont(big_bank().c_str(), -1, -1, -1, -1);
  init_soundfonts();
}

void BM_IndexBank(benchmark::State& state) {
  const std::string& path = big_bank();
  // Taken after the bank exists, so that the memory used to build it does not count as growth from
  // indexing.
  long before = resident_kib();
  for (auto _ : state) index_once();
  state.counters["bank_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.counters["index_KiB"] = static_cast<double>(index_bytes()) / 1024.0;
  state.counters["rss_growth_KiB"] = static_cast<double>(resident_kib() - before);
  // Only now, since the counters above measure the index left by the last iteration.
  reset_soundfonts();
}
BENCHMARK(BM_IndexBank)->Unit(benchmark::kMillisecond);

// Indexing is done once, untimed. The loop then walks through all 128 presets in turn instead of
// loading the same one again.
void BM_LoadInstrument(benchmark::State& state) {
  index_once();
  int preset = 0;
  for (auto _ : state) {
    auto inst = load_soundfont_instrument(0, 0, preset, -1);
    benchmark::DoNotOptimize(inst.get());
    preset = (preset + 1) % kPresets;
  }
  // Each load is credited with 4 * 100000 * 2 = 800000 bytes of sample data.
  state.SetBytesProcessed(state.iterations() * int64_t{kZones} * kPoints * 2);
  reset_soundfonts();
}
BENCHMARK(BM_LoadInstrument)->Unit(benchmark::kMillisecond);

}  // namespace
