#pragma once
// What every harness shares: a silent interface (messages are formatted, so
// format faults still show, and then dropped), a private scratch directory
// made once per process for inputs that must be files, the reset of the
// process-wide state the readers touch, called before and after each input,
// and the ways an input is fed: through a stream that cannot seek, to a
// decoder, or to read_song.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "instruments/instrument_loader.h"
#include "instruments/soundfont.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "readers/event_list.h"
#include "readers/read_song.h"
#include "readers/smf_reader.h"
#include "readers/song_info.h"
#include "readers/song_text.h"
#include "streams/file_open.h"
#include "streams/url_stream.h"
#include "support/null_ctl.h"

namespace ondalyre::fuzz {

// Formats every message (through the test interface base) and drops it.
class QuietCtl : public test::NullCtl {
 public:
  QuietCtl() : NullCtl("Quiet interface", 'Q') { verbosity = LEVEL_DEBUG_DETAIL; }
};

inline QuietCtl& quiet_ctl() {
  static QuietCtl ctl;
  return ctl;
}

// The scratch directory of this process (made on first use, removed at exit).
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ondalyre-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

inline const std::string& scratch_dir() {
  static const ScratchDir dir;
  return dir.path;
}

// Writes the input to `file` in the scratch directory; the full path.
inline std::string write_scratch_file(const char* file, const uint8_t* data, size_t size) {
  std::string path = scratch_dir() + "/" + file;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

// Back to the start-up state of every table a reader fills, with the quiet
// interface selected and a 44100 Hz output mode.
inline void reset_reader_state() {
  free_event_list();
  clear_song_text();
  reader_state() = ReaderState{};
  reset_song_infos();
  reset_soundfonts();
  reset_instrument_tables();
  free_instrument_cache();
  set_instrument_load_poll(nullptr);
  clear_search_path();
  reset_settings();
  reset_play_modes();
  selected_play_mode()->rate = 44100;
  quiet_ctl().verbosity = LEVEL_DEBUG_DETAIL;
  quiet_ctl().trace_playing = 0;
  selected_ctl() = &quiet_ctl();
}

// Hands out the bytes from `data` to `data + size` front to back, at most
// `chunk` of them a call; the input callback of a decoder.
class ByteFeed {
 public:
  ByteFeed(const uint8_t* data, size_t size, size_t chunk = SIZE_MAX)
      : data_(data), size_(size), chunk_(chunk) {}
  int operator()(void* buffer, int n) {
    const size_t take = std::min({static_cast<size_t>(n), chunk_, size_ - at_});
    std::memcpy(buffer, data_ + at_, take);
    at_ += take;
    return static_cast<int>(take);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t chunk_;
  size_t at_ = 0;
};

// A stream over the input that can only be read, at most `chunk` bytes a call.
class OneWaySource final : public UrlStream {
 public:
  OneWaySource(const uint8_t* data, size_t size, size_t chunk = SIZE_MAX)
      : UrlStream(URL_FILE), feed_(data, size, chunk) {}
  int read(void* buffer, int n) override { return feed_(buffer, n); }

 private:
  ByteFeed feed_;
};

inline StreamPtr one_way_stream(const uint8_t* data, size_t size, size_t chunk = SIZE_MAX) {
  return StreamPtr(std::make_unique<OneWaySource>(data, size, chunk).release());
}

// Reads a decoder's output, `block` bytes a call (4093 at most), until it
// ends or 4 MB have come out.
template <typename Decoder>
void drain_decoder(Decoder& decoder, int block) {
  std::vector<unsigned char> out(4093);
  long total = 0;
  int got;
  while (total < (1 << 22) && (got = decoder.read(out.data(), block)) > 0) total += got;
}

// Reads the song on `stream` through read_song under the file name `name`;
// stops the process unless an array that came out starts with ME_NONE, ends
// with ME_EOT and holds as many events as read_song counted. `samples`, when
// given, receives the song's length.
inline std::vector<MidiEvent> read_checked_song(StreamPtr stream, const char* name,
                                                int32_t* samples = nullptr) {
  auto file = std::make_unique<OpenedFile>();
  file->stream = std::move(stream);
  int32_t count = 0;
  int32_t length = 0;
  std::vector<MidiEvent> events = read_song(*file, &count, &length, name);
  if (!events.empty() && (events.front().type != ME_NONE || events.back().type != ME_EOT ||
                          count != static_cast<int32_t>(events.size())))
    __builtin_trap();
  if (samples != nullptr) *samples = length;
  return events;
}

inline std::vector<MidiEvent> read_checked_song(const uint8_t* data, size_t size,
                                                const char* name) {
  return read_checked_song(open_memory_stream(std::vector<unsigned char>(data, data + size)), name);
}

}  // namespace ondalyre::fuzz
