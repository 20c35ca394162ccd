// play_song_file: opening, reading and playing a file, the commands read
// before playing, and the reload that a drum-channel toggle asks for.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine_fixture.h"
#include "output/control_codes.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

class PlaySongTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("engine_play_song_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Four notes on channel 1, one per beat of 0.5 s; the last ends at 1.75 s.
    SmfBuilder smf(0, 480);
    SmfTrack& t = smf.track();
    t.tempo(0, 500000);
    for (int i = 0; i < 4; ++i)
      t.note_on(i == 0 ? 0 : 240, 0, 60 + i, 100).note_off(240, 0, 60 + i);
    path = (dir / "four.mid").string();
    ASSERT_TRUE(smf.write(path));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string path;
};

TEST_F(PlaySongTest, PlaysTheFileToItsEnd) {
  EXPECT_EQ(play_song_file(path), CTL_TUNE_END);
  auto names = ctl.calls_named("show_file_name");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].text, path);
  auto total = ctl.calls_named("show_total_time");
  ASSERT_EQ(total.size(), 1u);
  EXPECT_NEAR(total[0].a, 1.75 * 22050, 1);
  EXPECT_GE(out.frames, total[0].a);
  EXPECT_EQ(engine().song.restart_position, 0);
}

TEST_F(PlaySongTest, MissingFileGivesMinusOne) {
  EXPECT_EQ(play_song_file((dir / "none.mid").string()), -1);
  EXPECT_EQ(out.frames, 0);
}

TEST_F(PlaySongTest, StopBeforePlayingReturnsAtOnce) {
  struct Case {
    int read;  // which read_command delivers the stop
    size_t names_shown;
  } cases[] = {{1, 0}, {2, 1}};
  for (const Case& c : cases) {
    FreshSynth fresh;
    use_doubles();
    ctl.at_read(c.read, CTL_NEXT);
    EXPECT_EQ(play_song_file(path), CTL_NEXT);
    EXPECT_EQ(ctl.calls_named("show_file_name").size(), c.names_shown);
    EXPECT_EQ(out.frames, 0);
  }
}

TEST_F(PlaySongTest, ReloadAndDrumChannelToggleReplayFromTheHeardPosition) {
  for (int code : {CTL_RELOAD, CTL_TOGGLE_DRUM_CHANNEL}) {
    FreshSynth fresh;
    use_doubles();
    out.fake_played = [] { return 3000; };
    ctl.at_position(4096, code, 0);
    EXPECT_EQ(play_song_file(path), CTL_TUNE_END) << "the reload never reaches the caller";
    EXPECT_EQ(ctl.calls_named("show_file_name").size(), 2u);
    const bool toggled = code == CTL_TOGGLE_DRUM_CHANNEL;
    EXPECT_EQ(channel_in(settings().drumchannels, 0), toggled);
    EXPECT_EQ(channel_in(settings().drumchannel_mask, 0), toggled);
    EXPECT_EQ(engine().song.restart_position, 0);
    const int64_t length = ctl.calls_named("show_total_time")[0].a;
    // The first pass up to the command, then the rest from 3000 on.
    EXPECT_LT(out.frames, 4096 + (length - 3000) + 2 * 22050);
    EXPECT_GE(out.frames, 4096 + (length - 3000 - 4096));
  }
}

// The hook runs once the song was read and before anything is rendered; a
// stop it returns ends the song there.
int hook_calls = 0;
int hook_frames_seen = -1;
int hook_result = 0;
int record_song_read() {
  ++hook_calls;
  hook_frames_seen =
      static_cast<int>(static_cast<RecordingPlayMode*>(selected_play_mode())->frames);
  return hook_result;
}

TEST_F(PlaySongTest, SongReadHookRunsBetweenReadingAndPlaying) {
  struct Case {
    bool missing;
    int result;
    int expected;
    int calls;
  } cases[] = {{false, 0, CTL_TUNE_END, 1}, {false, CTL_QUIT, CTL_QUIT, 1}, {true, 0, -1, 0}};
  for (const Case& c : cases) {
    FreshSynth fresh;
    use_doubles();
    hook_calls = 0;
    hook_frames_seen = -1;
    hook_result = c.result;
    set_song_read_hook(&record_song_read);
    EXPECT_EQ(play_song_file(c.missing ? (dir / "none.mid").string() : path), c.expected);
    set_song_read_hook(nullptr);
    EXPECT_EQ(hook_calls, c.calls);
    if (c.calls == 0) continue;
    EXPECT_EQ(hook_frames_seen, 0);
    EXPECT_EQ(ctl.calls_named("show_total_time").size(), 1u);
    EXPECT_EQ(out.frames > 0, c.result == 0);
  }
}

// A song left paused by next/previous does not start the next one paused.
TEST_F(PlaySongTest, NextSongStartsUnpaused) {
  ctl.at_position(4096, CTL_TOGGLE_PAUSE);
  ctl.at_read(5, CTL_NEXT);
  EXPECT_EQ(play_song_file(path), CTL_NEXT);
  ctl.at_read(200, CTL_QUIT);  // ends a song that would otherwise wait paused for ever
  const int64_t before = out.frames;
  EXPECT_EQ(play_song_file(path), CTL_TUNE_END);
  EXPECT_GT(out.frames - before, 1.75 * 22050);
}

// A song that clipped says how much, and the amplification it names plays the
// song without clipping.
TEST_F(PlaySongTest, ClippingIsCountedWithTheAmplificationThatFits) {
  // A second of an eight-note chord.
  SmfBuilder smf(0, 480);
  SmfTrack& t = smf.track();
  t.tempo(0, 500000);
  for (int k = 0; k < 8; ++k) t.note_on(0, 0, 48 + 5 * k, 127);
  for (int k = 0; k < 8; ++k) t.note_off(k == 0 ? 960 : 0, 0, 48 + 5 * k);
  const std::string chord = (dir / "chord.mid").string();
  ASSERT_TRUE(smf.write(chord));
  auto clipping_report = [&](int amplification) {
    ctl.clear_calls();
    reset_instrument_tables();
    EXPECT_TRUE(install_sine(0));
    settings().amplification = amplification;
    EXPECT_EQ(play_song_file(chord), CTL_TUNE_END);
    auto reports = ctl.messages_containing("samples clipped");
    EXPECT_LE(reports.size(), 1u);
    return reports.empty() ? std::string() : reports[0];
  };
  EXPECT_EQ(clipping_report(10), "");
  const std::string loud = clipping_report(800);
  long long clipped = 0;
  int fitting = 0;
  // The song is named: a run of several says which one clipped.
  ASSERT_EQ(loud.rfind(chord + ": ", 0), 0u) << loud;
  ASSERT_EQ(std::sscanf(loud.c_str() + chord.size() + 2,
                        "%lld samples clipped; about -A %d would avoid it", &clipped, &fitting),
            2)
      << loud;
  EXPECT_GT(clipped, 1000);
  EXPECT_GT(fitting, 10);
  EXPECT_LT(fitting, 800);
  EXPECT_EQ(clipping_report(fitting), "");
}

TEST_F(PlaySongTest, StandardInputIsShownAsStdinAndNoCommandIsReadBeforePlaying) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
  ctl.at_read(1, CTL_STOP);  // would stop before playing if it were read
  const int r = play_song_file("-");
  dup2(saved, 0);
  close(saved);
  std::clearerr(stdin);
  EXPECT_EQ(r, CTL_STOP) << "the stop is read by the play loop";
  auto names = ctl.calls_named("show_file_name");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].text, "(stdin)");
  EXPECT_GT(out.frames, 0);
}

}  // namespace
}  // namespace ondalyre::test
