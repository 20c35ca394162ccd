// Interface commands applied by poll_commands between blocks.

#include <string>

#include "engine_fixture.h"
#include "output/control_codes.h"

namespace ondalyre::test {
namespace {

// Drives poll_commands and its before-play variant with scripted interface commands and checks the
// returned code, the song position, the settings and the output purges. The fixture loads a song
// of notes, then each test plants a render position and, where it matters, a count of samples the
// output claims to have played. Commands go into the interface's queue, and one poll reads them in
// order until the queue is empty or a stop code ends it. Position and played count are separate on
// purpose: many commands work from what has been heard, which lags behind what has been rendered.
constexpr int kRate = 22050;
constexpr int32_t kLength = 10 * kRate;

class CommandsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    load(notes_song(kRate, 10));
  }
  // Writes the render position alone, with no reposition call, so the queue offset that
  // device_play_position adds to the played count does not move.
  void at(int32_t position) { engine().song.song_position = position; }
  // The count is captured by value and stays in force for later polls until it is replaced or
  // fake_played is set to nullptr, which means the device cannot tell.
  void device_at(int32_t played) {
    out.fake_played = [played] { return played; };
  }
};

// Codes that end playing at once, purging the output.
TEST_F(CommandsTest, StopTypeCodesReturnAtOnceAndPurge) {
  for (int code : {CTL_QUIT, CTL_NEXT, CTL_PREVIOUS, CTL_STOP}) {
    out.purges = 0;
    ctl.push(code);
    ctl.push(CTL_CHANGE_VOLUME, 10);
    EXPECT_EQ(poll_commands(), code);
    EXPECT_EQ(out.purges, 1) << code;
    EXPECT_EQ(ctl.pending_commands(), 1u) << "commands after a stop stay queued";
    // Takes the leftover volume command off the queue; otherwise the next round would read it
    // before its own stop code.
    int32_t v;
    ctl.read_command(&v);
  }
}

// The limit is 2 * 22050 = 44100 samples: 44099 still gives the previous song, 44100 gives a
// restart. The result is CTL_RESTART itself, while a pushed CTL_RESTART comes back as CTL_JUMP.
TEST_F(CommandsTest, PreviousOrRestartDependsOnTwoSeconds) {
  struct Case {
    int32_t position;
    int expected;
  } cases[] = {{0, CTL_PREVIOUS},
               {41895, CTL_PREVIOUS},
               {44099, CTL_PREVIOUS},
               {44100, CTL_RESTART},
               {100000, CTL_RESTART}};
  for (const Case& c : cases) {
    at(c.position);
    ctl.push(CTL_PREVIOUS_OR_RESTART);
    EXPECT_EQ(poll_commands(), c.expected) << c.position;
  }
}

// The render runs seconds ahead of the device: within two heard seconds of
// the start, `p` still goes back to the previous song.
TEST_F(CommandsTest, PreviousOrRestartCountsTheHeardSeconds) {
  // In the second row 100000 samples are rendered, over four seconds, but only 44099 are heard, so
  // the played count must win for CTL_PREVIOUS to come back.
  struct Case {
    int32_t rendered;
    int32_t played;
    int expected;
  } cases[] = {{100000, 1000, CTL_PREVIOUS},
               {100000, 44099, CTL_PREVIOUS},
               {100000, 44100, CTL_RESTART},
               {50000, 50000, CTL_RESTART}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.played);
    at(c.rendered);
    device_at(c.played);
    ctl.push(CTL_PREVIOUS_OR_RESTART);
    EXPECT_EQ(poll_commands(), c.expected);
  }
}

