// The play loop: rendering and output blocks, the end of a song (early and
// regular), repositioning, commands consumed during the final tail, and the
// play-position queue with its piecewise output.

#include <algorithm>
#include <numeric>
#include <string>

#include "engine/dispatch.h"
#include "engine_fixture.h"
#include "output/control_codes.h"
#include "output/wrd_tracer.h"
#include "readers/song_text.h"

namespace ondalyre::test {
namespace {

// Runs short hand-built event lists through play_event_list and checks the return code, the frames
// that reached the recording output `out`, and the messages and calls that reached the recording
// interface `ctl`, which also feeds in commands at chosen positions. Times and positions are
// sample frames, 22050 to the second. The queue tests control what the device reports as its play
// position. An entry takes its due position from song.song_position when it is queued, so that
// must be set first, and run_due_updates then runs it once the device position reaches it.
constexpr int kRate = 22050;

class PlayLoopTest : public EngineTest {
 protected:
  // The list is copied into song_events because the engine keeps pointers into it
  // (song.current_event), which must not dangle when the caller's list goes away. The last event's
  // time is passed as the song length, so the list must not be empty and must end with its latest
  // event.
  int play(const std::vector<MidiEvent>& events) {
    song_events = events;
    return play_event_list(song_events.data(), static_cast<int32_t>(song_events.size()),
                           song_events.back().time);
  }
  // Also true when nothing was written, so a test has to check the number of values as well.
  bool all_silent() const {
    return std::all_of(out.values.begin(), out.values.end(), [](int32_t v) { return v == 0; });
  }
};

TEST_F(PlayLoopTest, OnlyEndOfTrackGivesOneSecondOfSilence) {
  EXPECT_EQ(play({ev(0, ME_EOT)}), CTL_TUNE_END);
  EXPECT_EQ(out.frames, kRate);
  // 22050 frames are five full blocks of 4096 (20480) and a rest of 1570.
  std::vector<int32_t> expected(kRate / 4096, 4096);
  expected.push_back(kRate % 4096);  // the flushed partial block
  EXPECT_EQ(out.pieces, expected);
  EXPECT_EQ(out.values.size(), static_cast<size_t>(kRate) * 2);
  EXPECT_TRUE(all_silent());
  EXPECT_EQ(out.drains, 1);
  // The device waits through the engine's own update run and command poll.
  EXPECT_EQ(out.last_drain_hooks.run_due_updates, &run_due_updates);
  EXPECT_EQ(out.last_drain_hooks.poll_command, &poll_commands_before_play);
  EXPECT_EQ(ctl.messages_containing("Playing time: ~3 seconds").size(), 1u);
  EXPECT_EQ(ctl.messages_containing("Notes cut: 0").size(), 1u);
  EXPECT_EQ(ctl.messages_containing("Notes lost totally: 0").size(), 1u);
}

// Event times reach INT32_MAX; the end of such a song (its tail rendered
// past the last event) keeps the render position in range.
TEST_F(PlayLoopTest, SongEndingAtTheLargestTimeKeepsItsPosition) {
  // Starting 100 frames before the end avoids rendering some two thousand million frames. The tail
  // then adds 22050 to a position already at INT32_MAX, which would overflow an int32_t unless the
  // position is held at MAX_SONG_POSITION.
  engine().song.restart_position = INT32_MAX - 100;
  EXPECT_EQ(play({ev(INT32_MAX, ME_EOT)}), CTL_TUNE_END);
  EXPECT_EQ(engine().song.song_position, MAX_SONG_POSITION);
  EXPECT_EQ(out.frames, 100 + kRate);
}

TEST_F(PlayLoopTest, FailedOutputEndsTheSongAtTheNextBlock) {
  // Three blocks, 12288 frames, are accepted and the next write fails. The song would last a
  // minute, so an exact count of 12288 shows that nothing more was written, and CTL_NEXT tells
  // this end from a regular one.
  out.fail_after_frames = 3 * 4096;
  EXPECT_EQ(play({ev(0, ME_NOTEON, 0, 60, 100), ev(60 * kRate, ME_EOT)}), CTL_NEXT);
  EXPECT_EQ(out.frames, 3 * 4096);
}

TEST_F(PlayLoopTest, MonoOutputWritesOneValuePerFrame) {
  // With one value per frame the second of silence is 22050 values, against 44100 in stereo.
  out.encoding |= PE_MONO;
  EXPECT_EQ(play({ev(0, ME_EOT)}), CTL_TUNE_END);
  EXPECT_EQ(out.values.size(), static_cast<size_t>(kRate));
}

// The cases sit on both sides of the limit: 31 trailing volume events are given up, 32 are played.
// ME_EOT follows them in the list but is not part of the number in the message.
TEST_F(PlayLoopTest, SongEndsEarlyOnlyWhenFewUnimportantEventsRemain) {
  struct Case {
    int trailing;
    bool early;
  } cases[] = {{20, true}, {31, true}, {32, false}, {40, false}};
  for (const Case& c : cases) {
    // The checks count messages and frames for a single case. Without a fresh start the message
    // from the case of 20 would still be there in the case of 31, and the size would be 2.
    FreshSynth fresh;
    use_doubles();
    std::vector<MidiEvent> e = {ev(0, ME_NOTEON, 0, 60, 100), ev(100, ME_NOTEOFF, 0, 60, 0)};
    for (int i = 0; i < c.trailing; ++i) e.push_back(ev(10000 + i, ME_MAINVOLUME, 0, 100));
    e.push_back(ev(10 * kRate, ME_EOT));
    EXPECT_EQ(play(e), CTL_TUNE_END);
    auto ignored = ctl.messages_containing("MIDI events are ignored");
    if (c.early) {
      ASSERT_EQ(ignored.size(), 1u) << c.trailing;
      EXPECT_EQ(ignored[0], std::to_string(c.trailing) + " MIDI events are ignored");
      // The note is released at 100 and the trailing events begin at 10000, while ME_EOT lies at
      // 220500. Staying under 44100 frames therefore proves that the wait for ME_EOT was skipped.
      EXPECT_LT(out.frames, 2 * kRate) << c.trailing;
    } else {
      EXPECT_TRUE(ignored.empty()) << c.trailing;
      EXPECT_GE(out.frames, 10000) << c.trailing;
    }
  }
}

TEST_F(PlayLoopTest, EndOfSongReleasesAndCutsHeldNotesBeforeTheSilentTail) {
  // A looping sine without an envelope keeps sounding after its release, so
  // only the cut at the end silences it.
  ASSERT_TRUE(install_sine(0));

  EXPECT_EQ(play({ev(0, ME_NOTEON, 0, 69, 127), ev(2205, ME_EOT)}), CTL_TUNE_END);
  EXPECT_EQ(engine().song.voices_in_use, 0);
  const size_t values = out.values.size();
  // More than 88200 values, two seconds in stereo, so that the first and the last second checked
  // below exist and do not overlap. The upper limit at the end comes to 2205 + 22050 + 32 * 2067 +
  // 20 + 22050 = 112469 frames.
  ASSERT_GT(values, static_cast<size_t>(2 * kRate) * 2);
  const auto first_second_loud = std::any_of(out.values.begin(), out.values.begin() + 2 * kRate,
                                             [](int32_t v) { return v != 0; });
  EXPECT_TRUE(first_second_loud);
  EXPECT_TRUE(std::all_of(out.values.end() - 2 * kRate, out.values.end(), [](int32_t v) {
    return v == 0;
  })) << "the last second is the silent tail";
  // One second of the held note, at most 32 release steps of 3/32 s, the cut.
  EXPECT_LE(out.frames, 2205 + kRate + 32 * (kRate * 3 / 32) + 20 + kRate);
}

// Events before the target take effect on the channel and those at the target stay pending. Two
// events share time 2000: target 2000 leaves both (index 1, pan 10), while 2001 passes both and
// the later one wins (index 3, pan 21). A pan of -1 means that no pan event was passed.
TEST_F(PlayLoopTest, RepositionLandsOnTheFirstEventAtOrAfterTheTarget) {
  const std::vector<MidiEvent> e = {ev(1000, ME_PAN, 0, 10), ev(2000, ME_PAN, 0, 20),
                                    ev(2000, ME_PAN, 0, 21), ev(3000, ME_PAN, 0, 30),
                                    ev(9000, ME_EOT)};
  struct Case {
    int32_t target;
    int first;  // index of the first event left
    int pan;    // the channel's pan after the events before it
  } cases[] = {{0, 0, -1},    {500, 0, -1},  {1000, 0, -1}, {1001, 1, 10},
               {2000, 1, 10}, {2001, 3, 21}, {3001, 4, 30}};
  for (const Case& c : cases) {
    load(e);
    reposition(c.target);
    EXPECT_EQ(engine().song.current_event, song_events.data() + c.first) << c.target;
    EXPECT_EQ(engine().channels[0].pan, c.pan) << c.target;
    EXPECT_EQ(engine().song.song_position, c.target) << c.target;
  }
  load(e);
  // The position becomes that of ME_EOT, 9000, not the 20000 asked for.
  reposition(20000);  // beyond the end: stops at ME_EOT
  EXPECT_EQ(engine().song.current_event, song_events.data() + 4);
  EXPECT_EQ(engine().song.song_position, 9000);
}

TEST_F(PlayLoopTest, JumpDispatchesFromTheFirstEventAtTheTarget) {
  // Pans on a melodic channel, one every 1000 samples; a jump at the first
  // block boundary goes to 30000, where an event lies exactly.
  std::vector<MidiEvent> e;
  for (int i = 0; i < 60; ++i) {
    e.push_back(ev(i * 1000, ME_NOTEON, 0, 60, 1));
    e.push_back(ev(i * 1000, ME_PAN, 0, static_cast<uint8_t>(i)));
  }
  e.push_back(ev(60000, ME_EOT));
  // Pans 0 to 4, at 0 to 4000, are shown before the jump. Pans 5 to 29 are passed over without
  // being shown, so the sixth value shown must be 30.
  ctl.at_position(4096, CTL_JUMP, 30000);
  EXPECT_EQ(play(e), CTL_TUNE_END);
  auto pans = ctl.calls_named("show_panning");
  std::vector<int> shown;
  for (const CtlCall& c : pans) shown.push_back(c.b);
  ASSERT_GE(shown.size(), 6u);
  EXPECT_EQ(shown[4], 4) << "pan 4 at 4000 precedes the block end 4096";
  EXPECT_EQ(shown[5], 30) << "the event at 30000 is not skipped";
  // Reaching pan 59 shows that the song went on to its last events after the jump and was not
  // ended early.
  EXPECT_EQ(shown.back(), 59);
}

TEST_F(PlayLoopTest, CommandsDuringTheFinalTailDoNotStopTheEnd) {
  struct Case {
    int code;
    int32_t argument;
    int expected;
  } cases[] = {{CTL_JUMP, 100, CTL_TUNE_END},
               {CTL_RELOAD, 0, CTL_TUNE_END},
               {CTL_TOGGLE_DRUM_CHANNEL, 3, CTL_TUNE_END},
               {CTL_STOP, 0, CTL_STOP},
               {CTL_NEXT, 0, CTL_NEXT}};
  for (const Case& c : cases) {
    FreshSynth fresh;
    use_doubles();
    // ME_EOT is at 5000 and the tail runs to 27050, so the block boundary at 8192 falls inside it.
    // A jump, reload or drum toggle there no longer changes the result, while a stop or next still
    // returns its own code.
    ctl.at_position(8192, c.code, c.argument);  // read during the tail
    EXPECT_EQ(play({ev(5000, ME_EOT)}), c.expected) << c.code;
    // A song that is stopped must also have purged the output.
    if (is_stop_code(c.expected)) {
      EXPECT_GE(out.purges, 1);
    }
  }
}

TEST_F(PlayLoopTest, StopDuringPlayReturnsItsCode) {
  // The stop is read at the end of the third block, so exactly 12288 frames are out: no silent
  // tail follows, and the closing report with the playing time is left out.
  ctl.at_position(3 * 4096, CTL_STOP);
  EXPECT_EQ(play(notes_song(kRate, 10)), CTL_STOP);
  EXPECT_EQ(out.frames, 3 * 4096);
  EXPECT_TRUE(ctl.messages_containing("Playing time").empty());
}

TEST_F(PlayLoopTest, RestartPositionStartsPlayingThere) {
  engine().song.restart_position = 5 * kRate;
  EXPECT_EQ(play(notes_song(kRate, 6)), CTL_TUNE_END);
  // The limit is 66150 + 44100 = 110250 frames, as many as the five seconds that were skipped.
  EXPECT_LT(out.frames, 6 * kRate / 2 + 2 * kRate);
  EXPECT_GE(out.frames, kRate);
}

// ---- Play-position queue -----------------------------------------------------

std::vector<std::string>* g_log = nullptr;
// The loggers are plain functions, handed to the queue by address, and so find the test's log
// through g_log. It is null outside PlayQueueTest, so they may run only while such a test is
// active.
void log_one(int32_t a) { g_log->push_back("one " + std::to_string(a)); }
void log_two(int32_t a, int32_t b) {
  g_log->push_back("two " + std::to_string(a) + " " + std::to_string(b));
}
void log_three(int32_t a, int32_t b, int32_t c) {
  g_log->push_back("three " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(c));
}
// Shows that a 16-bit argument comes back unsigned: 0xFFFF must log as 65535, not -1.
void log_u16(uint16_t a) { g_log->push_back("u16 " + std::to_string(a)); }
void log_none() { g_log->push_back("none"); }

class PlayQueueTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_log = &log;
    // Queued entries run only while the interface traces playing, so tracing is on by default
    // here; the tests without it clear this themselves.
    ctl.trace_playing = 1;
    // The function reads `played` afresh at each call, so a test moves the device forward by
    // assigning to it.
    out.fake_played = [this] { return played; };
  }
  void TearDown() override { g_log = nullptr; }
  std::vector<std::string> log;
  int32_t played = 0;
};

