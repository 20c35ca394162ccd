// A file per song in a folder (--out-dir): the files and their names, the
// same bytes whatever the number of jobs, the manifest, resuming, shards,
// and the faults that must leave no half file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/smf_builder.h"
#include "support/song_set.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

// The tests run the program in its folder mode on one set of songs and judge it by four things:
// exit status, text on standard error, manifest lines and the bytes found on disk. files_in turns
// a folder into a map, so that two runs compare with ==; lines_of does the same service for the
// manifest.
class BatchTest : public E2eTest {
 protected:
  void SetUp() override {
    // The base class empties and creates dir_, so it has to go first: songs written before it
    // would be deleted.
    E2eTest::SetUp();
    set_ = write_song_set(dir_.string());
  }
  // Every file below `folder` by its relative name, with its bytes.
  static std::map<std::string, std::vector<uint8_t>> files_in(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    // A recursive_directory_iterator throws on a missing folder; a run that created none gives an
    // empty map instead.
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        files[fs::relative(e.path(), folder).string()] = *read_file_bytes(e.path().string());
    return files;
  }
  static std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> lines;
    // A file that does not exist yet gives no lines rather than an error. The test that stops a
    // run relies on this while it polls for the manifest.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  SongSet set_;
};

TEST_F(BatchTest, EachSongGetsItsFileWhateverTheJobs) {
  // The order matters: the second run below replaces the values at index 1 (folder) and index 3
  // (jobs).
  std::vector<std::string> args = {"--out-dir", (dir_ / "one").string(), "--jobs", "1"};
  args.insert(args.end(), set_.songs.begin(), set_.songs.end());
  const RunResult one = run(args);
  EXPECT_EQ(one.status, 0) << one.errors;
  const auto expected = files_in(dir_ / "one");
  // Songs inside an archive land in a subfolder named after the archive, with the path they have
  // inside it.
  for (const char* name : {"song1.wav", "song4.wav", "set.wav", "pack.zip/inner/zipped.wav",
                           "pack.tgz/a.wav", "pack.tgz/b.wav"}) {
    ASSERT_EQ(expected.count(name), 1u) << name << "\n" << one.errors;
    const auto audio = parse_audio_file(expected.at(name));
    ASSERT_TRUE(audio.has_value()) << name;
    EXPECT_GT(audio->seconds(), 0.5) << name;
  }
  // set.rcp and set.mod both want set.wav: the second gets a suffix.
  EXPECT_EQ(expected.count("set-2.wav"), 1u);
  // One file per list entry: a name clash that overwrote a file would make this too small, a
  // leftover temporary file too large.
  EXPECT_EQ(expected.size(), set_.songs.size());

  args[1] = (dir_ / "four").string();
  args[3] = "4";
  const RunResult four = run(args);
  EXPECT_EQ(four.status, 0) << four.errors;
  EXPECT_TRUE(files_in(dir_ / "four") == expected) << "4 jobs wrote other bytes";
}

