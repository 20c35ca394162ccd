// The ondalyre program with WRD scripts beside its songs: rendered with the
// dumb tracer, a song prints the script's commands in the song's time order
// among its lyrics and ends where the script ends it; a bad script still
// lets the song play; -h lists the tracers.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out, errors;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class WrdRenderTest : public E2eTest {
 protected:
  ProgramRun run(const std::string& arguments) {
    const std::string cmd = kProgram + " " + arguments + " </dev/null >" +
                            (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ / "out.txt");
    r.errors = slurp(dir_ / "err.txt");
    return r;
  }

  // 480 ticks a beat; the tempo halves at tick 960 (from 22.96875 to
  // 11.484375 samples a tick at 22050 Hz). Lyrics at ticks 0, 1920, 3840; a
  // note struck every 960 ticks, the last one ending at tick 30000.
  fs::path write_song(const std::string& name) {
    SmfBuilder smf(0, 480);
    SmfTrack& t = smf.track();
    t.tempo(0, 500000).program(0, 0, 0).text(0, 5, "one");
    uint32_t at = 0;  // the tick of the last event written
    auto to = [&](uint32_t tick) {
      const uint32_t delta = tick - at;
      at = tick;
      return delta;
    };
    for (uint32_t tick = 0; tick < 30000; tick += 960) {
      t.note_on(to(tick), 0, 60, 100);
      if (tick == 960) t.tempo(0, 250000);
      if (tick == 1920) t.text(0, 5, "two");
      if (tick == 3840) t.text(0, 5, "three");
      t.note_off(to(std::min<uint32_t>(tick + 480, 30000)), 0, 60);
    }
    const fs::path song = dir_ / name;
    EXPECT_TRUE(smf.write(song.string()));
    return song;
  }

  void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
};

// The lines of `text` that are among `wanted`, in their order.
std::vector<std::string> lines_among(const std::string& text,
                                     const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    for (const std::string& w : wanted)
      if (line == w) out.push_back(line);
  return out;
}

TEST_F(WrdRenderTest, DumbTracerPrintsTheCommandsInTheSongsTime) {
  const fs::path song = write_song("song.mid");
  // Ticks 240, 2160, 3840 (after the lyric of that tick), song end at 4080.
  write(dir_ / "song.wrd",
        "@STARTUP(427);\n@WAIT(1,24)@GON(1);\n@WAIT(2,24)@GON(2);\n@WAIT(3,0)@GON(3);\n"
        "@WAIT(3,24)@STOP();\n");
  const fs::path wav = dir_ / "song.wav";
  const ProgramRun r = run("-idvt -Wd -Ow -s 22050 -o " + wav.string() + " " + song.string());
  ASSERT_EQ(r.status, 0) << r.errors;
  // At one tick the song's own events come first.
  const std::vector<std::string> expected = {"one",     "@STARTUP(427)", "@GON(1)", "two",
                                             "@GON(2)", "three",         "@GON(3)"};
  EXPECT_EQ(lines_among(r.errors, expected), expected) << r.errors;

  // The script's song end at tick 4080 (sample 57881) cuts the song, whose
  // notes go on to tick 30000 (sample 355725): what remains is the end and
  // its tail.
  auto audio = parse_audio_file(*read_file_bytes(wav.string()));
  ASSERT_TRUE(audio.has_value());
  EXPECT_GT(audio->frames(), 57881);
  EXPECT_LT(audio->frames(), 57881 + 6 * 22050);
}

TEST_F(WrdRenderTest, WithoutATracerTheScriptIsNotRead) {
  const fs::path song = write_song("song.mid");
  write(dir_ / "song.wrd", "@STARTUP(427);\n@GON(1);\n@STOP();\n");
  const fs::path wav = dir_ / "song.wav";
  const ProgramRun r = run("-idv -Ow -s 22050 -o " + wav.string() + " " + song.string());
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors.find("@GON"), std::string::npos);
  auto audio = parse_audio_file(*read_file_bytes(wav.string()));
  ASSERT_TRUE(audio.has_value());
  EXPECT_GT(audio->frames(), 340000);  // the whole song
}

TEST_F(WrdRenderTest, ABadScriptStillLetsTheSongPlay) {
  const fs::path song = write_song("bad.mid");
  std::string script = "@STARTUP(427);\n@WAIT(99999999999,0)\n";
  for (int i = 0; i < 2000; ++i) script += static_cast<char>((i * 7919) % 256);
  write(dir_ / "bad.wrd", script);
  const fs::path wav = dir_ / "bad.wav";
  const ProgramRun r = run("-idv -Wt -Ow -s 22050 -o " + wav.string() + " " + song.string());
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("WRD: Too far beyond the song end at line 2"), std::string::npos)
      << r.errors;
  auto audio = parse_audio_file(*read_file_bytes(wav.string()));
  ASSERT_TRUE(audio.has_value());
  EXPECT_GT(audio->frames(), 340000);  // the whole song
  // The TTY tracer cleared the terminal at the start and reset it at the end.
  EXPECT_EQ(r.out, "\033[0m\033[H\033[J\033[0m\n");
}

TEST_F(WrdRenderTest, TracerTextKeepsOutOfAudioOnStandardOutput) {
  const fs::path song = write_song("song.mid");
  write(dir_ / "song.wrd", "@STARTUP(427);\nHello\n@STOP()\n");
  const ProgramRun r = run("-Wt -Or -s 22050 -o - " + song.string());
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.out.find("Hello"), std::string::npos);
  EXPECT_EQ(r.out.size() % 4, 0u);  // whole 16-bit stereo frames
  EXPECT_NE(r.errors.find("\033[0m\033[H\033[JHello\n"), std::string::npos) << r.errors;
}

TEST_F(WrdRenderTest, HelpListsTheTracers) {
  const ProgramRun r = run("-h");
  EXPECT_NE(r.out.find("Available WRD interfaces (-W option):\n"
                       "  -Ww     Console WRD tracer\n"
                       "  -Wt     TTY WRD tracer\n"
                       "  -Wd     dumb WRD tracer\n"
                       "  -W-     No WRD trace\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace ondalyre::test
