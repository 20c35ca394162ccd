// Fuzzes the GUS patch loader: the input is a patch file (the loader opens it
// by name, so it is written to the scratch directory) loaded under several
// load parameters chosen from the input's last byte.

#include <cstdint>

#include "fuzz_support.h"

using namespace ondalyre;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_reader_state();
  const std::string path = fuzz::write_scratch_file("input.pat", data, size);
  const int knobs = size > 0 ? data[size - 1] : 0;
  // strip settings -1 automatic, 0 keep, 1 strip; amp and note from the patch
  // or given.
  const int strip_loop = (knobs & 3) % 3 - 1;
  const int strip_envelope = ((knobs >> 2) & 3) % 3 - 1;
  const int strip_tail = ((knobs >> 4) & 3) % 3 - 1;
  const int amp = (knobs & 0x40) ? 800 : -1;
  const int note = (knobs & 0x80) ? 60 : -1;
  if (knobs & 0x40) settings().antialiasing_allowed = 1;
  Instrument* first =
      load_patch_file(path.c_str(), -1, amp, note, strip_loop, strip_envelope, strip_tail, "fuzz");
  // The same request again comes from the cache.
  Instrument* again =
      load_patch_file(path.c_str(), -1, amp, note, strip_loop, strip_envelope, strip_tail, nullptr);
  if (first != nullptr && again != first) __builtin_trap();
  load_patch_file(path.c_str(), 64, -1, -1, 0, 0, 0, nullptr);
  fuzz::reset_reader_state();
  return 0;
}
