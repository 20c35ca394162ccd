/*
 * Takes the first positive rate in order of precedence and derives the control step from it.
 */
#include "output/output_rate.h"

#include <algorithm>

#include "core/settings.h"
#include "output/play_mode.h"

namespace ondalyre {

int32_t output_rate() {
  const PlayMode* mode = selected_play_mode();
  if (mode != nullptr && mode->rate > 0) return mode->rate;
  if (settings().output_rate > 0) return settings().output_rate;
  return DEFAULT_OUTPUT_RATE;
}

int32_t control_ratio() {
  const int32_t ratio = settings().control_ratio;
  // 22050 / 1000 gives 22; a rate below 1000 gives 0, which the clamp raises to 1.
  return std::clamp<int32_t>(ratio > 0 ? ratio : output_rate() / 1000, 1, MAX_CONTROL_RATIO);
}

}  // namespace ondalyre