// A seek is relative to the heard position if the device can tell it, else to the rendered one:
// 30000 + 22050 = 52050 against 50000 + 22050 = 72050. A target at or past kLength (220500)
// becomes CTL_NEXT, so 50000 + 170500 already leaves the song, and a target below zero is held at
// 0.
TEST_F(CommandsTest, SeekCommands) {
  struct Case {
    const char* name;
    int32_t render_position;
    int32_t played;  // -1: the device cannot tell
    int code;
    int32_t argument;
    int expected;
    int32_t position_after;  // -1: not checked
  } cases[] = {
      {"forward from the heard position", 50000, 30000, CTL_FORWARD, 22050, CTL_JUMP, 52050},
      {"forward from the render position", 50000, -1, CTL_FORWARD, 22050, CTL_JUMP, 72050},
      {"forward past the end", 50000, -1, CTL_FORWARD, kLength, CTL_NEXT, -1},
      {"forward exactly to the end", 50000, -1, CTL_FORWARD, kLength - 50000, CTL_NEXT, -1},
      {"backward", 100000, -1, CTL_BACKWARD, 30000, CTL_JUMP, 70000},
      {"backward past the start", 20000, -1, CTL_BACKWARD, 30000, CTL_JUMP, 0},
      {"jump", 100000, -1, CTL_JUMP, 12345, CTL_JUMP, 12345},
      {"jump to the end", 0, -1, CTL_JUMP, kLength, CTL_NEXT, -1},
      {"jump beyond the end", 0, -1, CTL_JUMP, kLength + 5, CTL_NEXT, -1},
  };
  for (const Case& c : cases) {
    // Puts the queue offset back to 0 after the last case's jump, so that a played count of 30000
    // really means position 30000.
    reposition(0);
    at(c.render_position);
    if (c.played >= 0)
      device_at(c.played);
    else
      out.fake_played = nullptr;
    out.purges = 0;
    ctl.push(c.code, c.argument);
    EXPECT_EQ(poll_commands(), c.expected) << c.name;
    EXPECT_GE(out.purges, 1) << c.name;
    if (c.position_after >= 0) {
      EXPECT_EQ(engine().song.song_position, c.position_after) << c.name;
    }
  }
}

TEST_F(CommandsTest, ChangeVolumeKeepsLimits) {
  // The amplification is held between 0 and 800: 30 - 50 gives 0 and 700 + 500 gives 800. The
  // interface must be shown the limited value, not the requested one.
  struct Case {
    int before;
    int change;
    int after;
  } cases[] = {{30, -50, 0}, {30, -30, 0}, {30, -29, 1}, {700, 500, 800}, {70, 10, 80}};
  for (const Case& c : cases) {
    settings().amplification = c.before;
    ctl.clear_calls();
    ctl.push(CTL_CHANGE_VOLUME, c.change);
    EXPECT_EQ(poll_commands(), 0);
    EXPECT_EQ(settings().amplification, c.after) << c.before << " " << c.change;
    EXPECT_DOUBLE_EQ(engine().song.master_gain, c.after / 100.0);
    auto shown = ctl.calls_named("show_master_volume");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].a, c.after);
  }
}

// While paused, poll_commands keeps reading instead of returning, so commands are tied to read
// numbers here. The saved restart position is the heard 50000, not the rendered 60000, and both
// the pause and the stop purge the output.
TEST_F(CommandsTest, PauseWaitsForCommandsAndStopStillReturns) {
  at(60000);
  device_at(50000);
  ctl.at_read(1, CTL_TOGGLE_PAUSE);
  ctl.at_read(3, CTL_STOP);  // read 2 finds nothing: one pause wait
  EXPECT_EQ(poll_commands(), CTL_STOP);
  EXPECT_TRUE(engine().song.paused);
  EXPECT_EQ(engine().song.restart_position, 50000);
  EXPECT_EQ(ctl.read_count, 3);
  EXPECT_GE(out.purges, 2);
}

TEST_F(CommandsTest, UnpauseReplaysFromTheSavedPosition) {
  at(60000);
  device_at(50000);
  ctl.push(CTL_TOGGLE_PAUSE);
  // A command without effect must not end the pause. All three are queued beforehand because the
  // poll does not return while the song stays paused.
  ctl.push(CTL_NO_ACTION);
  ctl.push(CTL_TOGGLE_PAUSE);
  EXPECT_EQ(poll_commands(), CTL_JUMP);
  EXPECT_FALSE(engine().song.paused);
  EXPECT_EQ(engine().song.song_position, 50000);
}

