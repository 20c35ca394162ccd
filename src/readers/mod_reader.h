#pragma once
// Module files (MOD and relatives) reached through read_song and the title
// scan. Modules are recognised by their file name.

#include <string>

namespace ondalyre {

struct OpenedFile;

// The module file type (700..799) that the name says, or 0 when the name is
// not a module's.
int mod_file_type(const std::string& name);

// Loads a module into the working list: 0 success, 2 give up the song, any
// other value: not a module after all (read it as MIDI).
int load_mod_file(OpenedFile& file, int type);

}  // namespace ondalyre