// Lyrics and texts wait for the listener like every other display.
TEST_F(PlayQueueTest, TextsShowWhenTheDeviceGetsThere) {
  set_play_queue_immediate(false);
  ctl.text_slot = true;
  MidiEvent lyric;
  store_text(ME_LYRIC, "la la", &lyric, false);
  lyric.time = 5000;
  // This is the position the text waits for. The limit is inclusive: nothing is shown at 4999, and
  // the text is shown at 5000.
  engine().song.song_position = 5000;
  dispatch_event(lyric);
  EXPECT_TRUE(ctl.calls_named("show_text").empty()) << "shown before it is heard";
  played = 4999;
  run_due_updates();
  EXPECT_TRUE(ctl.calls_named("show_text").empty());
  played = 5000;
  run_due_updates();
  ASSERT_EQ(ctl.calls_named("show_text").size(), 1u);
  EXPECT_EQ(ctl.calls_named("show_text")[0].a, event_argument(lyric));
  ctl.text_slot = false;
}

// Karaoke lyrics reach an interface that does not trace playing too, and
// also only when heard; a reposition drops those not heard yet.
TEST_F(PlayQueueTest, UntracedTextsWaitForTheDeviceToo) {
  ctl.trace_playing = 0;
  // Immediate mode does not apply to these texts: the lyric still waits for the device.
  set_play_queue_immediate(true);
  ctl.text_slot = true;
  MidiEvent lyric;
  store_text(ME_KARAOKE_LYRIC, "la", &lyric, false);
  // lyric.time is not set in this test; the due position comes from the song position alone.
  engine().song.song_position = 5000;
  dispatch_event(lyric);
  played = 4999;
  run_due_updates();
  EXPECT_TRUE(ctl.calls_named("show_text").empty()) << "shown before it is heard";
  played = 5000;
  run_due_updates();
  EXPECT_EQ(ctl.calls_named("show_text").size(), 1u);

  engine().song.song_position = 8000;
  dispatch_event(lyric);
  // Despite its name this drops waiting lyrics too. The second one was due at 8000, so with the
  // device at 9000 the count would be 2 had it stayed queued.
  drop_queued_wrd_events();
  played = 9000;
  run_due_updates();
  EXPECT_EQ(ctl.calls_named("show_text").size(), 1u) << "a dropped text was shown";
  ctl.text_slot = false;
}