// A key change always adds to key_offset (2, then 2 - 3 = -1), but it jumps only when the device
// reports a position, since only then can the queued sound be replaced from the point being heard.
TEST_F(CommandsTest, KeyCommandsRepositionOnlyWhenThePositionIsKnown) {
  at(30000);
  ctl.push(CTL_KEY_UP, 2);
  EXPECT_EQ(poll_commands(), 0);
  EXPECT_EQ(engine().song.key_offset, 2);
  EXPECT_EQ(engine().song.song_position, 30000);

  device_at(20000);
  ctl.push(CTL_KEY_DOWN, -3);
  EXPECT_EQ(poll_commands(), CTL_JUMP);
  EXPECT_EQ(engine().song.key_offset, -1);
  EXPECT_EQ(engine().song.song_position, 20000);
  // The reposition set the queue offset to 20000 and the fake device still reports 20000 played,
  // hence 40000.
  EXPECT_EQ(device_play_position(), 40000) << "queue offset is the reposition target";
}

TEST_F(CommandsTest, SpeedCommandsScaleTimeAndPosition) {
  // The twelfth root of two; each speed step divides or multiplies time_ratio by it.
  const double semitone = 1.0594630943592953;
  at(40000);
  ctl.push(CTL_SPEED_UP, 2);
  EXPECT_EQ(poll_commands(), CTL_JUMP);
  EXPECT_NEAR(engine().song.time_ratio, 1.0 / (semitone * semitone), 1e-12);
  // Positions are counted in output samples, so they scale with the ratio and are rounded: 40000 /
  // 1.12246 gives 35636.
  EXPECT_EQ(engine().song.song_position, static_cast<int32_t>(40000 / (semitone * semitone) + 0.5));

  reposition(0);
  // Speed steps build on the current ratio, and reposition does not restore it, so the second half
  // sets it back by hand.
  engine().song.time_ratio = 1.0;
  at(40000);
  ctl.push(CTL_SPEED_DOWN, 1);
  EXPECT_EQ(poll_commands(), CTL_JUMP);
  EXPECT_NEAR(engine().song.time_ratio, semitone, 1e-12);
  EXPECT_EQ(engine().song.song_position, static_cast<int32_t>(40000 * semitone + 0.5));
}

TEST_F(CommandsTest, VoiceCountCommands) {
  settings().voices = 32;
  ctl.push(CTL_MORE_VOICES, 4);
  EXPECT_EQ(poll_commands(), 0) << "no reposition when the device cannot tell";
  EXPECT_EQ(settings().voices, 36);

  device_at(1000);
  ctl.push(CTL_FEWER_VOICES, 6);
  EXPECT_EQ(poll_commands(), CTL_JUMP);
  EXPECT_EQ(settings().voices, 30);

  // 30 - 100 would be negative; the count is held at 1 and the jump still takes place.
  ctl.push(CTL_FEWER_VOICES, 100);
  EXPECT_EQ(poll_commands(), CTL_JUMP);
  EXPECT_EQ(settings().voices, 1) << "one voice slot always stays";

  out.fake_played = nullptr;
  settings().voices = 8;
  ctl.push(CTL_FEWER_VOICES, 3);
  EXPECT_EQ(poll_commands(), 0);
  EXPECT_EQ(settings().voices, 5);
}

TEST_F(CommandsTest, DrumChannelToggleAndReload) {
  at(80000);
  device_at(70000);
  ASSERT_FALSE(channel_in(settings().drumchannels, 3));
  ctl.push(CTL_TOGGLE_DRUM_CHANNEL, 3);
  EXPECT_EQ(poll_commands(), CTL_RELOAD);
  // The toggle also sets the channel's mask bit, which marks the role as chosen by the user, so
  // that events in the song do not change it back.
  EXPECT_TRUE(channel_in(settings().drumchannels, 3));
  EXPECT_TRUE(channel_in(settings().drumchannel_mask, 3));
  // A reload does not move the song itself; it leaves the heard position in restart_position for
  // whoever handles CTL_RELOAD.
  EXPECT_EQ(engine().song.restart_position, 70000);

  ctl.push(CTL_TOGGLE_DRUM_CHANNEL, 9);
  EXPECT_EQ(poll_commands(), CTL_RELOAD);
  EXPECT_FALSE(channel_in(settings().drumchannels, 9));

  const ChannelSet before = settings().drumchannels;
  ctl.push(CTL_TOGGLE_DRUM_CHANNEL, 32);  // no such channel: ignored
  EXPECT_EQ(poll_commands(), 0);
  EXPECT_EQ(settings().drumchannels, before);

  device_at(12345);
  ctl.push(CTL_RELOAD);
  EXPECT_EQ(poll_commands(), CTL_RELOAD);
  EXPECT_EQ(engine().song.restart_position, 12345);
}

