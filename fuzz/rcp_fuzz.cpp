// Fuzzes the RCP-family reader through read_song. The first input byte
// chooses how the rest is read: bits 0-1 the file name's kind (.rcp, .r36,
// .g18, .g36, which decides how G18 and G36 references count), bit 2 a
// stream that cannot seek (so the seek-back cache is used), bit 3 comments
// stored as text events; the rest is the song file. The finished array must
// start with ME_NONE, end with ME_EOT and run forward in time.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "readers/read_song.h"

using namespace ondalyre;

namespace {

const char* const kNames[] = {"fuzz.rcp", "fuzz.r36", "fuzz.g18", "fuzz.g36"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  ++data;
  --size;
  fuzz::reset_reader_state();
  settings().opt_trace_text_meta_event = (selector >> 3) & 1;
  {
    // Not seekable: a few bytes a read.
    StreamPtr stream = selector & 4
                           ? fuzz::one_way_stream(data, size, 61)
                           : open_memory_stream(std::vector<unsigned char>(data, data + size));
    int32_t samples = 0;
    const std::vector<MidiEvent> events =
        fuzz::read_checked_song(std::move(stream), kNames[selector & 3], &samples);
    if (!events.empty()) {
      if (events.back().time != samples) __builtin_trap();
      for (size_t i = 1; i < events.size(); ++i) {
        if (events[i].time < events[i - 1].time) __builtin_trap();
      }
    }
  }
  fuzz::reset_reader_state();
  return 0;
}
