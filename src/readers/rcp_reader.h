#pragma once
// The RCP-family reader (RCP, R36, G18, G36), reached by read_song once the
// first four bytes "RCM-" or "COME" were read.

namespace ondalyre {

struct OpenedFile;

// Reads the rest of the file into the working list: 0 success, 1 failure.
int read_rcp(OpenedFile& file, const char* magic4);

}  // namespace ondalyre
