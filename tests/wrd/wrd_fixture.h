#pragma once
// Shared set-up for the WRD tests: reads a script text into the working list
// of a song with chosen divisions (and, if wanted, song events already in
// it), and writes what the script produced as compact lines:
//   "<tick>:<code>=<argument>"  an ME_WRD event
//   "<tick>:<code>'<text>'"     a text line or text command (its stored text)
//   "<tick>:EOT"                the song end the script put in

#include <string>
#include <vector>

#include "readers/event_list.h"
#include "readers/reader_fixture.h"
#include "readers/song_info.h"
#include "readers/song_text.h"
#include "streams/file_open.h"
#include "wrd/wrd_codes.h"
#include "wrd/wrd_lexer.h"
#include "wrd/wrd_reader.h"

namespace ondalyre::test {

class WrdTest : public ReaderTest {
 protected:
  // Reads `script` for a song of `divisions` whose working list already
  // holds `song` (tick-timed); returns the working list without its head.
  std::vector<MidiEvent> read_script(const std::string& script, int divisions = 480,
                                     const std::vector<MidiEvent>& song = {}) {
    SongInfo* info = get_song_info("wrd-test.mid", true);
    info->divisions = divisions;
    current_song_info() = info;
    start_event_list();
    for (const MidiEvent& e : song) add_event(e);
    OpenedFilePtr file = open_text_file(script.data(), static_cast<long>(script.size()), 0);
    read_wrd_file(*file);
    std::vector<MidiEvent> events;
    for_each_working_event([&](MidiEvent& e) { events.push_back(e); });
    events.erase(events.begin());
    return events;
  }

  static bool carries_text(int code) {
    switch (code) {
      case WRD_TEXT:
      case WRD_ESC:
      case WRD_EXEC:
      case WRD_PALCHG:
      case WRD_PATH:
      case WRD_PLOAD:
      case WRD_REM:
      case WRD_REMARK:
        return true;
      default:
        return false;
    }
  }

  static std::vector<std::string> lines(const std::vector<MidiEvent>& events) {
    std::vector<std::string> out;
    for (const MidiEvent& e : events) {
      const std::string at = std::to_string(e.time) + ":";
      if (e.type == ME_EOT) {
        out.push_back(at + "EOT");
      } else if (e.type == ME_WRD && carries_text(e.channel)) {
        const char* text = get_song_text(event_argument(e));
        out.push_back(at + std::to_string(e.channel) + "'" +
                      (text && *text ? std::string(text + 1) : std::string()) + "'");
      } else if (e.type == ME_WRD) {
        out.push_back(at + std::to_string(e.channel) + "=" + std::to_string(event_argument(e)));
      }
    }
    return out;
  }

  std::vector<std::string> script_lines(const std::string& script, int divisions = 480) {
    return lines(read_script(script, divisions));
  }
};

inline std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

}  // namespace ondalyre::test
