// The ondalyre program given archives, a directory, an archive member
// pattern and a tar on standard input: each song in them is played, in
// order, and what is no song gets its message.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "streams/stream_test_util.h"
#include "support/archive_builder.h"
#include "support/smf_builder.h"

namespace ondalyre {
namespace {

// The tests run the built executable itself, from the directory the build defines; SetUp skips
// them when it is not there.
const std::string kProgram = std::string(ONDALYRE_BINARY_DIR) + "/ondalyre";

// Runs the program with standard input from `input` (a file, or /dev/null);
// returns its exit status, with standard error in *err. Killed after 60 s.
int run(const std::vector<std::string>& args, const std::string& input, std::string* err) {
  int pipe_err[2];
  EXPECT_EQ(pipe(pipe_err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // From here to execv the code runs in the child, so the redirections and the environment
    // change leave the test process alone.
    dup2(pipe_err[1], STDERR_FILENO);
    const int in = ::open(input.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    ::close(pipe_err[0]);
    // SDL's dummy driver stands in for a sound card, so none is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(kProgram.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test process.
    _exit(127);
  }
  ::close(pipe_err[1]);
  // Without O_NONBLOCK a read on an empty pipe would wait for the program, and a hung one would
  // keep the loop from reaching its time limit.
  const int flags = fcntl(pipe_err[0], F_GETFL);
  fcntl(pipe_err[0], F_SETFL, flags | O_NONBLOCK);
  int status = 0;
  // 600 rounds with a sleep of 100 ms make the 60 s. Emptying the pipe in each round also keeps
  // the program from blocking on a full one.
  for (int i = 0; i < 600; ++i) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_err[0], buffer, sizeof buffer)) > 0)
      err->append(buffer, static_cast<size_t>(n));
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The program may have written between the last read and its end; without this second pass
      // its final messages would be lost.
      while ((n = ::read(pipe_err[0], buffer, sizeof buffer)) > 0)
        err->append(buffer, static_cast<size_t>(n));
      ::close(pipe_err[0]);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait returns soon, and it leaves no zombie process behind.
  waitpid(pid, &status, 0);
  ::close(pipe_err[0]);
  ADD_FAILURE() << "the program hung";
  return -1;
}

// The songs the program started, in order ("MIDI file: " lines).
std::vector<std::string> played(const std::string& err) {
  std::vector<std::string> out;
  size_t at = 0;
  const std::string tag = "MIDI file: ";
  while ((at = err.find(tag, at)) != std::string::npos) {
    const size_t end = err.find('\n', at);
    // For "MIDI file: a.mid" at 0 the tag takes 11 characters and the newline is at 16, leaving 5
    // for the name. Without a newline `end` is npos: the rest of the text is taken and the next
    // find ends the loop.
    out.push_back(err.substr(at + tag.size(), end - at - tag.size()));
    at = end;
  }
  return out;
}

// The note sets the two songs of the fixture apart. At 96 ticks to the quarter note, its 48 ticks
// last a quarter of a second at the default tempo.
std::string song_bytes(int note) {
  test::SmfBuilder smf(0, 96);
  smf.track().note_on(0, 0, note, 100).note_off(48, 0, note);
  const test::Bytes b = smf.build();
  return std::string(b.begin(), b.end());
}

class ArchiveProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "build the ondalyre program first";
  }
  // The program on the names, rendering to a discarded WAVE file.
  int play(const std::vector<std::string>& names, std::string* err,
           const std::string& input = "/dev/null") {
    // "-idv" yields the "MIDI file: " lines that played() collects. The options must come before
    // the names, because parsing stops at the first name.
    std::vector<std::string> args = {"-idv", "-Ow", "-o", (dir.path() / "out.wav").string()};
    args.insert(args.end(), names.begin(), names.end());
    return run(args, input, err);
  }
  test::TempDir dir;
  const std::string a = song_bytes(60);
  const std::string b = song_bytes(64);
};

TEST_F(ArchiveProgram, ZipArchivePlaysEverySong) {
  const std::string zip =
      dir.file("pack.zip", test::text_of_bytes(test::zip_archive(
                               {{"a.mid", test::Bytes(a.begin(), a.end()), test::ZIP_DEFLATE},
                                {"notes.txt", test::bytes_of_text("not a song"), test::ZIP_STORED},
                                {"b.mid", test::Bytes(b.begin(), b.end()), test::ZIP_IMPLODE}})));
  std::string err;
  EXPECT_EQ(play({zip}, &err), 0) << err;  // the text is no song: passed by
  // notes.txt is listed too, because its "MIDI file: " line appears although the member then
  // proves to be no song.
  EXPECT_EQ(played(err),
            (std::vector<std::string>{zip + "#a.mid", zip + "#notes.txt", zip + "#b.mid"}));
  EXPECT_NE(err.find(zip + "#notes.txt: not a song; skipped"), std::string::npos) << err;
  // These two checks show that the deflated and the imploded member both unpack into readable
  // songs.
  EXPECT_EQ(err.find("#a.mid: Not a MIDI"), std::string::npos) << err;
  EXPECT_EQ(err.find("#b.mid: Not a MIDI"), std::string::npos) << err;
}