TEST_F(PlayQueueTest, ImmediateModeRunsAtOnce) {
  set_play_queue_immediate(true);
  engine().song.song_position = 5000;
  // The entry runs inside this call, although the device is at 0 and the song at 5000, and leaves
  // nothing in the queue.
  queue_at_play_position(PLAY_QUEUE_ONE_ARG, &log_one, 7);
  EXPECT_EQ(log, (std::vector<std::string>{"one 7"}));
  EXPECT_EQ(play_queue_size(), 0);
}

TEST_F(PlayQueueTest, DeferredEntriesRunWhenTheDeviceGetsThere) {
  set_play_queue_immediate(false);
  engine().song.song_position = 1000;
  queue_at_play_position(PLAY_QUEUE_ONE_ARG, &log_one, 1);
  queue_at_play_position(&log_two, 2, 3);
  engine().song.song_position = 3000;
  queue_at_play_position(&log_three, 4, 5, 6);
  queue_at_play_position(&log_u16, static_cast<uint16_t>(0xFFFF));
  queue_at_play_position(&log_none);
  EXPECT_TRUE(log.empty());

  played = 999;
  // The result tells whether entries are still waiting, not how many: it is 1 with five left and
  // with three left, and 0 once the queue is empty. Entries due at the same position run in the
  // order they were queued.
  EXPECT_EQ(run_due_updates(), 1);
  EXPECT_TRUE(log.empty());
  played = 1000;
  EXPECT_EQ(run_due_updates(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"one 1", "two 2 3"}));
  set_play_queue_offset(2000);  // played 1000 + offset 2000 = 3000
  EXPECT_EQ(run_due_updates(), 0);
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2], "three 4 5 6");
  EXPECT_EQ(log[3], "u16 65535");
  EXPECT_EQ(log[4], "none");
}

