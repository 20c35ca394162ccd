// The `ondalyre` program on RCP-family songs: a song file and a song on
// standard input render to WAVE files that hold the notes where the song has
// them, with the embedded bank.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/rcp_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

// A second of A4, a second of rest, a second of A4: 120 beats per minute,
// 48 ticks a beat.
RcpBuilder two_notes(RcpKind kind) {
  RcpBuilder rcp(kind);
  rcp.title = "Two notes";
  RcpTrackBuilder& t = rcp.track();
  t.program(0).control(10, 64);
  t.note(69, 96, 94, 100).note(69, 96, 0, 0).note(69, 96, 94, 100);
  return rcp;
}

class RcpRenderTest : public E2eTest {
 protected:
  // Runs the program with `arguments` (already quoted) and standard input
  // from `input`; the exit status.
  int run(const std::string& arguments, const fs::path& input) const {
    const std::string cmd = kProgram + " " + arguments + " <'" + input.string() + "' >'" +
                            (dir_ / "out.txt").string() + "' 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // The two notes are heard where they are, with silence between them.
  void expect_two_notes(const fs::path& wav) const {
    const auto audio = read_audio(wav);
    ASSERT_TRUE(audio.has_value());
    const size_t rate = static_cast<size_t>(audio->rate);
    EXPECT_GE(audio->seconds(), 2.9);
    EXPECT_LE(audio->seconds(), 6.2);
    const std::vector<float> left = audio->channel(0);
    const int64_t onset = first_above(left, 0.02f);
    ASSERT_GE(onset, 0);
    EXPECT_LT(onset, static_cast<int64_t>(rate / 20));
    const double first = rms(left, rate / 10, rate * 9 / 10);
    const double second = rms(left, rate * 21 / 10, rate * 29 / 10);
    EXPECT_GT(first, 0.01);
    EXPECT_NEAR(second, first, first * 0.2);
    EXPECT_LT(rms(left, rate * 17 / 10, rate * 19 / 10), first * 0.3);
  }
};

TEST_F(RcpRenderTest, SongFileRenders) {
  const RcpBuilder rcp = two_notes(RcpKind::Rcp);
  const fs::path song = dir_ / "two_notes.rcp";
  ASSERT_TRUE(rcp.write(song.string()));
  const fs::path wav = dir_ / "x.wav";
  ASSERT_EQ(run("-Ow -s 22050 -o '" + wav.string() + "' '" + song.string() + "'", "/dev/null"), 0);
  expect_two_notes(wav);
}

TEST_F(RcpRenderTest, SongOnStandardInputRenders) {
  const RcpBuilder rcp = two_notes(RcpKind::G36);
  const fs::path song = dir_ / "two_notes.g36";
  ASSERT_TRUE(rcp.write(song.string()));
  const fs::path wav = dir_ / "y.wav";
  ASSERT_EQ(run("-Ow -s 22050 -o '" + wav.string() + "' -", song), 0);
  expect_two_notes(wav);
}

}  // namespace
}  // namespace ondalyre::test
