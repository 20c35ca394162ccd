// Fuzzes song reading: the input is a song file read from memory through
// read_song (recognition, MacBinary header, the SMF reader and the
// conversion to sample time); then the title scan the play list uses reads
// the same bytes as a file.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "readers/read_song.h"

using namespace ondalyre;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_reader_state();
  {
    auto file = std::make_unique<OpenedFile>();
    file->stream = open_memory_stream(std::vector<unsigned char>(data, data + size));
    int32_t count = 0;
    int32_t samples = 0;
    std::vector<MidiEvent> events = read_song(*file, &count, &samples, "fuzz.mid");
    if (!events.empty() && (events.front().type != ME_NONE || events.back().type != ME_EOT ||
                            count != static_cast<int32_t>(events.size())))
      __builtin_trap();
  }
  fuzz::reset_reader_state();
  const std::string path = fuzz::write_scratch_file("song.mid", data, size);
  scan_song_title(path.c_str());
  fuzz::reset_reader_state();
  return 0;
}
