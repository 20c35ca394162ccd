// WRD events on their way from the play loop to the tracer: when they are
// heard, whether or not the interface traces playing, and what a reposition
// (a seek, a pause and its resume) does with those rendered but not yet
// heard.

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "output/control_codes.h"
#include "output/wrd_tracer.h"
#include "readers/event_list.h"

namespace ondalyre::test {
namespace {

constexpr int kLag = 8192;  // frames the device holds before they are heard

// A device that plays what it was given kLag frames late, counted from the
// last purge; a drain plays it all.
class LaggingDevice : public RecordingPlayMode {
 public:
  LaggingDevice() : RecordingPlayMode(22050) { restart(); }
  void restart() {
    reset();
    base_ = 0;
    drained_ = false;
    fake_played = [this] {
      const int64_t lag = drained_ ? 0 : kLag;
      return static_cast<int32_t>(std::max<int64_t>(frames - base_ - lag, 0));
    };
  }
  void output_data(int32_t* buffer, int32_t count) override {
    drained_ = false;
    RecordingPlayMode::output_data(buffer, count);
  }
  void purge() override {
    RecordingPlayMode::purge();
    base_ = frames;
  }
  int drain(const DrainHooks& hooks) override {
    drained_ = true;
    return RecordingPlayMode::drain(hooks);
  }

 private:
  int64_t base_ = 0;
  bool drained_ = false;
};

// Records each event with the device position it reached the tracer at, and
// the replays.
class LogTracer : public WrdTracer {
 public:
  explicit LogTracer(LaggingDevice& device) : WrdTracer("Log tracer", 'L'), device_(device) {}
  int open(const std::string&) override { return 0; }
  void apply(int, int argument) override {
    log.push_back((replaying_ ? "replay " : "live ") + std::to_string(argument));
    heard_at.push_back(replaying_ ? -1 : device_.played_samples());
  }
  void update() override {}
  void end() override {}
  void close() override {}
  void begin_replay() override {
    replaying_ = true;
    log.push_back("begin");
  }
  void end_replay() override {
    replaying_ = false;
    log.push_back("end");
  }
  std::vector<std::string> log;
  std::vector<int32_t> heard_at;

 private:
  LaggingDevice& device_;
  bool replaying_ = false;
};

// The i-th LOCATE of the song, at 1500 + 3000 i.
int32_t due(int i) { return 1500 + i * 3000; }

class WrdPlayTest : public EngineTest {
 protected:
  // Selects the doubles in the synthesizer bound now, for one case.
  void start_case(int trace) {
    use_doubles();
    device.restart();
    device.install();
    selected_wrd_tracer() = &tracer;
    reader_state().wrd_enabled = true;
    tracer.log.clear();
    tracer.heard_at.clear();
    ctl.trace_playing = trace;
    set_play_queue_immediate(trace == 0);
  }

  int play_song() {
    song_events.clear();
    for (int i = 0; i < 8; ++i)
      song_events.push_back(ev(due(i), ME_WRD, 20, static_cast<uint8_t>(i), 0));
    song_events.push_back(ev(30000, ME_NOTEON, 0, 60, 1));
    song_events.push_back(ev(40000, ME_EOT));
    return play_event_list(song_events.data(), static_cast<int32_t>(song_events.size()), 40000);
  }

  LaggingDevice device;
  LogTracer tracer{device};
};

TEST_F(WrdPlayTest, EventsReachTheTracerWhenHeardTracedOrNot) {
  for (const int trace : {0, 1}) {
    FreshSynth synth;
    start_case(trace);
    EXPECT_EQ(play_song(), CTL_TUNE_END);
    ASSERT_EQ(tracer.heard_at.size(), 8u) << trace;
    for (int i = 0; i < 8; ++i) {
      EXPECT_GE(tracer.heard_at[i], due(i)) << trace << " " << i << ": before it was heard";
      EXPECT_LT(tracer.heard_at[i], due(i) + 1024) << trace << " " << i << ": a piece late";
    }
  }
}

TEST_F(WrdPlayTest, RepositionReplaysTheScriptOnceAndDropsWhatWasNotHeard) {
  struct Case {
    const char* name;
    int code;
    int32_t value;
    bool resume;
    std::vector<std::string> log;
  };
  // At render position 12288 the device has played 4096: event 0 was heard,
  // events 1 to 3 were rendered and wait.
  const Case cases[] = {
      {"seek forward",
       CTL_JUMP,
       20000,
       false,
       {"begin", "end", "live 0", "begin", "replay 0", "replay 1", "replay 2", "replay 3",
        "replay 4", "replay 5", "replay 6", "end", "live 7"}},
      {"pause and resume",
       CTL_TOGGLE_PAUSE,
       0,
       true,
       {"begin", "end", "live 0", "begin", "replay 0", "end", "live 1", "live 2", "live 3",
        "live 4", "live 5", "live 6", "live 7"}},
  };
  for (const Case& c : cases) {
    FreshSynth synth;
    start_case(1);
    ctl.at_position(12000, c.code, c.value);
    if (c.resume) ctl.at_position(12000, CTL_TOGGLE_PAUSE);
    play_song();
    EXPECT_EQ(tracer.log, c.log) << c.name;
  }
}

}  // namespace
}  // namespace ondalyre::test
