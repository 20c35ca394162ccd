// The start-up sequence: where option parsing stops and what becomes a song
// name, the defaults it establishes, what reaches the output mode, the
// configuration warning, and the whole run through the interface.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_fixture.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "support/argv_words.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

// An interface that records the run.
class RunCtl : public test::ScriptCtl {
 public:
  // Keeps the two flags run_program hands over. Returning open_result lets a test play an
  // interface that fails to open, as -1 does further down.
  int open(bool using_stdin, bool using_stdout) override {
    opened = 1;
    stdin_used = using_stdin;
    stdout_used = using_stdout;
    return open_result;
  }
  // Only records the names and plays nothing, so the cases can name songs that do not exist on
  // disk.
  int play_list(const std::vector<std::string>& names) override {
    played = names;
    return play_result;
  }
  // `opened` falls back to 0 here but `closed` stays true, so after a run a test can tell an
  // interface that was closed from one that was never opened.
  void close() override {
    opened = 0;
    closed = true;
  }

  // Nothing in this class resets these between runs: open and play_list overwrite their fields,
  // and `closed` stays set.
  std::vector<std::string> played;
  bool stdin_used = false, stdout_used = false, closed = false;
  int open_result = 0, play_result = 0;
};

using StartupTest = SettingsTest<RunCtl>;
using test::Words;

TEST_F(StartupTest, OptionLoopStopsAtTheFirstFailure) {
  struct {
    std::vector<std::string> words;
    // The index in argv where the songs begin, which parse_options returns. After a failure it is
    // the word behind the failing option: "-A 900 song.mid" gives 3. With no songs it equals argc,
    // 1 in the first case.
    int first_song;
    int voices;
    int do_reverb;
  } cases[] = {
      {{"ondalyre"}, 1, 32, 0},
      {{"ondalyre", "-A", "900", "song.mid"}, 3, 32, 0},
      {{"ondalyre", "-p", "64", "-A", "900", "-r", "song.mid"}, 5, 64, 0},
      {{"ondalyre", "-p64", "-r", "a.mid", "-p", "8"}, 3, 64, 1},  // options end at the first name
      {{"ondalyre", "-r", "--", "-p", "8"}, 3, 32, 1},
      {{"ondalyre", "-r", "-", "-p", "8"}, 2, 32, 1},  // standard input is the first song
      {{"ondalyre", "-z", "-r", "x"}, 2, 32, 0},       // an unknown letter fails without a message
  };
  for (const auto& c : cases) {
    // Each case needs settings of its own: the fourth leaves 64 voices and reverb on, while the
    // fifth expects 32 voices again.
    test::FreshSynth fresh;
    use_ctl();
    Words w(c.words);
    // The first case holds the program name alone, so words[1] would be past its end.
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "(none)");
    EXPECT_EQ(parse_options(w.argc(), w.argv.data()), c.first_song);
    EXPECT_EQ(settings().voices, c.voices);
    EXPECT_EQ(settings().do_reverb_flag, c.do_reverb);
    // Holds for the cases with "-A 900" too: a refused value leaves the setting as it was and is
    // not cut down to a limit.
    EXPECT_EQ(settings().amplification, 70);
  }
}

TEST_F(StartupTest, DefaultsAndOutputSettings) {
  // Wrong values go in first, so that the checks below prove init_defaults writes these settings
  // rather than finding them right already.
  settings().drumchannels = 0;
  settings().default_program.fill(5);
  init_defaults("/usr/local/bin/ondalyre-test");
  EXPECT_EQ(settings().program_name, "ondalyre-test");
  EXPECT_EQ(settings().drumchannels, channel_bit(9) | channel_bit(25));  // 10 and 26
  EXPECT_EQ(settings().quietchannels, 0u);
  EXPECT_EQ(settings().default_program[31], 0);

  PlayMode* mode = selected_play_mode();
  // A rate of 0 means none was chosen; finish_output_settings then fills in 22050.
  mode->rate = 0;
  settings().drumchannel_mask = channel_bit(3);
  finish_output_settings();
  EXPECT_EQ(mode->rate, 22050);
  // The default_ pair is a copy of the drum channels and their mask as they stand when
  // finish_output_settings runs, so whatever changes them has to come before that call.
  EXPECT_EQ(settings().default_drumchannel_mask, channel_bit(3));
  EXPECT_EQ(settings().default_drumchannels, settings().drumchannels);
}

