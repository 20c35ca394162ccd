// read_song: recognising a song file, reading it and converting its events.

#include "readers/read_song.h"

#include <cerrno>
#include <cstring>

#include "core/settings.h"
#include "core/synth.h"
#include "output/ctl_interface.h"
#include "output/output_rate.h"
#include "output/wrd_tracer.h"
#include "readers/event_list.h"
#include "readers/mod_reader.h"
#include "readers/rcp_reader.h"
#include "readers/smf_reader.h"
#include "readers/song_convert.h"
#include "readers/song_info.h"
#include "readers/song_text.h"
#include "streams/file_open.h"
#include "wrd/wrd_reader.h"

namespace ondalyre {

namespace {

constexpr long kMacBinaryRest = 124;  // a 128-byte MacBinary header after 4 bytes

struct NonSongs {
  bool quiet = false;
  bool last_was_no_song = false;
};

NonSongs& non_songs() { return synth_state<NonSongs>(); }

// Shared by the failure paths, so that no events or texts of a failed attempt stay in the working
// list.
void give_back() {
  free_event_list();
  clear_song_text();
}

// A file of no song format: an error, or a note while members are played.
void say_not_a_song(const SongInfo* info) {
  non_songs().last_was_no_song = true;
  if (non_songs().quiet)
    message(MSG_INFO, LEVEL_VERBOSE, "%s: not a song; skipped", info->file_name.c_str());
  else
    message(MSG_ERROR, LEVEL_NORMAL, "%s: Not a MIDI file!", info->file_name.c_str());
}

// A reader stops at the end of the song, which may come before the end of
// the file: the rest is read too, so that damage in it (a gzip trailer that
// does not match) fails the song. True when the file is whole.
bool file_whole(OpenedFile& file, const SongInfo* info) {
  return finish_file(file, info->file_name.c_str()) == 0;
}

// Reads the song in one of the MIDI formats: 0 read, 1 failed.
int read_midi_formats(OpenedFile& file, SongInfo* info) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    char magic[4];
    errno = 0;
    if (file_read(magic, 1, 4, &file) != 4) {
      if (errno != 0) {
        message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", info->file_name.c_str(), std::strerror(errno));
      } else {
        say_not_a_song(info);
      }
      return 1;
    }
    if (std::memcmp(magic, "MThd", 4) == 0) {
      start_event_list();
      return read_smf(file);
    }
    if (std::memcmp(magic, "RCM-", 4) == 0 || std::memcmp(magic, "COME", 4) == 0) {
      start_event_list();
      return read_rcp(file, magic);
    }
    if (attempt == 0 && magic[0] == 0) {
      skip(&file, kMacBinaryRest);
      continue;
    }
    break;
  }
  say_not_a_song(info);
  return 1;
}

}  // namespace

bool last_read_was_no_song() { return non_songs().last_was_no_song; }

void set_quiet_about_non_songs(bool quiet) {
  non_songs().quiet = quiet;
  non_songs().last_was_no_song = false;
}

std::vector<MidiEvent> read_song(OpenedFile& file, int32_t* event_count, int32_t* total_samples,
                                 const std::string& file_name) {
  *event_count = 0;
  *total_samples = 0;
  non_songs().last_was_no_song = false;
  SongInfo* info = get_song_info(file_name, true);
  current_song_info() = info;
  Settings& s = settings();
  s.drumchannels = info->drum_channels;
  s.drumchannel_mask = info->drum_channel_mask;

  bool module_read = false;
  if (const int mod_type = mod_type_of(file_name); mod_type > 0) {
    start_event_list();
    if (!file.stream->has_seek) {
      StreamPtr cache = open_cache_stream(file.stream.release(), true);
      if (!cache) {
        give_back();
        return {};
      }
      file.stream = std::move(cache);
    }
    int result = load_module(file, mod_type);
    if (result == 0 && !file_whole(file, info)) result = 2;
    if (result == 0) {
      info->format = 0;
      s.drumchannels = 0;
      module_read = true;
    } else if (result == 2) {
      give_back();
      return {};
    } else {
      give_back();
      stream_rewind(file.stream.get());
      if (file.stream->type == URL_CACHE) cache_stream_disable(file.stream.get());
    }
  }

  if (!module_read) {
    for (int n = 16; n < 32; ++n) {
      if (channel_in(s.drumchannel_mask, n)) continue;
      if (channel_in(s.drumchannels, n % 16)) {
        s.drumchannels |= channel_bit(n);
      } else {
        s.drumchannels &= ~channel_bit(n);
      }
    }
    if (s.opt_default_mid != 0 && (info->system_maker == MAKER_NONE || info->system_maker > 0x7D)) {
      info->system_maker = static_cast<uint8_t>(s.opt_default_mid);
    }
    if (read_midi_formats(file, info) != 0 || !file_whole(file, info)) {
      give_back();
      return {};
    }
    if (selected_wrd_tracer()->id != '-') {
      reader_state().wrd_enabled = read_wrd_script(file_name) != 0;
    }
  }

  const int32_t divisions = info->divisions > 0 ? info->divisions : 1;
  add_beat_marks(divisions);
  map_channels();
  int32_t samples = 0;
  std::vector<MidiEvent> events = convert_event_list(divisions, output_rate(), &samples);
  if (events.empty()) {
    give_back();
    return {};
  }
  info->samples = samples;
  if (!info->first_text) info->first_text = std::string();
  info->loaded = 1;
  *event_count = static_cast<int32_t>(events.size());
  *total_samples = samples;
  return events;
}

}  // namespace ondalyre
