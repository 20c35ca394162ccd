// What the command line asks and what a run refuses: a failing option ends
// the run before anything plays, banks may come before the options, long
// forms stand for the letters, an output name no mode writes is refused,
// and the output never overwrites a file the run reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/audio_file_reader.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

const std::string kBank = std::string(ONDALYRE_BINARY_DIR) + "/ondalyre.sf2";

class CommandLineTest : public E2eTest {
 protected:
  std::string write_song() {
    SmfBuilder smf(0, 96);
    smf.track().note_on(0, 0, 60, 100).note_off(96, 0, 60).end_of_track(0);
    const std::string song = (dir_ / "song.mid").string();
    EXPECT_TRUE(smf.write(song));
    return song;
  }
  std::string file(const char* name) const { return (dir_ / name).string(); }
};

TEST_F(CommandLineTest, AFailingOptionEndsTheRunBeforeAnythingPlays) {
  const std::string song = write_song();
  struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"-Z", "-o", file("a.wav"), song}, "Unknown option `-Z'"},
      {{"-s", "96000", "-o", file("a.wav"), song}, "between 4000 and 65000"},
      {{"-c", file("missing.cfg"), "-o", file("a.wav"), song}, "missing.cfg"},
      {{"--frobnicate", "-o", file("a.wav"), song}, "Unknown option `--frobnicate'"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("--help"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(file("a.wav"))) << c.said;
  }
}

TEST_F(CommandLineTest, OptionsAroundBanksAndLongForms) {
  const std::string song = write_song();
  struct {
    std::vector<std::string> args;
    const char* out;
    int rate;
  } cases[] = {
      // A bank first, as people type it, with options after it.
      {{kBank, "-o", file("bank_first.wav"), "-s", "32000", song}, "bank_first.wav", 32000},
      {{"-s", "16000", kBank, "-o", file("between.wav"), song}, "between.wav", 16000},
      {{"--output", file("long.wav"), "--rate=24000", "--voices", "64", "--amplification=50", song},
       "long.wav",
       24000},
      {{"--output-mode", "w", "--output=" + file("mode.out"), "--config", file("none.cfg"), song},
       nullptr,
       0},
  };
  {
    std::ofstream cfg(file("none.cfg"));
    cfg << "soundfont " << kBank << "\n";
  }
  for (const auto& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.errors;
    if (c.out == nullptr) continue;
    const auto audio = read_audio(file(c.out));
    ASSERT_TRUE(audio.has_value()) << c.out << ": " << r.errors;
    EXPECT_EQ(audio->rate, c.rate) << c.out;
  }
  EXPECT_TRUE(read_audio(file("mode.out")).has_value());

  // After "--" nothing is an option: "-o" is a song name.
  const RunResult r = run({"-Ow", "-o", file("dashes.wav"), "--", song, "-o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("-o"), std::string::npos) << r.errors;
}

TEST_F(CommandLineTest, OutputNamesNoModeWritesAreRefused) {
  const std::string song = write_song();
  const RunResult r = run({"-o", file("out.xyz"), song});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find(".wav"), std::string::npos) << r.errors;
  EXPECT_FALSE(fs::exists(file("out.xyz")));
  // With a mode chosen, any name will do.
  EXPECT_EQ(run({"-Ow", "-o", file("out.xyz"), song}).status, 0);
}

TEST_F(CommandLineTest, TheOutputNeverOverwritesWhatTheRunReads) {
  const std::string song = write_song();
  const std::string bank = file("bank.sf2");
  fs::copy_file(kBank, bank);
  const std::string cfg = file("my.cfg");
  {
    std::ofstream out(cfg);
    out << "soundfont " << bank << "\n";
  }
  const auto cfg_size = fs::file_size(cfg);
  const auto bank_size = fs::file_size(bank);
  struct {
    std::vector<std::string> args;
    std::string kept;
  } cases[] = {
      {{"-c", cfg, "-Ow", "-o", cfg, song}, cfg},
      {{bank, "-Ow", "-o", bank, song}, bank},
      {{"-c", cfg, "-Ow", "-o", bank, song}, bank},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find("not overwriting it"), std::string::npos) << r.errors;
  }
  EXPECT_EQ(fs::file_size(cfg), cfg_size);
  EXPECT_EQ(fs::file_size(bank), bank_size);
}

TEST_F(CommandLineTest, SongTextsShowInTheTerminalsCode) {
  // A title in Latin-1, as many European files have them.
  SmfBuilder smf(0, 96);
  smf.track().text(0, 3, "Sp\xE4r 1").note_on(0, 0, 60, 100).note_off(96, 0, 60).end_of_track(0);
  const std::string song = file("latin.mid");
  ASSERT_TRUE(smf.write(song));
  const RunResult r = run({"-idv", "-Ow", "-o", file("l.wav"), song}, "export LC_ALL=C.UTF-8");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("Sequence: Sp\xC3\xA4r 1"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace ondalyre::test