TEST_F(StartupTest, OutputOptionsReachTheMode) {
  // The song is word 8, after seven words of options. "-s 44.1" is read as kilohertz and reaches
  // the mode as 44100.
  Words w({"ondalyre", "-Ow", "-o", "out.wav", "-s", "44.1", "-B", "7", "x.mid"});
  EXPECT_EQ(parse_options(w.argc(), w.argv.data()), 8);
  apply_output_options();
  PlayMode* mode = selected_play_mode();
  EXPECT_EQ(mode->id_character, 'w');
  EXPECT_EQ(mode->output_name, "out.wav");
  EXPECT_EQ(mode->rate, 44100);
  EXPECT_EQ(mode->parameters[0], 7);
}

TEST_F(StartupTest, UnreadableConfigurationGivesTheWarning) {
  // Drops what was recorded before, so that the count of one warning covers read_configuration
  // alone.
  ctl.clear_calls();
  read_configuration("/nonexistent/ondalyre.cfg");
  auto warnings = ctl.messages_containing("Warning: Cannot read");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning: Cannot read /nonexistent/ondalyre.cfg correctly");
  // messages_containing gives only texts, so the recorded call is looked up again to check the
  // message's type and level, kept in its a and b.
  for (const auto& call : ctl.calls_named("message"))
    if (call.text == warnings[0]) {
      EXPECT_EQ(call.a, MSG_INFO);
      EXPECT_EQ(call.b, LEVEL_NOISY);
    }
}

TEST_F(StartupTest, ConfigurationIsReadAfterTheOptions) {
  // The process id keeps test processes that run at the same time from writing to the same file.
  std::string cfg = ::testing::TempDir() + "/startup_" + std::to_string(::getpid()) + ".cfg";
  {
    // The stream lives in a block of its own: its destructor flushes and closes the file before
    // read_configuration opens it.
    std::ofstream out(cfg);
    out << "opt -p17\n";
  }
  Words w({"ondalyre", "-p", "64", "-x", "opt -A120", "song.mid"});
  EXPECT_EQ(parse_options(w.argc(), w.argv.data()), 5);
  // Still 64 from -p: the 17 in the file can only take effect once read_configuration runs, which
  // is why it overrides the option.
  EXPECT_EQ(settings().voices, 64);
  read_configuration(cfg);
  std::remove(cfg.c_str());
  EXPECT_EQ(settings().voices, 17);          // the file's opt line wins
  EXPECT_EQ(settings().amplification, 120);  // -x text is configuration too
  EXPECT_TRUE(ctl.messages_containing("Warning").empty());
}

TEST_F(StartupTest, InterfacesAreToldWhenTheAudioTakesStandardOutput) {
  // Two things must come together: a mode that writes its data out, and the name "-". The -Od case
  // has the name but plays on the device; the x.raw case has the mode but a real file.
  const struct {
    std::vector<std::string> words;
    bool stdout_used;
  } cases[] = {
      {{"ondalyre", "-Or", "-o", "-", "song.mid"}, true},
      {{"ondalyre", "-Od", "-o", "-", "song.mid"}, false},
      {{"ondalyre", "-Or", "-o", "x.raw", "song.mid"}, false},
  };
  for (const auto& c : cases) {
    test::FreshSynth fresh;
    use_ctl();
    SCOPED_TRACE(c.words[1] + " " + c.words[3]);
    Words w(c.words);
    EXPECT_EQ(run_program(w.argc(), w.argv.data(), {&ctl}), 0);
    EXPECT_EQ(ctl.stdout_used, c.stdout_used);
  }
}

TEST_F(StartupTest, ConfigurationTextsAreReadWithoutAConfigurationFile) {
  Words w({"ondalyre", "-x", "opt -A120", "song.mid"});
  EXPECT_EQ(parse_options(w.argc(), w.argv.data()), 3);
  // An empty name means that no configuration file was found; the -x texts from the command line
  // are applied all the same.
  read_configuration("");
  EXPECT_EQ(settings().amplification, 120);
}

TEST_F(StartupTest, WithoutAConfigurationFileTheMessageNamesWhatGivesTheInstruments) {
  const std::string cfg =
      ::testing::TempDir() + "/startup_named_" + std::to_string(::getpid()) + ".cfg";
  {
    std::ofstream out(cfg);
    out << "opt -p17\n";
  }
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> soundfonts;
    // Each text stops at "the bank " because the path that follows depends on where the bank lies;
    // the test looks for ondalyre.sf2 in it separately.
    std::string said;  // after "No ondalyre.cfg found; using "
  } cases[] = {
      {{"ondalyre", "song.mid"}, {}, "the bank "},
      {{"ondalyre", "-c", cfg, "song.mid"}, {}, "-c " + cfg + ", and the bank "},
      {{"ondalyre", "-x", "opt -A120", "song.mid"}, {}, "-x \"opt -A120\", and the bank "},
      {{"ondalyre", "song.mid"}, {"my.sf2"}, "my.sf2, and the bank "},
  };
  for (const auto& c : cases) {
    test::FreshSynth fresh;
    use_ctl();
    SCOPED_TRACE(c.said);
    Words w(c.words);
    init_defaults(w.argv[0]);
    parse_options(w.argc(), w.argv.data());
    // Comes after parse_options, so that only messages from read_configuration are counted.
    ctl.clear_calls();
    ASSERT_EQ(read_configuration("", c.soundfonts), 0);
    const auto said = ctl.messages_containing("No ondalyre.cfg found; using ");
    ASSERT_EQ(said.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(said[0].rfind("No ondalyre.cfg found; using " + c.said, 0), 0u) << said[0];
    EXPECT_NE(said[0].find("ondalyre.sf2"), std::string::npos) << said[0];
  }
  // Removed only after the loop, since the second case names this file with -c.
  std::remove(cfg.c_str());
}

