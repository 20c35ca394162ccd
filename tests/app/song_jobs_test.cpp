// Songs of every kind rendered by eight synthesizers at once in one process,
// while another thread expands archive names: each song's data is the one a
// single synthesizer renders, a broken song fails alone, and (under
// ThreadSanitizer, `make test`) no thread races another.
#include "app/song_jobs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/synth.h"
#include "output/play_mode.h"
#include "streams/archive_list.h"
#include "support/null_ctl.h"
#include "support/song_set.h"

namespace ondalyre {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_all(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    at += n;
  }
  return bytes;
}

class ConcurrentSongJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ondalyre-jobs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    set_ = test::write_song_set(dir_.string());
    songs_ = set_.songs;
    songs_.insert(songs_.begin() + 2, set_.bad_song);
    recipe_.words = {"ondalyre", "-c", test::write_sine_config(dir_.string()),
                     "-Or",      "-s", "22050"};
    recipe_.traits.voices = 64;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each song's result and data rendered with `jobs` synthesizers.
  std::vector<std::pair<int, std::vector<uint8_t>>> render(int jobs) {
    Synth run_synth;
    SynthBinding binding(run_synth);
    PlayMode* raw = find_play_mode('r');
    raw->rate = 22050;
    test::NullCtl ctl("Test interface", 'd');
    SongJobs run(recipe_, songs_, jobs, {&ctl}, *raw);
    std::vector<std::pair<int, std::vector<uint8_t>>> out;
    for (size_t i = 0; i < songs_.size(); ++i) {
      RenderedSong* song = run.wait(i, nullptr);
      if (song == nullptr) break;
      out.emplace_back(song->result,
                       song->data_fd >= 0 ? read_all(song->data_fd) : std::vector<uint8_t>{});
      run.release(i);
    }
    return out;
  }

  fs::path dir_;
  test::SongSet set_;
  std::vector<std::string> songs_;
  RunRecipe recipe_;
};

TEST_F(ConcurrentSongJobs, EightSynthesizersRenderWhatOneRenders) {
  const auto one = render(1);
  ASSERT_EQ(one.size(), songs_.size());
  EXPECT_EQ(one[2].first, -1) << "the broken song fails";
  for (size_t i = 0; i < one.size(); ++i) {
    if (i == 2) continue;
    EXPECT_NE(one[i].first, -1) << songs_[i];
    EXPECT_GT(one[i].second.size(), 1000u) << songs_[i];
  }

  // Meanwhile names dropped on a window are expanded, archives among them.
  std::atomic<bool> done{false};
  std::thread dropping([&] {
    Synth synth;
    SynthBinding binding(synth);
    const std::vector<std::string> dropped = {
        (dir_ / "pack.zip").string(), (dir_ / "pack.tgz").string(), (dir_ / "song1.mid").string()};
    while (!done.load()) EXPECT_GE(expand_file_names(dropped).size(), 4u);
  });
  const auto eight = render(8);
  done = true;
  dropping.join();

  ASSERT_EQ(eight.size(), one.size());
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(eight[i].first, one[i].first) << songs_[i];
    EXPECT_TRUE(eight[i].second == one[i].second) << songs_[i];
  }
}

}  // namespace
}  // namespace ondalyre