TEST_F(PlayQueueTest, VoiceEntriesCarryTheVoiceBytesAtQueueTime) {
  set_play_queue_immediate(false);
  VoiceState& v = engine().voices[3];
  v.status = VOICE_KEY_DOWN;
  v.channel = 9;
  v.note = 36;
  v.velocity = 100;
  engine().song.song_position = 10;
  queue_voice_at_play_position(&log_one, 3);
  // Changing the voice after queueing proves that the entry holds a copy of its bytes and does not
  // read the voice when it runs.
  v.status = VOICE_IDLE;
  // The flush does not wait for the device, which is still at 0 while the entry is due at 10.
  flush_play_queue();
  // One byte each from the lowest up: status, channel, note, velocity. Here 9 << 8 is 2304, 36 <<
  // 16 is 2359296 and 100 << 24 is 1677721600. A velocity of at most 127 keeps the sum positive in
  // an int32_t.
  const int32_t packed = VOICE_KEY_DOWN | 9 << 8 | 36 << 16 | 100 << 24;
  EXPECT_EQ(log, (std::vector<std::string>{"one " + std::to_string(packed)}));
}

TEST_F(PlayQueueTest, EntriesRunOnlyWhileTracing) {
  set_play_queue_immediate(false);
  ctl.trace_playing = 0;
  engine().song.song_position = 10;
  queue_at_play_position(PLAY_QUEUE_ONE_ARG, &log_one, 1);
  // Without tracing the entry is discarded, not kept for later: both the log and the queue end up
  // empty.
  flush_play_queue();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(play_queue_size(), 0);
}

