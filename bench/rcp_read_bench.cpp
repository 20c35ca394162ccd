// Reading and converting a large generated RCP-family song: events per
// second through read_song (the G36 reader with its note queue, merging 16
// tracks, beat marks, channel mapping and the sample-time conversion), to set
// beside the Standard MIDI File figure of smf_read_bench, whose song has 16
// tracks too.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "output/play_mode.h"
#include "readers/read_song.h"
#include "streams/file_open.h"
#include "support/rcp_builder.h"

namespace {

using ondalyre::test::Bytes;
using ondalyre::test::RcpBuilder;
using ondalyre::test::RcpKind;

// 16 tracks of `commands` events each (the file's other two are off): chords
// of notes whose gates overlap the following steps, with a controller or a
// pitch bend now and then.
Bytes make_song(int commands) {
  RcpBuilder rcp(RcpKind::G36);
  rcp.divisions = 480;
  for (int t = 0; t < 16; ++t) {
    auto& track = rcp.track();
    track.channel = t;
    track.program(t * 3).control(7, 100);
    for (int i = 2; i < commands; ++i) {
      if (i % 40 == 0) {
        track.event(0xEE, 0, 0, 64 + i % 8);
      } else if (i % 25 == 0) {
        track.control(11, i % 128);
      } else {
        const int note = 36 + (i * 7 + t) % 60;
        track.note(note, i % 3 == 0 ? 120 : 0, 60 + i % 200, 90);
      }
    }
  }
  return rcp.build();
}

void BM_ReadAndConvertRcp(benchmark::State& state) {
  const Bytes song = make_song(static_cast<int>(state.range(0)));
  ondalyre::selected_play_mode()->rate = 44100;
  int64_t events = 0;
  for (auto _ : state) {
    ondalyre::OpenedFile file;
    file.stream = ondalyre::open_memory_stream(song.data(), static_cast<long>(song.size()), false);
    int32_t count = 0;
    int32_t samples = 0;
    auto out = ondalyre::read_song(file, &count, &samples, "bench.g36");
    benchmark::DoNotOptimize(out.data());
    events += count;
  }
  state.SetItemsProcessed(events);
  state.SetBytesProcessed(static_cast<int64_t>(song.size()) * state.iterations());
  state.counters["song_bytes"] = static_cast<double>(song.size());
  state.counters["song_events"] =
      static_cast<double>(events) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
// 10800 events a track: a song of about 1 MB.
BENCHMARK(BM_ReadAndConvertRcp)->Arg(1000)->Arg(10800)->Unit(benchmark::kMillisecond);

}  // namespace
