#pragma once
// The WRD script reader: finds the script beside a song, reads it line by
// line and adds its commands as ME_WRD events to the working list of the
// song being read, at the ticks of the WRD clock. Text arguments go into the
// song text table (type byte ME_WRD, no conversion) and the events carry
// their indices. Every event of one command shares the tick at which the
// command was read.
//
// Bad input is reported with its line number and skipped: invalid tokens
// ("WRD: Invalid format at line %d", reading stops after the 31st), WAITs
// into the past, more than WRD_COMMANDS_PER_TICK commands at one tick, and a
// clock that would run more than WRD_MEASURES_AFTER_END measures past the
// song's last event (reading stops there, so that the song still converts).
// Argument values are clamped to 0..65535 in the events.

#include <cstdint>
#include <string>

#include "streams/file_open.h"

namespace ondalyre {

inline constexpr int WRD_ERROR_LIMIT = 31;
inline constexpr int WRD_COMMANDS_PER_TICK = 1024;
inline constexpr int WRD_MEASURES_AFTER_END = 256;

// The script of a song: its name with what follows the last "." of its last
// path component replaced by "WRD" (when that starts with an upper-case
// letter) or "wrd"; empty when there is no such ".".
std::string wrd_script_name(const std::string& song_file_name);

// Reads the script beside the song into the working list. 1 when a script
// was found and read, 0 when there is none. A script is only opened when the
// name finds a regular file (a FIFO or a device counts as none).
int read_wrd_script(const std::string& song_file_name);

// Reads a script from `file` into the working list of the current song
// (its divisions from current_song_info).
void read_wrd_file(OpenedFile& file);

}  // namespace ondalyre
