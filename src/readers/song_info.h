#pragma once
// What the system knows about one song file, kept for the whole run: titles,
// header facts, drum channel sets and length. Records are found by the exact
// file name and are never freed (pointers stay valid until reset_song_infos,
// which only tests call). Also the play system mode (default, GM, GS, XG) that
// decides how bank selects pick instrument maps.

#include <cstdint>
#include <optional>
#include <string>

namespace ondalyre {

// File types of SongInfo::file_type. Every type 700..799 is a module.
enum : int32_t {
  FILE_TYPE_UNKNOWN = 0,
  FILE_TYPE_SMF = 101,
  FILE_TYPE_MCP = 201,
  FILE_TYPE_RCP = 202,
  FILE_TYPE_R36 = 203,
  FILE_TYPE_G18 = 204,
  FILE_TYPE_G36 = 205,
  FILE_TYPE_MOD = 701,
};
inline bool is_module_file_type(int32_t type) { return type >= 700 && type <= 799; }

// System maker ids.
enum : uint8_t {
  MAKER_NONE = 0,
  MAKER_GS = 0x41,
  MAKER_XG = 0x43,
  MAKER_GM = 0x7E,
};

struct SongInfo {
  int loaded = 0;
  std::string file_name;
  std::optional<std::string> sequence_title;
  std::optional<std::string> karaoke_title;
  std::optional<std::string> first_text;
  uint8_t system_maker = MAKER_NONE;
  int16_t header_size = -1;
  int16_t format = -1;
  int32_t tracks = -1;  // a file may declare up to 65535 tracks
  int32_t divisions = -1;
  uint32_t drum_channels = 0;      // copied from default_drumchannels
  uint32_t drum_channel_mask = 0;  // copied from default_drumchannel_mask
  int32_t samples = -1;
  int32_t max_channel = -1;
  int32_t file_type = FILE_TYPE_UNKNOWN;
};

// The record whose file name equals `name` exactly; when absent and `create`
// is set a new one is made (drum sets from the settings' defaults), else null.
SongInfo* get_song_info(const std::string& name, bool create);

// The record of the song being read or played (null before the first song).
SongInfo*& current_song_info();
// Its file name, for messages ("" before the first song).
const char* current_song_name();

// Sequence title (formats 0 and 1 only), else karaoke title, else first text;
// none when the chosen text is empty or only blanks.
std::optional<std::string> get_song_title(const SongInfo* info);

// Drops every record (tests).
void reset_song_infos();

// Play system modes.
enum : int {
  DEFAULT_SYSTEM_MODE = 0,
  GM_SYSTEM_MODE = 1,
  GS_SYSTEM_MODE = 2,
  XG_SYSTEM_MODE = 3,
};

int play_system_mode();
// v in 1..3 is taken; anything else derives the mode from the current song's
// system maker (0x41 GS, 0x43 XG, 0x7E GM, other default).
void set_play_system_mode(int v);

// The instrument map a channel starts with: in XG mode 9 ("xgdrum") for a
// drum channel and 6 ("xg") otherwise; -1 (no map) in every other mode.
int default_map_for_channel(int channel);

}  // namespace ondalyre