TEST_F(BatchTest, ManifestResumeAndShards) {
  const fs::path out = dir_ / "out", manifest = dir_ / "m.jsonl";
  std::vector<std::string> songs = set_.songs;
  songs.push_back(set_.bad_song);
  std::vector<std::string> args = {"--out-dir", out.string(), "--manifest", manifest.string()};
  args.insert(args.end(), songs.begin(), songs.end());
  RunResult r = run(args);
  EXPECT_EQ(r.status, 1) << r.errors;  // the broken song
  EXPECT_NE(r.errors.find("ok, 1 failed"), std::string::npos) << r.errors;
  std::vector<std::string> lines = lines_of(manifest);
  // The failed song gets its manifest line too.
  ASSERT_EQ(lines.size(), songs.size());
  int ok = 0, failed = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    ok += line.find("\"status\":\"ok\"") != std::string::npos;
    failed += line.find("\"status\":\"failed\"") != std::string::npos;
    // The fields below are asked only of songs that rendered.
    if (line.find("\"status\":\"ok\"") == std::string::npos) continue;
    // The minus signs are part of the match, so loudness and peak must both be negative numbers.
    // No rate was given on the command line, so 22050 is the default.
    for (const char* field :
         {"\"frames\":", "\"rate\":22050", "\"loudness_lufs\":-", "\"peak_dbfs\":-"}) {
      EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    }
  }
  EXPECT_EQ(ok, static_cast<int>(set_.songs.size()));
  EXPECT_EQ(failed, 1);

  // Everything done is passed by; only the broken song is tried again.
  args.insert(args.begin() + 4, "--resume");
  // "--resume" went in at index 4, behind the two options with their values and before the first
  // song. The status is 1 again because the broken song fails again.
  r = run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find(std::to_string(set_.songs.size()) + " skipped"), std::string::npos)
      << r.errors;

  // The shards of a list are the list.
  std::map<std::string, std::vector<uint8_t>> all;
  // The three runs share one output folder, so each must leave alone what the others wrote. The
  // broken song is not in this list, hence status 0.
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    std::vector<std::string> part = {"--out-dir", (dir_ / "shards").string(), "--shard", shard};
    part.insert(part.end(), set_.songs.begin(), set_.songs.end());
    EXPECT_EQ(run(part).status, 0) << shard;
  }
  const auto sharded = files_in(dir_ / "shards");
  auto whole = files_in(out);
  // Names count as well as bytes: a song must get the same name, set-2.wav included, whichever
  // shard renders it. The broken song left no file in `out`, so the two folders can be equal.
  EXPECT_TRUE(sharded == whole);
}

