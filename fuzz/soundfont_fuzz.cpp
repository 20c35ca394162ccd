// Fuzzes the SoundFont reader: the input is a bank, written to the scratch
// directory, registered, indexed by init_soundfonts, and then every indexed
// preset (up to a limit) is loaded as an instrument.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "instruments/sf2_entry.h"

using namespace ondalyre;

namespace {
constexpr int kMaxLoads = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_reader_state();
  const std::string path = fuzz::write_scratch_file("input.sf2", data, size);
  const int knobs = size > 0 ? data[size - 1] : 0;
  if (knobs & 1) settings().antialiasing_allowed = 1;
  register_soundfont(path.c_str(), (knobs >> 1) & 1, (knobs >> 2) & 1, (knobs >> 3) & 1, -1);
  init_soundfonts();
  struct Request {
    int order, bank, preset, keynote;
  };
  std::vector<Request> requests;
  for (const auto& entry : soundfont_entries()) {
    if (!entry) continue;
    for (const auto& bucket : entry->preset_index)
      for (const auto& record : bucket)
        if (requests.size() < kMaxLoads)
          requests.push_back({record->order, record->bank, record->preset, record->keynote});
  }
  for (const Request& r : requests) {
    load_soundfont_instrument(r.order, r.bank, r.preset, r.keynote);
    // A tone request matches any key.
    if (r.keynote >= 0) load_soundfont_instrument(r.order, r.bank, r.preset, -1);
  }
  fuzz::reset_reader_state();
  return 0;
}
