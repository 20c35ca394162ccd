// level_profile FILE [WINDOW]: prints the level profile (see
// tests/support/level_profile.h) of a 16-bit audio file the program wrote,
// per WINDOW frames (default 4410, 100 ms at 44100 Hz), after the comment
// that tests/e2e/data/demo_levels.txt carries.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/audio_file_reader.h"
#include "support/level_profile.h"

using namespace ondalyre::test;

namespace {

// Reads an audio file whole, measures each window and prints this fixed comment followed by the
// figures on standard output, so that the result can be saved as the reference data. A wrong
// number of arguments ends with 2, and input that cannot be used or a failed write ends with 1.
const char kHeader[] =
    "# Level profile of data/demo.mid rendered with the embedded bank by\n"
    "#   ondalyre -Ow -s 44100 -o demo.wav data/demo.mid\n"
    "# For each window of 100 ms and each channel: the peak magnitude and the sum\n"
    "# of squares of the 16-bit samples. The end-to-end test compares a new render\n"
    "# with these numbers exactly, so a change of the engine's arithmetic shows.\n"
    "#\n"
    "# Regenerate it (make level-profile) only for an intended change of sound,\n"
    "# in the engine, the embedded bank or the demo song, and say so in the\n"
    "# commit; a change that should leave the sound alone must leave this file\n"
    "# alone.\n"
    "#\n"
    "# Lines: first frame of the window, then left peak, left sum of squares,\n"
    "# right peak, right sum of squares.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FILE [WINDOW]\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for text that is no number, which the window check below then refuses.
  const int window = argc == 3 ? std::atoi(argv[2]) : 4410;
  const auto bytes = read_file_bytes(argv[1]);
  const auto audio = bytes ? parse_audio_file(*bytes) : std::nullopt;
  // The test for a missing result comes first, because bits may be read only once parsing has
  // succeeded.
  if (!audio || audio->bits != 16 || window <= 0) {
    std::fprintf(stderr, "%s: %s is not a 16-bit audio file\n", argv[0], argv[1]);
    return 1;
  }
  std::fputs(kHeader, stdout);
  std::fputs(format_level_profile(level_profile(*audio, window)).c_str(), stdout);
  // Output is buffered, so a full disk may show only at this flush; the exit status lets a calling
  // script notice it.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
