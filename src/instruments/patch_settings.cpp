// Snapshot of the settings used by patch conversions.

#include "instruments/patch_settings.h"

#include <algorithm>

#include "core/settings.h"
#include "output/play_mode.h"

namespace ondalyre {

PatchSettings current_patch_settings() {
  const Settings& s = settings();
  PatchSettings p;
  PlayMode* mode = selected_play_mode();
  p.rate = mode != nullptr && mode->rate > 0 ? mode->rate : 22050;
  p.control_ratio = s.control_ratio > 0 ? s.control_ratio : std::clamp(p.rate / 1000, 1, 255);
  p.fast_decay = s.fast_decay != 0;
  p.antialiasing = s.antialiasing_allowed != 0;
  p.modify_release = s.modify_release;
  return p;
}

}  // namespace ondalyre
