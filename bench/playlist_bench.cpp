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

// An archive of `count` songs (ZIP deflated, LZH -lh5-, or tar): every
// member becomes an entry and has its title scanned through the archive.
enum ArchiveKind { ZIP, LZH, TAR };

ondalyre::test::Bytes song_archive(ArchiveKind kind, int count) {
  std::vector<ondalyre::test::ZipMember> zip;
  std::vector<ondalyre::test::LzhMember> lzh;
  std::vector<ondalyre::test::TarMember> tar;
  for (int i = 0; i < count; ++i) {
    ondalyre::test::SmfBuilder smf(0, 480);
    smf.track()
        .meta(0, 3, "Member " + std::to_string(i))
        .note_on(0, 0, 60, 100)
        .note_off(480, 0, 60);
    const std::string name = "songs/m" + std::to_string(i) + ".mid";
    if (kind == ZIP) zip.push_back({name, smf.build(), ondalyre::test::ZIP_DEFLATE});
    if (kind == LZH) lzh.push_back({name, smf.build(), "-lh5-"});
    if (kind == TAR) tar.push_back({name, smf.build()});
  }
  if (kind == ZIP) return ondalyre::test::zip_archive(zip);
  if (kind == LZH) return ondalyre::test::lzh_archive(lzh);
  return ondalyre::test::tar_archive(tar);
}

void BM_AddArchiveMembers(benchmark::State& state, ArchiveKind kind, const char* extension) {
  const int count = static_cast<int>(state.range(0));
  const fs::path file =
      fs::temp_directory_path() / ("playlist_bench_" + std::to_string(getpid()) + extension);
  const ondalyre::test::Bytes bytes = song_archive(kind, count);
  FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  for (auto _ : state) {
    ondalyre::free_archive_list();
    ondalyre::Playlist list;
    list.add_names(ondalyre::expand_song_names({file.string()}));
    if (list.count() != static_cast<size_t>(count)) state.SkipWithError("members were lost");
    benchmark::DoNotOptimize(list.count());
  }
  state.SetItemsProcessed(state.iterations() * count);
  ondalyre::free_archive_list();
  fs::remove(file);
}
BENCHMARK_CAPTURE(BM_AddArchiveMembers, zip, ZIP, ".zip")
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddArchiveMembers, lzh, LZH, ".lzh")
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddArchiveMembers, tar, TAR, ".tar")
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
