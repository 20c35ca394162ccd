// Fuzzes song reading: the input is a song file read from memory through
// read_song (recognition, MacBinary header, the SMF reader and the
// conversion to sample time); then the title scan the play list uses reads
// the same bytes as a file.

#include <cstdint>

#include "fuzz_support.h"
#include "readers/read_song.h"

using namespace ondalyre;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_reader_state();
  fuzz::read_checked_song(data, size, "fuzz.mid");
  fuzz::reset_reader_state();
  const std::string path = fuzz::write_scratch_file("song.mid", data, size);
  scan_song_title(path.c_str());
  fuzz::reset_reader_state();
  return 0;
}
