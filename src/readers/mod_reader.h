#pragma once
// MOD modules, reached through read_song and the title scan. A module is
// recognised by its file name ("*.mod", "*.mod.gz", "mod.*"), never by its
// content. Loading one fills the working list with the converted patterns
// and the special patch table with the module's samples (patch n = sample n).

#include <string>

namespace ondalyre {

struct OpenedFile;

// The module type the name says (701 for MOD), or 0 when the name is not a
// module's. For "archive#member" the member's name counts; "mod.*" is tested
// on the last path component.
int mod_type_of(const std::string& name);

// Loads a module of that type from the file: 0 success, 1 not a module (the
// caller may read it as MIDI), 2 failed (the song is not played). A file that
// starts with a zero byte is tried once more after a 128-byte MacBinary header.
int load_module(OpenedFile& file, int type);

}  // namespace ondalyre
