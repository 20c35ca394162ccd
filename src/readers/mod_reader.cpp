// Module files are not read yet: no name is recognised as a module, so every
// file goes on to the MIDI readers. The module reader replaces this file.

#include "readers/mod_reader.h"

namespace ondalyre {

int mod_file_type(const std::string&) { return 0; }

int load_mod_file(OpenedFile&, int) { return 1; }

}  // namespace ondalyre