TEST_F(BatchTest, FaultsLeaveNoHalfFiles) {
  const fs::path out = dir_ / "out";
  // A full disk: the songs that do not fit fail, and no file is half there.
  {
    std::vector<std::string> args = {"--out-dir",           out.string(), "--manifest",
                                     (dir_ / "m").string(), "--jobs",     "2"};
    args.insert(args.end(), set_.songs.begin(), set_.songs.end());
    // The limit is per file, in blocks of 512 bytes for a POSIX sh: 300 blocks are 153600 bytes.
    // Going over it normally kills the process with SIGXFSZ; ignored, which exec preserves, the
    // write fails with EFBIG and the program has to handle the error itself.
    const RunResult r = run(args, "ulimit -f 300 && trap '' XFSZ");
    EXPECT_EQ(r.status, 1) << r.errors;
    for (const auto& [name, bytes] : files_in(out)) {
      EXPECT_EQ(name.find(".part"), std::string::npos) << name;
      const auto audio = parse_audio_file(bytes);
      ASSERT_TRUE(audio.has_value()) << name;
      EXPECT_GT(audio->frames(), 0) << name;
    }
    EXPECT_NE(lines_of(dir_ / "m").size(), 0u);
  }
  // An existing file this renderer did not write is kept; a FIFO is no song
  // and does not block; names with newlines and ".." stay in the folder.
  fs::create_directories(dir_ / "mine");
  { std::ofstream(dir_ / "mine" / "song1.wav") << "keep me"; }
  const fs::path fifo = dir_ / "pipe.mid";
  // Nobody writes to this FIFO, so a plain open for reading would wait forever and the test would
  // hang in run().
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path odd = dir_ / "odd\nname.mid";
  fs::copy_file(set_.songs[1], odd);
  // The first two songs must fail and the last two must still be written, all in the same run.
  const RunResult r =
      run({"--out-dir", (dir_ / "mine").string(), set_.songs[0], fifo.string(), odd.string(),
           dir_.string() + "/../" + dir_.filename().string() + "/song3.mid"});
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_NE(r.errors.find("not overwriting it"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("not a regular file"), std::string::npos) << r.errors;
  std::ifstream kept(dir_ / "mine" / "song1.wav");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
  const auto mine = files_in(dir_ / "mine");
  // The newline in the song's name becomes an underscore in the output name.
  EXPECT_EQ(mine.count("odd_name.wav"), 1u);
  EXPECT_EQ(mine.count("song3.wav"), 1u);
}

TEST_F(BatchTest, AStoppedRunKeepsWhatItFinishedAndResumes) {
  // Songs long enough that the signal comes while one is being rendered:
  // 20 s of chords on four channels.
  const fs::path out = dir_ / "out", manifest = dir_ / "m.jsonl";
  std::vector<std::string> songs_unique;
  for (int i = 0; i < 6; ++i) {
    SmfBuilder smf(0, 96);
    SmfTrack& t = smf.track();
    for (int beat = 0; beat < 40; ++beat)
      for (int c = 0; c < 4; ++c) {
        // Notes stay within 40 to 79, and `i` shifts them so that the songs differ: beat 1,
        // channel 2, song 3 gives 40 + (7 + 10 + 3) % 40 = 60.
        const int note = 40 + (beat * 7 + c * 5 + i) % 40;
        // Only channel 0 carries the wait of 48 ticks, so the four notes of a chord start
        // together. 39 waits and the 48 ticks before the end make 1920 ticks, 20 quarter notes of
        // 96.
        t.note_on(c == 0 && beat > 0 ? 48 : 0, c, note, 100);
      }
    t.end_of_track(48);
    const fs::path song = dir_ / ("long" + std::to_string(i) + ".mid");
    ASSERT_TRUE(smf.write(song.string()));
    songs_unique.push_back(song.string());
  }
  // With exec the program takes the shell's place, so `pid` is the program itself and the signal
  // reaches it. One job keeps later songs waiting while the first is rendered.
  std::string cmd = "exec " + quote(kProgram) + " --out-dir " + quote(out.string()) +
                    " --manifest " + quote(manifest.string()) + " --jobs 1 -s 65000 -p 256";
  for (const auto& s : songs_unique) cmd += " " + quote(s);
  cmd += " 2>/dev/null";
  // run() returns only when the program has ended, so this test starts it by hand. The loop below
  // polls for at most 400 x 10 ms, then the signal is sent in any case.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the child from running the test program's own exit
    // handlers.
    _exit(127);
  }
  // Stop it once the first song is done.
  for (int i = 0; i < 400 && lines_of(manifest).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(pid, SIGTERM);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // The program must catch the signal and exit by itself with 128 + 15 = 143. Killed by the
  // signal, it would make WIFEXITED false.
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGTERM);
  const auto lines = lines_of(manifest);
  EXPECT_LT(lines.size(), songs_unique.size()) << "the run ended before the signal";
  // The signal must not cut a manifest line short.
  for (const std::string& line : lines) EXPECT_EQ(line.back(), '}') << line;
  for (const auto& [name, bytes] : files_in(out)) EXPECT_EQ(name.find(".part"), std::string::npos);

  std::vector<std::string> args = {"--out-dir",       out.string(), "--manifest",
                                   manifest.string(), "--resume",   "-s",
                                   "65000",           "-p",         "256"};
  args.insert(args.end(), songs_unique.begin(), songs_unique.end());
  const RunResult r = run(args);
  EXPECT_EQ(r.status, 0) << r.errors;
  // Songs kept from the stopped run and songs rendered now add up to one file each, with nothing
  // left over.
  EXPECT_EQ(files_in(out).size(), songs_unique.size());
}

