// Reading and converting a large generated Standard MIDI File: events per
// second through read_song (SMF parsing, merging 16 tracks, beat marks,
// channel mapping and the sample-time conversion).

#include <benchmark/benchmark.h>

#include "core/settings.h"
#include "output/play_mode.h"
#include "readers/read_song.h"
#include "readers/song_info.h"
#include "streams/file_open.h"
#include "support/smf_builder.h"

namespace {

using ondalyre::test::Bytes;
using ondalyre::test::SmfBuilder;

Bytes make_song(int tracks, int notes_per_track) {
  SmfBuilder smf(1, 480);
  smf.track().tempo(0, 500000);
  for (int t = 0; t < tracks; ++t) {
    auto& track = smf.track();
    track.program(0, t, t * 3).control(0, t, 7, 100);
    for (int i = 0; i < notes_per_track; ++i) {
      const int note = 36 + (i * 7 + t) % 60;
      track.note_on(i % 3 == 0 ? 120 : 0, t, note, 90).note_off(60, t, note);
      if (i % 50 == 0) track.pitch_wheel(0, t, 8192 + i % 1000);
    }
  }
  return smf.build();
}

// Reads the song from memory once per iteration; returns the events read in all.
int64_t read_song_repeatedly(benchmark::State& state, const Bytes& song, const char* name) {
  ondalyre::selected_play_mode()->rate = 44100;
  int64_t events = 0;
  for (auto _ : state) {
    ondalyre::OpenedFile file;
    file.stream = ondalyre::open_memory_stream(song.data(), static_cast<long>(song.size()), false);
    int32_t count = 0;
    int32_t samples = 0;
    auto out = ondalyre::read_song(file, &count, &samples, name);
    benchmark::DoNotOptimize(out.data());
    events += count;
  }
  return events;
}

void BM_ReadAndConvertSmf(benchmark::State& state) {
  const Bytes song = make_song(16, static_cast<int>(state.range(0)));
  state.SetItemsProcessed(read_song_repeatedly(state, song, "bench.mid"));
  state.SetBytesProcessed(static_cast<int64_t>(song.size()) * state.iterations());
}
BENCHMARK(BM_ReadAndConvertSmf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Thousands of short tracks that all start at tick 0: merging them must not
// walk the whole list for every track.
void BM_ReadManyShortTracks(benchmark::State& state) {
  SmfBuilder smf(1, 96);
  for (int t = 0; t < state.range(0); ++t) {
    auto& track = smf.track();
    for (int i = 0; i < 8; ++i) track.note_on(0, t % 16, 60, 90);
  }
  const Bytes song = smf.build();
  state.SetItemsProcessed(read_song_repeatedly(state, song, "tracks.mid"));
}
BENCHMARK(BM_ReadManyShortTracks)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace
