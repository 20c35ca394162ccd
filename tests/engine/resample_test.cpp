// Resampling: the end of a plain sample, loops, ping-pong mirroring, the
// vibrato and portamento forms, and broken sample records.

#include "engine/resample.h"
#include "engine/pitch.h"

#include <vector>

#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

// A ramp: value i * 16 at index i, so an interpolated value shows its
// position (value / 16 = position in samples).
std::vector<int16_t> ramp(int frames) {
  std::vector<int16_t> v(frames);
  for (int i = 0; i < frames; ++i) v[i] = static_cast<int16_t>(i * 16);
  return v;
}

class ResampleTest : public VoiceTest {
 protected:
  // Slot 0 plays `sample` at `step` from `position`, key held.
  VoiceState& start(Sample& s, int32_t step, int32_t position = 0) {
    VoiceState& v = voice(0);
    v = VoiceState{};
    v.status = VOICE_KEY_DOWN;
    v.sample = &s;
    v.position.step = step;
    v.position.offset = position;
    engine().song.voices_in_use = 1;
    return v;
  }
  std::vector<int16_t> pull(int32_t count) {
    const int16_t* p = resample_for_voice(0, &count);
    return std::vector<int16_t>(p, p + count);
  }
};

TEST_F(ResampleTest, PlainSampleEndsAfterItsLastValue) {
  struct {
    std::vector<int32_t> requests;
    std::vector<int32_t> produced;
  } cases[] = {
      {{4096}, {1000}},
      {{600, 600}, {600, 400}},
      {{1000, 10}, {999, 0}},  // landing exactly on the end ends the voice
  };
  for (const auto& c : cases) {
    Sample s = make_sample(ramp(1000), 22050, 100.0);
    start(s, 4096);
    for (size_t k = 0; k < c.requests.size(); ++k) {
      const std::vector<int16_t> got = pull(c.requests[k]);
      EXPECT_EQ(static_cast<int32_t>(got.size()), c.produced[k]);
    }
    EXPECT_EQ(voice(0).status, VOICE_IDLE);
  }
}

// A sample far longer than 2^19 frames (the reach of a 32-bit 20.12
// position) plays to its last value, and its loop wraps at its own end.
TEST_F(ResampleTest, LongSamplePlaysToItsEnd) {
  constexpr int kFrames = 1 << 21;
  std::vector<int16_t> values(kFrames);
  for (int i = 0; i < kFrames; ++i) values[i] = static_cast<int16_t>(i % 30000);
  struct {
    int32_t step;
    bool loop;
    int64_t values;  // produced before the voice ends (loop: pulled)
    int16_t last;    // the last value produced
  } cases[] = {
      {4096, false, kFrames, (kFrames - 1) % 30000},
      {6144, false, int64_t{kFrames} * 2 / 3, ((kFrames * 2 / 3 - 1) * 3 / 2) % 30000},
      {4096, true, kFrames + 1, (kFrames - 1000) % 30000},  // one past the loop end
  };
  for (const auto& c : cases) {
    Sample s = make_sample(values, 44100, 100.0);
    if (c.loop) set_loop(s, kFrames - 1000, kFrames);
    VoiceState& v = start(s, c.step);
    int64_t produced = 0;
    int16_t last = 0;
    // Requests of 1000 values (none ends exactly on the data's end, where
    // the voice would end one value early), until the voice ends or, for the
    // loop, until all values are in.
    const int64_t limit = c.loop ? c.values : c.values + 1000;
    while (v.status != VOICE_IDLE && produced < limit) {
      int32_t n = static_cast<int32_t>(std::min<int64_t>(1000, limit - produced));
      const int16_t* p = resample_for_voice(0, &n);
      if (n > 0) last = p[n - 1];
      produced += n;
    }
    EXPECT_EQ(produced, c.values) << c.step;
    EXPECT_EQ(last, c.last) << c.step;
    EXPECT_EQ(v.status, c.loop ? VOICE_KEY_DOWN : VOICE_IDLE) << c.step;
  }
}

TEST_F(ResampleTest, ReleasedLoopWithoutEnvelopePlaysToTheEnd) {
  Sample s = make_sample(ramp(1000), 22050, 100.0);
  set_loop(s, 100, 200);
  VoiceState& v = start(s, 4096);
  EXPECT_EQ(pull(4096).size(), 4096u);  // held: loops
  EXPECT_EQ(v.status, VOICE_KEY_DOWN);
  v.status = VOICE_RELEASING;
  const std::vector<int16_t> tail = pull(4096);
  EXPECT_EQ(v.status, VOICE_IDLE);
  EXPECT_EQ(tail.back(), 999 * 16);
  // With an envelope it keeps looping after release.
  s.mode_flags |= MODES_ENVELOPE;
  VoiceState& w = start(s, 4096);
  w.status = VOICE_RELEASING;
  EXPECT_EQ(pull(4096).size(), 4096u);
  EXPECT_NE(w.status, VOICE_IDLE);
}

