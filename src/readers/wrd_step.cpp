// WRD scripts are not read yet: no song has a script. The WRD script reader
// is called from here once it exists.

#include "readers/wrd_step.h"

namespace ondalyre {

int read_song_wrd_script(const std::string&) { return 0; }

}  // namespace ondalyre