TEST_F(PlayQueueTest, WithoutPositionsEntriesRunAtOnce) {
  // Without this function the device reports position -1. An entry could then never become due, so
  // it runs at once even though immediate mode is off.
  out.fake_played = nullptr;
  reset_play_queue();
  set_play_queue_immediate(false);
  queue_at_play_position(PLAY_QUEUE_ONE_ARG, &log_one, 1);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(device_play_position(), -1);
}

// A tracer that records when each WRD event reaches it.
class RecordingTracer : public WrdTracer {
 public:
  // The tracer keeps a reference to the output, which must outlive it.
  explicit RecordingTracer(RecordingPlayMode& out)
      : WrdTracer("Recording tracer", 'R'), out_(out) {}
  int open(const std::string&) override { return 0; }
  void apply(int command, int argument) override {
    // The frames written so far serve as the clock that tells when the event arrived.
    applied.push_back({command, argument, out_.frames});
  }
  void update() override {}
  void end() override {}
  void close() override {}
  struct Applied {
    int command, argument;
    int64_t frames_out;
  };
  std::vector<Applied> applied;

 private:
  RecordingPlayMode& out_;
};

TEST_F(PlayQueueTest, QueuedUpdatesSplitBlocksAndRunWhenHeard) {
  RecordingTracer tracer(out);
  WrdTracer* previous = selected_wrd_tracer();
  // selected_wrd_tracer returns a reference, so this replaces the engine's own selection with a
  // pointer to a local object.
  selected_wrd_tracer() = &tracer;
  reset_play_queue();
  set_play_queue_immediate(false);
  // The device claims to have played whatever was written, so an event becomes due only after the
  // piece that contains it is out. With pieces of 1024 the first event, due at 1500, can run at
  // 2048, which is 548 frames late.
  out.fake_played = [this] { return static_cast<int32_t>(out.frames); };

  std::vector<MidiEvent> e;
  for (int i = 0; i < 8; ++i)
    e.push_back(ev(1500 + i * 3000, ME_WRD, 20, static_cast<uint8_t>(i), 1));
  e.push_back(ev(30000, ME_NOTEON, 0, 60, 1));
  e.push_back(ev(40000, ME_EOT));
  song_events = e;
  EXPECT_EQ(play_event_list(song_events.data(), static_cast<int32_t>(song_events.size()), 40000),
            CTL_TUNE_END);
  // Restored before the first ASSERT, which would leave the test on failure with the selection
  // still pointing at the destroyed local tracer.
  selected_wrd_tracer() = previous;

  ASSERT_EQ(tracer.applied.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const auto& a = tracer.applied[i];
    EXPECT_EQ(a.command, 20);
    // The event's two data bytes arrive as one number, low byte first: i + 1 * 256, so the sixth
    // event gives 261.
    EXPECT_EQ(a.argument, i + 256);
    const int64_t due = 1500 + i * 3000;
    EXPECT_GE(a.frames_out, due) << i << ": ran before it was heard";
    EXPECT_LT(a.frames_out, due + 1024) << i << ": ran more than a piece late";
  }
  // 22050 / 32 = 689: pieces of 1024 frames while updates wait.
  EXPECT_EQ(out.pieces.front(), 1024);
}

}  // namespace
}  // namespace ondalyre::test
