// Adding many songs to the playlist as the open dialog and drops do: the
// names expanded (a directory of Standard MIDI Files) and every title
// scanned. A playlist of thousands of entries should take well under a
// second.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/playlist.h"
#include "gui/song_names.h"
#include "streams/archive_list.h"
#include "support/archive_builder.h"
#include "support/smf_builder.h"

namespace {

namespace fs = std::filesystem;

// `count` short titled songs in a fresh directory.
fs::path make_song_directory(int count) {
  const fs::path dir = fs::temp_directory_path() / ("playlist_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    ondalyre::test::SmfBuilder smf(0, 480);
    smf.track()
        .meta(0, 3, "Song number " + std::to_string(i))
        .note_on(0, 0, 60, 100)
        .note_off(480, 0, 60);
    smf.write((dir / ("song" + std::to_string(i) + ".mid")).string());
  }
  return dir;
}

void BM_AddDirectoryOfSongs(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = make_song_directory(count);
  for (auto _ : state) {
    ondalyre::Playlist list;
    list.add_names(ondalyre::expand_song_names({dir.string()}));
    benchmark::DoNotOptimize(list.count());
  }
  state.SetItemsProcessed(state.iterations() * count);
  fs::remove_all(dir);
}
BENCHMARK(BM_AddDirectoryOfSongs)->Arg(5000)->Unit(benchmark::kMillisecond);

// Names that no longer exist: each costs a failed open.
void BM_AddMissingNames(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < state.range(0); ++i)
    names.push_back("/nonexistent/dir/song" + std::to_string(i) + ".mid");
  for (auto _ : state) {
    ondalyre::Playlist list;
    list.add_names(ondalyre::expand_song_names(names));
    benchmark::DoNotOptimize(list.count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddMissingNames)->Arg(5000)->Unit(benchmark::kMillisecond);

// A ZIP file of `count` songs: every member becomes an entry and has its
// title scanned through the archive.
void BM_AddArchiveMembers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<ondalyre::test::ZipMember> members;
  for (int i = 0; i < count; ++i) {
    ondalyre::test::SmfBuilder smf(0, 480);
    smf.track()
        .meta(0, 3, "Member " + std::to_string(i))
        .note_on(0, 0, 60, 100)
        .note_off(480, 0, 60);
    members.push_back(
        {"songs/m" + std::to_string(i) + ".mid", smf.build(), ondalyre::test::ZIP_DEFLATE});
  }
  const fs::path zip =
      fs::temp_directory_path() / ("playlist_bench_" + std::to_string(getpid()) + ".zip");
  const ondalyre::test::Bytes bytes = ondalyre::test::zip_archive(members);
  FILE* out = std::fopen(zip.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  for (auto _ : state) {
    ondalyre::free_archive_list();
    ondalyre::Playlist list;
    list.add_names(ondalyre::expand_song_names({zip.string()}));
    benchmark::DoNotOptimize(list.count());
  }
  state.SetItemsProcessed(state.iterations() * count);
  ondalyre::free_archive_list();
  fs::remove(zip);
}
BENCHMARK(BM_AddArchiveMembers)->Arg(1000)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
