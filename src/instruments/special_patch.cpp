// The special-patch table.

#include "instruments/special_patch.h"

#include <array>

#include "core/synth.h"

namespace ondalyre {
namespace {

// Keeps the special patches in a table that owns them; looking one up gives a plain pointer, valid
// until that slot is replaced or emptied.
struct SpecialPatches {
  std::array<std::unique_ptr<SpecialPatch>, SPECIAL_PATCH_COUNT> table;
};

std::array<std::unique_ptr<SpecialPatch>, SPECIAL_PATCH_COUNT>& table() {
  return synth_state<SpecialPatches>().table;
}

}  // namespace

SpecialPatch* find_special_patch(int index) {
  if (index < 0 || index >= SPECIAL_PATCH_COUNT) return nullptr;
  return table()[index].get();
}

SpecialPatch* install_special_patch(int index, std::unique_ptr<SpecialPatch> patch) {
  if (index < 0 || index >= SPECIAL_PATCH_COUNT || !patch) return nullptr;
  // The count is taken from the vector here, so callers need not set it, but samples added later
  // are not counted.
  patch->sample_count = static_cast<int32_t>(patch->samples.size());
  table()[index] = std::move(patch);
  return table()[index].get();
}

void free_special_patches() {
  for (auto& p : table()) p.reset();
}

}  // namespace ondalyre
