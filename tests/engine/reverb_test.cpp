// Reverb sends and sharing, the controlled, simple stereo and mono reverbs
// on hand-computed impulses, and the presence balance.

#include "engine/reverb.h"

#include <vector>

#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

TEST_F(VoiceTest, ReverbSharingFollowsEqualLevels) {
  settings().opt_reverb_control = 1;
  struct {
    std::vector<std::pair<int, int>> levels;  // channel, level
    std::vector<std::pair<int, int>> owners;  // channel, owner
  } cases[] = {
      {{{3, 40}, {5, 40}}, {{3, 3}, {5, 3}, {4, 4}}},
      {{{3, 40}, {5, 41}}, {{3, 3}, {5, 5}}},
      {{{0, 20}, {9, 20}, {31, 20}}, {{0, 0}, {9, 0}, {31, 0}}},
  };
  for (const auto& c : cases) {
    for (int ch = 0; ch < MAX_CHANNELS; ++ch) set_reverb_level(ch, 0);
    for (auto [ch, level] : c.levels) set_reverb_level(ch, level);
    EXPECT_TRUE(reverb_sharing_invalid());
    update_reverb_sharing();
    EXPECT_FALSE(reverb_sharing_invalid());
    for (auto [ch, owner] : c.owners) EXPECT_EQ(engine().reverb_sends[ch].owner, owner) << ch;
    EXPECT_EQ(channel(c.levels[0].first).reverb, &engine().reverb_sends[c.levels[0].first]);
  }
  settings().opt_reverb_control = 0;
  set_reverb_level(4, 30);
  EXPECT_EQ(channel(4).reverb, nullptr);  // no send without the option
}

// At 1000 Hz the lines are 5, 10, 35 and 20 values long. An impulse of 1000
// on the left: 700 comes straight out; the left line chain returns 46 at
// frame 60, the right side first hears 192 at frame 35.
TEST_F(VoiceTest, SimpleStereoReverbOfAnImpulse) {
  reset_reverb(1000);
  std::vector<int32_t> buf(2 * 100, 0);
  buf[0] = 1000;
  simple_reverb_stereo(buf.data(), static_cast<int32_t>(buf.size()));
  const std::vector<int32_t> l = side(buf, 0), r = side(buf, 1);
  EXPECT_EQ(l[0], 700);
  for (int i = 1; i < 60; ++i) EXPECT_EQ(l[i], 0) << i;
  EXPECT_EQ(l[60], 46);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(r[35], 192);
}

TEST_F(VoiceTest, MonoReverbPassesTheDirectPart) {
  reset_reverb(1000);
  std::vector<int32_t> buf(100, 0);
  buf[0] = 1000;
  simple_reverb_mono(buf.data(), 100);
  EXPECT_EQ(buf[0], 800);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(buf[i], 0) << i;
  int nonzero = 0;
  for (int i = 10; i < 100; ++i) nonzero += buf[i] != 0;
  EXPECT_GT(nonzero, 0);  // the tail follows
}

// The controlled reverb writes 0.7 of the dry sum plus the tail and clears
// its accumulators: a block without sends gives only the tail.
TEST_F(VoiceTest, ControlledReverbClearsItsInputAfterEachBlock) {
  reset_reverb(1000);
  std::vector<int32_t> a(2 * 8, 0), b(2 * 8, 0), out(2 * 8, 0);
  a[0] = 1000;
  b[0] = 500;
  b[1] = 200;
  reverb_send(a.data(), 16, 40);
  reverb_send(b.data(), 16, 40);
  controlled_reverb(out.data(), 16);
  EXPECT_EQ(out[0], 1050);  // 0.7 * 1500
  EXPECT_EQ(out[1], 140);   // 0.7 * 200
  for (int i = 2; i < 16; ++i) EXPECT_EQ(out[i], 0) << i;
  std::vector<int32_t> again(2 * 8, 0);
  controlled_reverb(again.data(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(again[i], 0) << i;  // tail not due yet
}

struct PresenceCase {
  int mode;
  int delayed_side;
};

class PresenceTest : public VoiceTest, public ::testing::WithParamInterface<PresenceCase> {};

// 20 ms at 22050 Hz delays one side by 441 frames; its first 441 frames come
// from the cleared history; the next block starts with the previous tail.
TEST_P(PresenceTest, DelaysOneSide) {
  settings().presence_balance = GetParam().mode;
  settings().presence_delay_msec = 20.0;
  const int d = GetParam().delayed_side;
  int32_t* buf = engine().mix.data.data();
  for (int block = 0; block < 2; ++block) {
    for (int f = 0; f < AUDIO_BUFFER_SIZE; ++f) {
      buf[2 * f] = 1 + f + block * 10000;
      buf[2 * f + 1] = -(1 + f + block * 10000);
    }
    presence_balance(buf, AUDIO_BUFFER_SIZE);
    for (int f : {0, 440, 441, 1000, 4095}) {
      const int32_t direct = 1 + f + block * 10000;
      const int32_t source = f >= 441 ? direct - 441 : (block == 0 ? 0 : 1 + 4096 - 441 + f);
      const int32_t sign_d = d == 0 ? 1 : -1, sign_o = -sign_d;
      EXPECT_EQ(buf[2 * f + d], sign_d * (block == 0 && f < 441 ? 0 : source)) << f;
      EXPECT_EQ(buf[2 * f + 1 - d], sign_o * direct) << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, PresenceTest,
                         ::testing::Values(PresenceCase{0, 0}, PresenceCase{1, 1}));

// The alternating mode delays the left side for 10 s, crossfades over 2 s
// and then delays the right side.
TEST_F(VoiceTest, AlternatingPresenceMovesTheDelayedSide) {
  use_rate(8000);
  settings().presence_balance = 2;
  settings().presence_delay_msec = 10.0;  // 80 frames
  int32_t* buf = engine().mix.data.data();
  const auto run_block = [&](int index) {
    for (int f = 0; f < AUDIO_BUFFER_SIZE; ++f) {
      buf[2 * f] = (index * AUDIO_BUFFER_SIZE + f) * 2;
      buf[2 * f + 1] = (index * AUDIO_BUFFER_SIZE + f) * 2;
    }
    presence_balance(buf, AUDIO_BUFFER_SIZE);
  };
  run_block(0);
  EXPECT_EQ(buf[2 * 1000], (1000 - 80) * 2);  // left delayed
  EXPECT_EQ(buf[2 * 1000 + 1], 1000 * 2);
  // Block 26 covers 13.3 s .. 13.6 s: the right side is delayed now.
  for (int i = 1; i <= 26; ++i) run_block(i);
  const int32_t t = 26 * AUDIO_BUFFER_SIZE + 1000;
  EXPECT_EQ(buf[2 * 1000], t * 2);
  EXPECT_EQ(buf[2 * 1000 + 1], (t - 80) * 2);
}

TEST_F(VoiceTest, PresenceBalanceLeavesMonoAndOffAlone) {
  int32_t* buf = engine().mix.data.data();
  settings().presence_delay_msec = 20.0;
  for (int mode : {-1, 3}) {
    settings().presence_balance = mode;
    buf[0] = 5;
    presence_balance(buf, AUDIO_BUFFER_SIZE);
    EXPECT_EQ(buf[0], 5);
  }
  use_rate(22050, true);
  settings().presence_balance = 0;
  presence_balance(buf, AUDIO_BUFFER_SIZE);
  EXPECT_EQ(buf[0], 5);
}

}  // namespace
}  // namespace ondalyre::test