TEST_F(ResampleTest, LoopStaysInsideTheLoop) {
  Sample s = make_sample(ramp(1000), 22050, 100.0);
  set_loop(s, 100, 200);
  start(s, 4096 * 3 / 2);
  const std::vector<int16_t> x = pull(4096);
  for (size_t i = 100; i < x.size(); ++i) {
    EXPECT_GE(x[i], 100 * 16);
    EXPECT_LE(x[i], 200 * 16);
  }
}

// Loop 100..200, step 1.5: forwards to just past 200, mirrored, backwards to
// below 100, mirrored, and so on; the step keeps its sign between calls.
TEST_F(ResampleTest, PingPongMirrorsAtBothLoopEnds) {
  Sample s = make_sample(ramp(1000), 22050, 100.0);
  set_loop(s, 100, 200, true);
  VoiceState& v = start(s, 4096 * 3 / 2);
  std::vector<int16_t> x = pull(300);
  const std::vector<int16_t> more = pull(300);
  x.insert(x.end(), more.begin(), more.end());
  // Positions: value / 16. Forward run 0, 1.5, ... 199.5; then 199, 197.5 ...
  EXPECT_EQ(x[133], 199.5 * 16);
  EXPECT_EQ(x[134], 199 * 16);
  EXPECT_EQ(x[135], 197.5 * 16);
  int turns = 0;
  for (size_t i = 2; i < x.size(); ++i) {
    const bool up = x[i] > x[i - 1], was_up = x[i - 1] > x[i - 2];
    if (up != was_up) ++turns;
    if (i > 70) {
      EXPECT_GE(x[i], 100 * 16) << i;
      EXPECT_LE(x[i], 200 * 16) << i;
    }
  }
  EXPECT_GE(turns, 6);
  EXPECT_NE(v.status, VOICE_IDLE);
}

// Portamento in loop mode: the pitch is renewed every porta_rate samples
// until the bend offset reaches 0.
TEST_F(ResampleTest, PortamentoRenewsThePitchEveryInterval) {
  Sample s = make_sample(ramp(1000), 22050, 100.0);
  set_loop(s, 0, 1000);
  VoiceState& v = start(s, 4096);
  v.base_frequency = 100000;
  v.portamento.rate = 50;
  v.portamento.step = 256;       // one semitone per step
  v.portamento.bend = -3 * 256;  // three semitones below the note
  recompute_frequency(0);
  const int32_t first = v.position.step;
  EXPECT_NEAR(first, 4096 * std::pow(2.0, -3 / 12.0), 2);
  std::vector<int32_t> steps;
  for (int k = 0; k < 6; ++k) {
    pull(50);
    steps.push_back(v.position.step);
  }
  // Each call of 50 starts with a renewal: -2, -1, 0 semitones, then no more.
  EXPECT_NEAR(steps[0], 4096 * std::pow(2.0, -2 / 12.0), 2);
  EXPECT_NEAR(steps[1], 4096 * std::pow(2.0, -1 / 12.0), 2);
  EXPECT_EQ(steps[2], 4096);
  EXPECT_EQ(v.portamento.rate, 0);
  EXPECT_EQ(steps[5], 4096);
}

// The vibrato forms renew the step every vibrato.rate values in loop mode and
// every vibrato.rate + 1 values in plain mode.
TEST_F(ResampleTest, VibratoRenewsTheStepAtItsInterval) {
  struct {
    bool loop;
    int interval;
  } cases[] = {{true, 10}, {false, 11}};
  for (const auto& c : cases) {
    Sample s = make_sample(ramp(2000), 22050, 100.0);
    if (c.loop) set_loop(s, 0, 2000);
    s.vibrato_depth = 100;
    VoiceState& v = start(s, 4096);
    v.base_frequency = 100000;
    v.frequency = 100000;
    v.vibrato.rate = 10;
    v.vibrato.depth = 100;
    std::vector<int32_t> steps;
    for (int k = 0; k < 60; ++k) {
      pull(1);
      steps.push_back(v.position.step);
    }
    int changes = 0;
    for (size_t i = 1; i < steps.size(); ++i) changes += steps[i] != steps[i - 1];
    EXPECT_NEAR(changes, 60 / c.interval, 1) << (c.loop ? "loop" : "plain");
  }
}

