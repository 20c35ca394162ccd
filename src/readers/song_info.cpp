// Song information records, the play system mode and default maps.

#include "readers/song_info.h"

#include <memory>
#include <unordered_map>

#include "core/settings.h"
#include "core/synth.h"
#include "instruments/tone_banks.h"

namespace ondalyre {

namespace {

// Keeps one record per song file name, a pointer to the current one and the play system mode, all
// in one table held as synth state. Readers fetch a record with get_song_info, make it current and
// fill it in; titles, message names and default maps are then worked out from it. The mode is
// computed only in set_play_system_mode, so a later change of a record's maker has no effect until
// that is called again.
struct SongInfoTable {
  std::unordered_map<std::string, std::unique_ptr<SongInfo>> by_name;
  SongInfo* current = nullptr;
  int play_system_mode = DEFAULT_SYSTEM_MODE;
};

SongInfoTable& table() { return synth_state<SongInfoTable>(); }

bool only_blanks(const std::string& s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

SongInfo* get_song_info(const std::string& name, bool create) {
  auto& map = table().by_name;
  auto it = map.find(name);
  if (it != map.end()) return it->second.get();
  if (!create) return nullptr;
  auto info = std::make_unique<SongInfo>();
  info->file_name = name;
  info->drum_channels = settings().default_drumchannels;
  info->drum_channel_mask = settings().default_drumchannel_mask;
  SongInfo* raw = info.get();
  // Moving the unique_ptr leaves the record where it is, and so does a rehash of the map, so `raw`
  // stays valid.
  map.emplace(name, std::move(info));
  return raw;
}

// Returns a reference so that the caller can also assign the current record.
SongInfo*& current_song_info() { return table().current; }

const char* current_song_name() {
  const SongInfo* info = current_song_info();
  return info != nullptr ? info->file_name.c_str() : "";
}

std::optional<std::string> get_song_title(const SongInfo* info) {
  if (info == nullptr) return std::nullopt;
  // One text is chosen before blanks are checked: a sequence title of only spaces gives no title
  // even when a karaoke title or first text exists.
  const std::optional<std::string>* chosen = &info->first_text;
  if ((info->format == 0 || info->format == 1) && info->sequence_title) {
    chosen = &info->sequence_title;
  } else if (info->karaoke_title) {
    chosen = &info->karaoke_title;
  }
  if (!*chosen || (*chosen)->empty() || only_blanks(**chosen)) return std::nullopt;
  return *chosen;
}

void reset_song_infos() {
  table().by_name.clear();
  // The records have just been freed, so the pointer must not outlive them.
  table().current = nullptr;
  table().play_system_mode = DEFAULT_SYSTEM_MODE;
}

int play_system_mode() { return table().play_system_mode; }

void set_play_system_mode(int v) {
  if (v >= GM_SYSTEM_MODE && v <= XG_SYSTEM_MODE) {
    table().play_system_mode = v;
    return;
  }
  int mode = DEFAULT_SYSTEM_MODE;
  // Reached for any value outside 1..3: with 0 and a current song whose maker is 0x43 the mode
  // becomes XG; without a current song it is the default.
  if (const SongInfo* info = table().current) {
    switch (info->system_maker) {
      case MAKER_GS:
        mode = GS_SYSTEM_MODE;
        break;
      case MAKER_XG:
        mode = XG_SYSTEM_MODE;
        break;
      case MAKER_GM:
        mode = GM_SYSTEM_MODE;
        break;
      default:
        break;
    }
  }
  table().play_system_mode = mode;
}

int default_map_for_channel(int channel) {
  if (table().play_system_mode != XG_SYSTEM_MODE) return -1;
  return is_drum_channel(channel) ? XG_DRUM_MAP : XG_NORMAL_MAP;
}

}  // namespace ondalyre
