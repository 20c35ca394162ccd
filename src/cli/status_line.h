#pragma once
// The one-line playing status of the terminal interface, as text: elapsed and
// total time, a progress bar, the sounding voices, the master volume and the
// song's title. Pure formatting, no terminal needed; the result never holds a
// control character and never needs more than `width` - 1 columns, so that
// writing it after a carriage return never wraps.

#include <cstdint>
#include <string>
#include <string_view>

namespace ondalyre {

struct StatusInfo {
  int32_t current_samples = 0;  // song time played
  int32_t total_samples = 0;    // song length; 0 or less when unknown
  int rate = 22050;             // output samples per second
  int voices = 0;               // voices sounding
  int master_volume = 70;       // percent
  bool paused = false;
  std::string title;  // title or file name, as the song has it
};

constexpr int STATUS_BAR_WIDTH = 20;

// "m:ss" (minutes grow past 59) for a sample count; "-:--" when unknown.
std::string format_play_time(int64_t samples, int rate);

std::string format_status_line(const StatusInfo& info, int width);

// A karaoke line for the line above the status line: printable, within
// `width` - 1 columns (its latest syllables when it is longer).
std::string format_lyric_line(std::string_view lyric, int width);

// `text` with every control character (C0, DEL, and the C1 controls in
// their UTF-8 form) replaced by a blank, so that song-provided text cannot
// move the cursor or change the terminal's state.
std::string printable_text(std::string_view text);
// The same in place; with `keep_line_breaks` LF and TAB stay.
void blank_controls(std::string& text, bool keep_line_breaks);

}  // namespace ondalyre
