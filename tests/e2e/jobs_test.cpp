// Songs rendered on several threads at once (--jobs): the file and the
// messages are those of one thread playing the songs in turn, whatever the
// number of jobs; a song that fails fails alone; real-time output refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/song_set.h"

namespace ondalyre::test {
namespace {

using JobsTest = E2eTest;

TEST_F(JobsTest, AnyNumberOfJobsWritesTheFileOneJobWrites) {
  const SongSet set = write_song_set(dir_.string());
  std::vector<std::string> songs = set.songs;
  // A broken song in the middle: its message, a failing status, and the
  // others still play.
  songs.insert(songs.begin() + 3, set.bad_song);

  struct Case {
    const char* mode;
    const char* suffix;
  } formats[] = {{"-Ow", ".wav"}, {"-Oa8", ".aiff"}};
  for (const Case& format : formats) {
    std::vector<std::string> one_args = {format.mode, "-n", "2", "-o",
                                         (dir_ / "one").string() + format.suffix};
    one_args.insert(one_args.end(), songs.begin(), songs.end());
    const RunResult one = run(one_args);
    EXPECT_EQ(one.status, 1) << one.errors;
    EXPECT_NE(one.errors.find("broken.mid"), std::string::npos) << one.errors;
    const auto expected = read_file_bytes((dir_ / "one").string() + format.suffix);
    ASSERT_TRUE(expected.has_value());
    ASSERT_GT(expected->size(), 100000u);

    for (int jobs : {2, 3, 8}) {
      const std::string out = (dir_ / ("jobs" + std::to_string(jobs))).string() + format.suffix;
      std::vector<std::string> args = {"--jobs", std::to_string(jobs), format.mode, "-n", "2", "-o",
                                       out};
      args.insert(args.end(), songs.begin(), songs.end());
      const RunResult r = run(args);
      EXPECT_EQ(r.status, 1) << r.errors;
      EXPECT_EQ(r.errors, one.errors) << format.mode << " with " << jobs << " jobs";
      const auto got = read_file_bytes(out);
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(*got == *expected) << format.mode << " with " << jobs << " jobs: " << got->size()
                                     << " bytes, one job " << expected->size();
    }
  }
}

TEST_F(JobsTest, RefusesWhatItCannotDo) {
  const SongSet set = write_song_set(dir_.string());
  struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      // The audio device plays in real time.
      {{"--jobs", "2", "-Od", set.songs[0], set.songs[1]}, "--jobs 2: "},
      {{"--jobs=x", "-o", (dir_ / "x.wav").string(), set.songs[0]}, "--jobs: `x' is not a number"},
      {{"--jobs", "0", "-o", (dir_ / "x.wav").string(), set.songs[0]}, "--jobs: 0 is out of range"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_NE(r.status, 0) << c.said;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
  }
}

}  // namespace
}  // namespace ondalyre::test