TEST_F(StartupTest, RunHandsTheSongNamesToTheInterface) {
  // Parsing stops at the refused "-A 900", so the songs begin at word 5: "-r" is then a song name
  // and not the reverb option. The "-" among the names is what sets stdin_used, and the -p before
  // the failure stays in force.
  Words w({"/x/ondalyre", "-p", "64", "-A", "900", "-r", "-", "song.mid"});
  ctl.play_result = 1;
  EXPECT_EQ(run_program(w.argc(), w.argv.data(), {&ctl}), 1);
  EXPECT_EQ(ctl.played, (std::vector<std::string>{"-r", "-", "song.mid"}));
  EXPECT_TRUE(ctl.stdin_used);
  EXPECT_FALSE(ctl.stdout_used);
  EXPECT_TRUE(ctl.closed);
  EXPECT_EQ(settings().voices, 64);
  EXPECT_EQ(selected_wrd_tracer()->id, '-');
}

// A tracer that records its opening and closing.
class RecordingTracer : public WrdTracer {
 public:
  // The id 't' is also that of the program's TTY tracer. The two do not clash because the run
  // below gets a list with this tracer alone.
  RecordingTracer() : WrdTracer("Recording tracer", 't') {}
  // Receives what follows the id letter: "-Wtfast" selects 't' and passes "fast".
  int open(const std::string& options) override {
    opened_with = options;
    return 0;
  }
  void apply(int, int) override {}
  void update() override {}
  void end() override {}
  void close() override { closed = true; }
  std::string opened_with;
  bool closed = false;
};

TEST_F(StartupTest, RunFillsTheTracerRegistryAndOpensTheSelection) {
  RecordingTracer tracer;
  Words w({"ondalyre", "-Wtfast", "song.mid"});
  EXPECT_EQ(run_program(w.argc(), w.argv.data(), {&ctl}, {&tracer}), 0);
  // "-" is always there, first.
  ASSERT_EQ(wrd_tracer_list().size(), 2u);
  EXPECT_EQ(wrd_tracer_list()[0], null_wrd_tracer());
  EXPECT_EQ(wrd_tracer_list()[1], &tracer);
  EXPECT_EQ(selected_wrd_tracer(), &tracer);
  EXPECT_EQ(tracer.opened_with, "fast");
  EXPECT_TRUE(tracer.closed);
  // The selection and the registry both hold the address of `tracer`, a local object, so they are
  // put back before the test ends and destroys it.
  selected_wrd_tracer() = null_wrd_tracer();
  wrd_tracer_list() = program_wrd_tracers();
  // The program's own tracers again: its 't' is the TTY tracer, not the test's.
  ASSERT_NE(find_wrd_tracer('t'), nullptr);
  EXPECT_NE(find_wrd_tracer('t'), &tracer);
  EXPECT_EQ(find_wrd_tracer('t')->name, "TTY WRD tracer");
}

TEST_F(StartupTest, InterfaceThatCannotOpenEndsTheRun) {
  Words w({"ondalyre", "a.mid"});
  // With a failed open the run must return a failing status without ever calling play_list.
  ctl.open_result = -1;
  EXPECT_NE(run_program(w.argc(), w.argv.data(), {&ctl}), 0);
  EXPECT_TRUE(ctl.played.empty());
}

