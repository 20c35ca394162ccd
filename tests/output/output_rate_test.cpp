// The output rate and the control step: the selected mode's rate first, then
// the -s rate, then the default; the control ratio follows the rate unless
// -C set one.
#include "output/output_rate.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "output/play_mode.h"
#include "support/fresh_synth.h"

namespace ondalyre {
namespace {

TEST(OutputRate, ModeThenSettingThenDefault) {
  test::FreshSynth fresh;
  struct Case {
    bool mode;
    int mode_rate;
    int setting;
    int control;
    int32_t rate;
    int32_t ratio;
  } cases[] = {
      {true, 44100, 8000, 0, 44100, 44},
      {true, 0, 32000, 0, 32000, 32},
      {true, 0, 0, 0, DEFAULT_OUTPUT_RATE, 22},
      {false, 0, 11025, 0, 11025, 11},
      {false, 0, 0, 7, DEFAULT_OUTPUT_RATE, 7},
      {true, 500, 0, 0, 500, 1},          // below 1000 Hz the step is one sample
      {true, 400000, 0, 0, 400000, 255},  // and it never exceeds 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    reset_play_modes();
    selected_play_mode() = c.mode ? play_mode_list().front() : nullptr;
    if (c.mode) selected_play_mode()->rate = c.mode_rate;
    settings().output_rate = c.setting;
    settings().control_ratio = c.control;
    EXPECT_EQ(output_rate(), c.rate);
    EXPECT_EQ(control_ratio(), c.ratio);
  }
}

}  // namespace
}  // namespace ondalyre
