#pragma once
// The WRD script step of read_song: reads the script beside a song into
// ME_WRD events of the working list.

#include <string>

namespace ondalyre {

// 1 when a script was read (WRD events are then handled while converting),
// else 0.
int read_song_wrd_script(const std::string& song_file_name);

}  // namespace ondalyre
