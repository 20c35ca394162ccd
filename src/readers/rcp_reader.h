#pragma once
// The RCP-family reader (RCP, R36, G18, G36), reached by read_song once the
// first four bytes "RCM-" or "COME" were read. The older layout (RCP, R36)
// and the newer one (G18, G36) are told apart by the full magic; the file
// name tells R36 from RCP and G18 from G36. Tracks are read in order; a
// track that is cut short or reaches the event limit keeps what it played
// and no later track is read.

namespace ondalyre {

struct OpenedFile;

// Reads the rest of the file into the working list, for the record of
// current_song_info: 0 success (also when a track failed), 1 failure (no
// current record, bad magic, short header, no time base).
int read_rcp(OpenedFile& file, const char* magic4);

}  // namespace ondalyre