// Broken records in every mode and through every kernel set: nothing is
// read outside the data (the sanitizers watch), no call hangs or divides by
// zero, and the voice either goes silent or ends.
TEST_F(ResampleTest, BrokenSampleRecordsNeverReadOutsideTheData) {
  struct Broken {
    const char* what;
    int frames;
    int64_t data_end, loop_start, loop_end;
    int32_t sample_rate, root;
    int32_t step, position;
  };
  const Broken cases[] = {
      {"loop beyond data", 100, 100 << 12, 50 << 12, 5000 << 12, 22050, 100000, 4096, 0},
      {"loop start beyond data", 100, 100 << 12, 900 << 12, 950 << 12, 22050, 100000, 4096, 0},
      {"data end beyond data", 100, int64_t{1} << 40, 10 << 12, 20 << 12, 22050, 100000, 5000, 0},
      {"zero length", 0, 0, 0, 0, 22050, 100000, 4096, 0},
      {"loop shorter than one step", 100, 100 << 12, 10 << 12, (10 << 12) + 1, 22050, 100000, 40000,
       0},
      {"inverted loop", 100, 100 << 12, 80 << 12, 20 << 12, 22050, 100000, 4096, 0},
      {"negative end", 100, -4096, -8192, -4096, 22050, 100000, 4096, 0},
      {"zero rate", 100, 100 << 12, 10 << 12, 20 << 12, 0, 100000, 4096, 0},
      {"zero root", 100, 100 << 12, 10 << 12, 20 << 12, 22050, 0, 0, 0},
      {"huge step", 100, 100 << 12, 10 << 12, 90 << 12, 22050, 100000, INT32_MAX, 0},
      {"negative step", 100, 100 << 12, 10 << 12, 90 << 12, 22050, 100000, INT32_MIN, 0},
      {"position beyond end", 100, 100 << 12, 10 << 12, 90 << 12, 22050, 100000, 4096,
       INT32_MAX - 4096},
      {"negative position", 100, 100 << 12, 10 << 12, 90 << 12, 22050, 100000, 4096, -100000},
  };
  const uint8_t modes[] = {0, MODES_LOOPING, MODES_LOOPING | MODES_PINGPONG,
                           MODES_LOOPING | MODES_ENVELOPE};
  for (KernelSet set : available_kernel_sets()) {
    UsingKernels using_set(set);
    for (const Broken& c : cases) {
      for (uint8_t mode : modes) {
        for (int vibrato : {0, 3}) {
          for (int porta : {0, 7}) {
            Sample s = make_sample(ramp(c.frames), c.sample_rate, 100.0);
            if (c.frames == 0) s.data = nullptr;
            s.data_end = c.data_end;
            s.loop_start = c.loop_start;
            s.loop_end = c.loop_end;
            s.root_frequency = c.root;
            s.mode_flags = mode;
            VoiceState& v = start(s, c.step, c.position);
            v.base_frequency = v.frequency = 100000;
            v.vibrato.rate = vibrato;
            v.vibrato.depth = 50;
            v.portamento.rate = porta;
            v.portamento.step = 10;
            v.portamento.bend = porta ? -2560 : 0;
            for (int k = 0; k < 20 && v.status != VOICE_IDLE; ++k) {
              int32_t n = 4096;
              const int16_t* p = resample_for_voice(0, &n);
              ASSERT_GE(n, 0) << c.what;
              ASSERT_LE(n, 4096) << c.what;
              for (int32_t i = 0; i < n; ++i) ASSERT_LE(p[i], 100 * 16) << c.what;
            }
          }
        }
      }
    }
  }
}

// Data already at the output rate is handed out without a copy.
TEST_F(ResampleTest, PreResampledDataIsNotCopied) {
  Sample s = make_sample(ramp(1000), 0, 100.0);
  start(s, 0, 100 << 12);
  int32_t n = 500;
  const int16_t* p = resample_for_voice(0, &n);
  EXPECT_EQ(p, s.data + 100);
  EXPECT_EQ(n, 500);
  n = 500;
  resample_for_voice(0, &n);
  EXPECT_EQ(n, 400);
  EXPECT_EQ(voice(0).status, VOICE_IDLE);
}

}  // namespace
}  // namespace ondalyre::test
