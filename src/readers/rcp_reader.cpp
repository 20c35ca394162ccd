// The RCP-family reader is not available yet: the file is refused with a
// message, so that the song fails cleanly instead of being misread.

#include "readers/rcp_reader.h"

#include "output/ctl_interface.h"
#include "readers/song_info.h"

namespace ondalyre {

int read_rcp(OpenedFile&, const char*) {
  const SongInfo* info = current_song_info();
  message(MSG_ERROR, LEVEL_NORMAL, "%s: The RCP reader is not available yet",
          info != nullptr ? info->file_name.c_str() : "");
  return 1;
}

}  // namespace ondalyre
