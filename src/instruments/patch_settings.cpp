// Snapshot of the settings used by patch conversions.

#include "instruments/patch_settings.h"

#include "core/settings.h"
#include "output/output_rate.h"

namespace ondalyre {

PatchSettings current_patch_settings() {
  const Settings& s = settings();
  PatchSettings p;
  p.rate = output_rate();
  p.control_ratio = control_ratio();
  p.fast_decay = s.fast_decay != 0;
  p.antialiasing = s.antialiasing_allowed != 0;
  p.modify_release = s.modify_release;
  return p;
}

}  // namespace ondalyre