TEST_F(ArchiveProgram, LzhMemberPatternPlaysTheMatchingSongs) {
  std::vector<test::LzhMember> members(3);
  members[0] = {"one.MID", test::Bytes(a.begin(), a.end()), "-lh5-"};
  members[1] = {"readme.txt", test::bytes_of_text("text"), "-lh0-"};
  members[2] = {"two.mid", test::Bytes(b.begin(), b.end()), "-lh6-"};
  const std::string lzh = dir.file("songs.lzh", test::text_of_bytes(test::lzh_archive(members)));
  std::string err;
  // No shell is involved, so the program itself receives the "*". The pattern ignores case, as
  // one.MID matches, and readme.txt is never started.
  EXPECT_EQ(play({lzh + "#*.mid"}, &err), 0) << err;
  EXPECT_EQ(played(err), (std::vector<std::string>{lzh + "#one.MID", lzh + "#two.mid"}));
}

TEST_F(ArchiveProgram, TarOnStandardInputPlaysItsSongs) {
  const std::string tar = dir.file(
      "songs.tar",
      test::text_of_bytes(test::tar_archive({{"x/a.mid", test::Bytes(a.begin(), a.end())},
                                             {"b.mid", test::Bytes(b.begin(), b.end())}})));
  std::string err;
  // Standard input has no file name to go by, so the tar can only be known by its contents. Its
  // members are named after the "-".
  EXPECT_EQ(play({"-"}, &err, tar), 0) << err;
  EXPECT_EQ(played(err), (std::vector<std::string>{"-#x/a.mid", "-#b.mid"}));
  // A song on standard input still plays as itself.
  err.clear();
  EXPECT_EQ(play({"-"}, &err, dir.file("plain.mid", a)), 0) << err;
  EXPECT_EQ(played(err), std::vector<std::string>{"-"});
}

TEST_F(ArchiveProgram, DirectoryPlaysItsFilesAndTheArchivesInIt) {
  // b.mid is written before a.mid but expected after it: the order is by name, and more.tar is
  // opened at its own place in that order.
  dir.file("songs/b.mid", b);
  dir.file("songs/a.mid", a);
  dir.file("songs/more.tar",
           test::text_of_bytes(test::tar_archive({{"c.mid", test::Bytes(a.begin(), a.end())}})));
  const std::string songs = (dir.path() / "songs").string() + "/";
  std::string err;
  EXPECT_EQ(play({songs}, &err), 0) << err;
  EXPECT_EQ(played(err),
            (std::vector<std::string>{songs + "a.mid", songs + "b.mid", songs + "more.tar#c.mid"}));
}

TEST_F(ArchiveProgram, BrokenArchivesGiveAMessageAndTheNextSongPlays) {
  const test::Bytes zip =
      test::zip_archive({{"a.mid", test::Bytes(a.begin(), a.end()), test::ZIP_DEFLATE}});
  // The local header takes 30 bytes and the name 5, so byte 60 lies beyond both. The central
  // directory at the archive's end is lost as well.
  test::Bytes cut(zip.begin(), zip.begin() + 60);  // inside the member's data
  const std::string broken = dir.file("broken.zip", test::text_of_bytes(cut));
  const std::string shrunk =
      dir.file("old.zip", test::text_of_bytes(test::zip_archive(
                              {{"s.mid", test::Bytes(a.begin(), a.end()), test::ZIP_SHRINK}})));
  const std::string good = dir.file("good.mid", b);
  std::string err;
  // The status is 1 because of the two bad archives, even though the last song plays.
  EXPECT_EQ(play({broken, shrunk, good}, &err), 1) << err;
  EXPECT_NE(err.find("s.mid: shrink compression is not supported"), std::string::npos) << err;
  // Must be an ASSERT: back() on an empty list is undefined, so the test has to stop here.
  ASSERT_FALSE(played(err).empty());
  EXPECT_EQ(played(err).back(), good);
}

}  // namespace
}  // namespace ondalyre
