/*
 * Passes the song's file name to the WRD reader and returns its result.
 */
#include "readers/wrd_step.h"

#include "wrd/wrd_reader.h"

namespace ondalyre {

int read_song_wrd_script(const std::string& song_file_name) {
  return read_wrd_script(song_file_name);
}

}  // namespace ondalyre
