// Mixing: the cut fade, start delays, control-step updates, wrapping sums
// and the per-channel reverb buffers of a block.

#include "engine/mix.h"

#include <vector>

#include "engine/reverb.h"
#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

class MixTest : public VoiceTest {
 protected:
  // Slot `slot` holds a DC sample (value 1000) with fixed gains.
  VoiceState& dc_voice(int slot, int pan_mode, int32_t left, int32_t right = 0) {
    VoiceState& v = voice(slot);
    v = VoiceState{};
    v.status = VOICE_KEY_DOWN;
    v.sample = &dc;
    v.position.step = 4096;
    v.pan_mode = pan_mode;
    v.mix_left = left;
    v.mix_right = right;
    engine().song.voices_in_use = std::max(engine().song.voices_in_use, slot + 1);
    return v;
  }
  Sample dc = [] {
    Sample s = make_sample(constant_values(1000, 1000), 22050, 100.0);
    set_loop(s, 0, 1000);
    return s;
  }();
};

TEST_F(MixTest, CutVoiceFadesWithinTwentySamples) {
  struct {
    int pan_mode;
    int32_t left, right;
  } cases[] = {
      {PAN_CENTER, 4000, 0}, {PAN_LEFT, 8191, 0}, {PAN_BOTH, 3000, 10}, {PAN_BOTH, 7, 4000}};
  for (const auto& c : cases) {
    std::vector<int32_t> buf(2 * 100, 0);
    dc_voice(0, c.pan_mode, c.left, c.right).status = VOICE_CUT;
    mix_one_voice(buf.data(), 0, 100);
    EXPECT_EQ(voice(0).status, VOICE_IDLE);
    const std::vector<int32_t> l = side(buf, 0), r = side(buf, 1);
    for (int i = 20; i < 100; ++i) ASSERT_EQ(l[i] | r[i], 0) << i;
    for (int i = 1; i < 20; ++i) EXPECT_LE(l[i], l[i - 1]);
    EXPECT_LT(l[0], c.left * 1000);
    if (c.pan_mode == PAN_BOTH && c.right < 20) {
      // A right gain smaller than the fade length stays until the fade ends.
      for (int i = 0; i < 20; ++i) EXPECT_EQ(r[i], c.right * 1000) << i;
    }
  }
}

TEST_F(MixTest, StartDelayShiftsTheVoiceIntoTheBlock) {
  std::vector<int32_t> buf(2 * 128, 0);
  dc_voice(0, PAN_CENTER, 100).start_delay = 66;
  mix_one_voice(buf.data(), 0, 50);  // shorter than the delay: silent
  for (int32_t x : buf) ASSERT_EQ(x, 0);
  EXPECT_EQ(voice(0).start_delay, 16);
  voice(0).start_delay = 66;
  mix_one_voice(buf.data(), 0, 128);
  EXPECT_EQ(buf[2 * 65], 0);
  EXPECT_EQ(buf[2 * 66], 100 * 1000);
  EXPECT_EQ(buf[2 * 127 + 1], 100 * 1000);
  EXPECT_EQ(voice(0).start_delay, 0);
}

TEST_F(MixTest, MonoOutputAddsOneValuePerFrame) {
  use_rate(22050, true);
  std::vector<int32_t> buf(64, 0);
  dc_voice(0, PAN_CENTER, 50);
  dc_voice(1, PAN_CENTER, 25);
  mix_one_voice(buf.data(), 0, 64);
  mix_one_voice(buf.data(), 1, 64);
  for (int32_t x : buf) ASSERT_EQ(x, 75 * 1000);
}

// A moving envelope changes the gain only every control_ratio samples.
TEST_F(MixTest, EnvelopeUpdatesOncePerControlStep) {
  settings().control_ratio = 10;
  Sample s = make_sample(constant_values(1000, 1000), 22050, 100.0);
  set_loop(s, 0, 1000);
  set_envelope(s, 1 << 20);
  s.stage_rate[0] = 1 << 24;  // a slow attack
  install(0, std::move(s));
  channel(0).main_volume = 127;
  on(60);
  const std::vector<int32_t> l = side(render(200), 0);
  for (int i = 0; i < 200; ++i) {
    if (i % 10 != 0) {
      EXPECT_EQ(l[i], l[i - 1]) << i;
    } else if (i > 0) {
      EXPECT_GT(l[i], l[i - 1]) << i;
    }
  }
}

// Hundreds of full-scale voices wrap the 32-bit sum instead of overflowing
// signed arithmetic (the sanitizer run checks this).
TEST_F(MixTest, FullScaleCrowdWrapsWithoutOverflow) {
  Sample loud = make_sample(constant_values(100, 32767), 22050, 100.0);
  set_loop(loud, 0, 100);
  std::vector<int32_t> buf(2 * 16, 0);
  for (int i = 0; i < MAX_VOICES; ++i) {
    dc_voice(i, PAN_CENTER, 8191).sample = &loud;
    mix_one_voice(buf.data(), i, 16);
  }
  const uint32_t expected = static_cast<uint32_t>(256u * 8191u * 32767u);
  EXPECT_EQ(static_cast<uint32_t>(buf[0]), expected);
}

// Two channels with reverb level 40 share the lower channel's buffer; their
// dry sound still reaches the mix once the controlled reverb runs.
TEST_F(MixTest, ChannelsWithReverbSendRenderThroughTheReverb) {
  settings().opt_reverb_control = 1;
  settings().amplification = 100;
  set_master_gain();
  Sample s = make_sample(constant_values(1000, 1000), 22050, 100.0);
  set_loop(s, 0, 1000);
  install(0, std::move(s));
  for (int c : {1, 2}) {
    set_reverb_level(c, 40);
    channel(c).pan = 64;
    channel(c).main_volume = 127;
  }
  update_reverb_sharing();
  EXPECT_EQ(engine().reverb_sends[2].owner, 1);
  on(60, 127, 1);
  on(60, 127, 2);
  const std::vector<int32_t> x = render(64);
  EXPECT_FALSE(engine().reverb_scratch.empty());
  // Dry part: 0.7 of the two voices' sum (4000 * 1000 each).
  EXPECT_NEAR(x[0], static_cast<int32_t>(2 * 4000 * 1000 * 0.7), 2);
  EXPECT_GT(engine().reverb_sends[1].last_active, 0);
}

}  // namespace
}  // namespace ondalyre::test