// Every song starts from the drum channels the options and the configuration
// leave, not from the built-in ones.
TEST_F(StartupTest, DrumChannelDefaultsFollowTheOptionsAndTheConfiguration) {
  const ChannelSet builtin = channel_bit(9) | channel_bit(25);
  const struct {
    std::vector<std::string> words;
    ChannelSet drums;
    // The channels that -D named, whether it switched them on or off: "-D -10" takes channel 10
    // out of the drums yet sets bit 9 here. "-D 0" clears all drums and names no channel, so the
    // mask stays 0.
    ChannelSet mask;
  } cases[] = {
      {{"ondalyre", "a.mid"}, builtin, 0},
      {{"ondalyre", "-D", "1", "a.mid"}, builtin | channel_bit(0), channel_bit(0)},
      {{"ondalyre", "-D", "0", "a.mid"}, 0, 0},
      {{"ondalyre", "-D", "-10", "a.mid"}, channel_bit(25), channel_bit(9)},
      {{"ondalyre", "-x", "opt -D0", "a.mid"}, 0, 0},
  };
  for (const auto& c : cases) {
    test::FreshSynth fresh;
    use_ctl();
    SCOPED_TRACE(c.words[1]);
    Words w(c.words);
    EXPECT_EQ(run_program(w.argc(), w.argv.data(), {&ctl}), 0);
    EXPECT_EQ(settings().default_drumchannels, c.drums);
    EXPECT_EQ(settings().default_drumchannel_mask, c.mask);
  }
}

// A failed option fails the run, also when the songs after it played.
TEST_F(StartupTest, FailedOptionGivesAFailingStatus) {
  const struct {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{"ondalyre", "-p", "64", "a.mid"}, 0},
      {{"ondalyre", "-A", "abc", "a.mid"}, 1},
      {{"ondalyre", "-A", "900", "a.mid"}, 1},
      {{"ondalyre", "-c", "/nonexistent/extra.cfg", "a.mid"}, 1},
      {{"ondalyre", "-z", "a.mid"}, 1},
  };
  for (const auto& c : cases) {
    test::FreshSynth fresh;
    use_ctl();
    SCOPED_TRACE(c.words[1] + " " + c.words[2]);
    Words w(c.words);
    EXPECT_EQ(run_program(w.argc(), w.argv.data(), {&ctl}), c.status);
    // A failed option does not keep the songs from being played; it shows only in the status.
    EXPECT_FALSE(ctl.played.empty());
  }
}

TEST_F(StartupTest, OutputModeFollowsTheFileNameWhenNoModeIsGiven) {
  // The suffix counts in either case, and 'd', the device, is what remains when the name decides
  // nothing: an unknown suffix, "-", or ".wav" with no name before the dot. An explicit -Or wins
  // over the suffix.
  const struct {
    std::vector<std::string> words;
    int mode;
  } cases[] = {
      {{"ondalyre", "-o", "x.wav"}, 'w'},        {{"ondalyre", "-o", "x.AIFF"}, 'a'},
      {{"ondalyre", "-o", "x.aif"}, 'a'},        {{"ondalyre", "-o", "x.au"}, 'u'},
      {{"ondalyre", "-o", "x.raw"}, 'r'},        {{"ondalyre", "-o", "-"}, 'd'},
      {{"ondalyre", "-o", "x.mp3"}, 'd'},        {{"ondalyre", "-o", ".wav"}, 'd'},
      {{"ondalyre", "-Or", "-o", "x.wav"}, 'r'},
  };
  for (const auto& c : cases) {
    test::FreshSynth fresh;
    use_ctl();
    SCOPED_TRACE(c.words.back());
    Words w(c.words);
    parse_options(w.argc(), w.argv.data());
    // Has to follow parse_options, which supplies both the output name and any explicit mode.
    choose_mode_from_output_name();
    EXPECT_EQ(selected_play_mode()->id_character, c.mode);
  }
}

TEST_F(StartupTest, ProgramTraitsOfTheTerminalPlayer) {
  ProgramTraits traits;
  // A default, not a limit: it holds when no -p is given, and the second run's "-p 48" replaces
  // it.
  traits.voices = 256;
  traits.soundfonts_before_songs = true;
  // bank.SF2 leads the names and is taken as a SoundFont whatever the case of its suffix, and its
  // absence does not fail the run. late.sf2 comes after a song, so it is handed on as one.
  Words w({"ondalyre", "-r", "/nonexistent/bank.SF2", "song.mid", "late.sf2"});
  EXPECT_EQ(run_program(w.argc(), w.argv.data(), {&ctl}, program_wrd_tracers(), traits), 0);
  // Only the leading .sf2 names are SoundFonts; the rest are songs.
  EXPECT_EQ(ctl.played, (std::vector<std::string>{"song.mid", "late.sf2"}));
  EXPECT_EQ(settings().voices, 256);

  // A second run, on a synthesizer of its own.
  test::FreshSynth fresh;
  use_ctl();
  Words p({"ondalyre", "-p", "48", "song.mid"});
  EXPECT_EQ(run_program(p.argc(), p.argv.data(), {&ctl}, program_wrd_tracers(), traits), 0);
  EXPECT_EQ(settings().voices, 48);
}

}  // namespace
}  // namespace ondalyre
