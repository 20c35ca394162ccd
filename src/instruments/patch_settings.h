#pragma once
// The settings a patch load converts with, taken from the settings variables
// and the selected output mode at the time of the load.

#include <cstdint>

namespace ondalyre {

struct PatchSettings {
  int32_t rate = 0;           // output rate, Hz
  int32_t control_ratio = 1;  // samples per control step, 1..255
  bool fast_decay = false;
  bool antialiasing = false;
  int modify_release = 0;  // 0 off, 1..4 release table row
};

PatchSettings current_patch_settings();

}  // namespace ondalyre