TEST_F(BatchTest, StemsAddUpToTheMix) {
  const std::string song = set_.songs[0];  // two melodic channels and the drums
  ASSERT_EQ(run({"--out-dir", (dir_ / "plain").string(), song}).status, 0);
  // For "program" only the drums' name is checked here; the other stems are covered by the count
  // and the sum below.
  struct {
    const char* kind;
    std::vector<std::string> stems;
  } cases[] = {
      {"channel", {"song1.ch01.wav", "song1.ch02.wav", "song1.ch10.wav"}},
      {"program", {"song1.drums.wav"}},
  };
  for (const auto& c : cases) {
    const fs::path out = dir_ / c.kind;
    const RunResult r = run({"--out-dir", out.string(), "--stems", c.kind, song});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto files = files_in(out);
    // The mix is the one written without stems.
    EXPECT_TRUE(files.at("song1.wav") == files_in(dir_ / "plain").at("song1.wav")) << c.kind;
    for (const std::string& stem : c.stems) EXPECT_EQ(files.count(stem), 1u) << stem;
    const auto mix = parse_audio_file(files.at("song1.wav"));
    ASSERT_TRUE(mix.has_value());
    std::vector<double> sum(mix->samples.size(), 0.0);
    size_t stems = 0;
    for (const auto& [name, bytes] : files) {
      if (name == "song1.wav") continue;
      const auto stem = parse_audio_file(bytes);
      ASSERT_TRUE(stem.has_value()) << name;
      // The loop below indexes the stem by the length of the mix, so a shorter stem has to end the
      // test here.
      ASSERT_EQ(stem->samples.size(), mix->samples.size()) << name << ": as long as the mix";
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += stem->samples[i];
      ++stems;
    }
    EXPECT_GE(stems, 2u);
    // Each stem is rounded to 16 bits on its own: less than a step each.
    double worst = 0;
    for (size_t i = 0; i < sum.size(); ++i)
      worst = std::max(worst, std::abs(sum[i] - mix->samples[i]) * 32768.0);
    // In 16-bit steps. With three stems, four roundings of at most half a step (the mix has its
    // own) come to 2, below the limit of 3.
    EXPECT_LT(worst, static_cast<double>(stems)) << c.kind;
  }
  // Reverb acts on the whole mix: the stems would not add up to it.
  const RunResult r = run({"--out-dir", (dir_ / "wet").string(), "--stems", "channel", "-r", song});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("--stems"), std::string::npos) << r.errors;
}

TEST_F(BatchTest, NamesFromAListAndSilentSongs) {
  // A song whose notes are all at velocity 0 (note-offs): it renders, but
  // to nothing but zeros.
  SmfBuilder smf(0, 96);
  // The ticks still add up to 192, so the song has a length although nothing sounds.
  smf.track().note_on(0, 0, 60, 0).note_on(96, 0, 62, 0).end_of_track(96);
  const fs::path quiet = dir_ / "quiet.mid";
  ASSERT_TRUE(smf.write(quiet.string()));
  {
    // The braces close the file, and so flush it, before the program reads it.
    std::ofstream list(dir_ / "list.txt");
    // The blank line must not count as a song, and the carriage return must not become part of the
    // name.
    list << set_.songs[0] << "\n\n" << quiet.string() << "\r\n";
  }
  const fs::path out = dir_ / "out", manifest = dir_ / "m.jsonl";
  const RunResult r = run({"--out-dir", out.string(), "--manifest", manifest.string(), "--list",
                           (dir_ / "list.txt").string(), set_.songs[1]});
  EXPECT_EQ(r.status, 0) << r.errors;
  // Two songs come from the list and one from the command line. A silent song is counted apart
  // from the failed ones and leaves the status at 0.
  EXPECT_NE(r.errors.find("3 songs: 2 ok, 0 failed, 1 silent"), std::string::npos) << r.errors;
  const auto files = files_in(out);
  // The silent song gets its file like the others.
  for (const char* name : {"song1.wav", "song2.wav", "quiet.wav"})
    EXPECT_EQ(files.count(name), 1u) << name;
  bool silent_line = false;
  for (const std::string& line : lines_of(manifest))
    silent_line |= line.find("quiet.mid") != std::string::npos &&
                   line.find("\"status\":\"silent\"") != std::string::npos;
  EXPECT_TRUE(silent_line);
}

}  // namespace
}  // namespace ondalyre::test