// Unknown codes, negative ones included, are dropped with result 0 and leave the position alone.
// CTL_SYNC reports a jump but stays at 30000 whatever its argument.
TEST_F(CommandsTest, OtherCodes) {
  struct Case {
    int code;
    int32_t argument;
    int expected;
    int32_t position_after;
  } cases[] = {
      {CTL_NO_ACTION, 0, 0, 30000},
      {CTL_RESTART, 0, CTL_JUMP, 0},
      {CTL_REPOSITION_START_A, 0, CTL_JUMP, 1},
      {CTL_REPOSITION_START_B, 0, CTL_JUMP, 1},
      {CTL_SYNC, 0, CTL_JUMP, 30000},
      {CTL_SYNC, 1, CTL_JUMP, 30000},
      {9, 0, 0, 30000},
      {10, 0, 0, 30000},
      {CTL_TUNE_END, 0, 0, 30000},
      {99, 0, 0, 30000},
      {-7, 0, 0, 30000},
  };
  for (const Case& c : cases) {
    reposition(0);
    at(30000);
    ctl.push(c.code, c.argument);
    EXPECT_EQ(poll_commands(), c.expected) << c.code;
    EXPECT_EQ(engine().song.song_position, c.position_after) << c.code;
  }
}

TEST_F(CommandsTest, SeveralCommandsInOnePoll) {
  settings().amplification = 70;
  ctl.push(CTL_CHANGE_VOLUME, 10);
  ctl.push(CTL_KEY_UP, 1);
  ctl.push(CTL_CHANGE_VOLUME, 10);
  EXPECT_EQ(poll_commands(), 0);
  EXPECT_EQ(settings().amplification, 90);
  EXPECT_EQ(engine().song.key_offset, 1);

  // Unlike a stop code, a jump does not end the poll: the volume change queued behind it is still
  // applied (90 + 5 = 95), and CTL_JUMP is returned afterwards.
  ctl.push(CTL_RESTART);
  ctl.push(CTL_CHANGE_VOLUME, 5);
  EXPECT_EQ(poll_commands(), CTL_JUMP) << "a jump among other commands";
  EXPECT_EQ(settings().amplification, 95);
}

// Before play, a pause only sets the flag and returns 0 instead of waiting, and a volume change is
// both applied and returned. Jump and sync codes are handed back to the caller.
TEST_F(CommandsTest, BeforePlay) {
  struct Case {
    int code;
    int expected;
  } cases[] = {{CTL_TOGGLE_PAUSE, 0}, {CTL_CHANGE_VOLUME, CTL_CHANGE_VOLUME},
               {CTL_NO_ACTION, 0},    {CTL_SYNC, CTL_SYNC},
               {CTL_STOP, CTL_STOP},  {CTL_JUMP, CTL_JUMP},
               {CTL_NONE, 0}};
  for (const Case& c : cases) {
    ctl.push(c.code, 5);
    EXPECT_EQ(poll_commands_before_play(), c.expected) << c.code;
  }
  // Only the first case toggles the pause, so the flag must survive all the later commands.
  EXPECT_TRUE(engine().song.paused);
  EXPECT_EQ(settings().amplification, 75);

  engine().song.reading_stdin = true;
  ctl.push(CTL_STOP);
  EXPECT_EQ(poll_commands_before_play(), 0) << "no commands read from standard input";
  EXPECT_EQ(ctl.pending_commands(), 1u);
}

}  // namespace
}  // namespace ondalyre::test
