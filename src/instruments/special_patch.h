#pragma once
// The special-patch table: 256 instrument slots, indexed by patch number,
// that a song can bring with it (tracker modules carry their own samples).
// A channel selects one with ME_SET_PATCH; ME_PATCH_OFFS sets where its
// sample starts. All slots are empty after start-up and after a song.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/instrument.h"

namespace ondalyre {

constexpr int SPECIAL_PATCH_COUNT = 256;

struct SpecialPatch {
  int32_t type = 2;
  int32_t sample_count = 0;  // samples.size()
  std::vector<Sample> samples;
  std::string name;           // empty = none
  int32_t sample_offset = 0;  // start offset in samples
};

// The entry with that number, or null (numbers outside 0..255 give null).
SpecialPatch* find_special_patch(int index);
// Installs an entry (replacing any) and returns it; null for a bad index.
SpecialPatch* install_special_patch(int index, std::unique_ptr<SpecialPatch> patch);
// Empties every slot.
void free_special_patches();

}  // namespace ondalyre
