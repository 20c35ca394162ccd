// Fuzzes module reading: the input is a MOD file read from memory through
// read_song under a module's name (header, MacBinary retry, pattern data,
// samples into the special patches, the pattern conversion and the
// sample-time conversion); then the title scan reads the same bytes as a
// file named like a module.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "instruments/special_patch.h"
#include "readers/read_song.h"

using namespace ondalyre;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_reader_state();
  {
    const std::vector<MidiEvent> events = fuzz::read_checked_song(data, size, "fuzz.mod");
    // Every patch a channel selects exists and holds a sample inside its data.
    for (const MidiEvent& e : events) {
      if (e.type != ME_SET_PATCH || e.a == 1) continue;
      const SpecialPatch* patch = find_special_patch(e.a);
      if (patch == nullptr || patch->samples.size() != 1) __builtin_trap();
      const Sample& s = patch->samples[0];
      if (s.data_end != static_cast<int64_t>(s.data_length) << FRACTION_BITS ||
          s.loop_start > s.loop_end || s.loop_end > s.data_end)
        __builtin_trap();
    }
  }
  free_special_patches();
  fuzz::reset_reader_state();
  const std::string path = fuzz::write_scratch_file("mod.fuzz", data, size);
  scan_song_title(path.c_str());
  fuzz::reset_reader_state();
  return 0;
}
