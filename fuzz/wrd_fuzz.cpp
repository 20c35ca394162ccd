// Fuzzes WRD scripts: the first byte picks the song's divisions, the rest is
// the script, read into the working list of a one-note song. The list must
// stay in time order and still convert to sample time (the song plays
// whatever the script holds); then every WRD event goes through the dumb,
// TTY and console tracers, the console one shown through the ANSI presenter.

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "readers/song_convert.h"
#include "wrd/ansi_screen_presenter.h"
#include "wrd/console_wrd_tracer.h"
#include "wrd/dumb_wrd_tracer.h"
#include "wrd/tty_wrd_tracer.h"
#include "wrd/wrd_reader.h"

using namespace ondalyre;

namespace {

std::FILE* null_output() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::reset_reader_state();
  const int32_t divisions = 1 + data[0] * 8;
  SongInfo* info = get_song_info("fuzz.mid", true);
  info->divisions = divisions;
  current_song_info() = info;
  start_event_list();
  add_tempo_event(0, 500000);
  MidiEvent note;
  note.type = ME_NOTEON;
  note.a = 60;
  note.b = 100;
  add_event(note);
  note.time = 4 * divisions;
  note.type = ME_NOTEOFF;
  add_event(note);

  OpenedFilePtr file =
      open_text_file(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1), 0);
  if (!file) __builtin_trap();
  read_wrd_file(*file);
  close_file(std::move(file));

  int32_t previous = 0;
  for_each_working_event([&](MidiEvent& e) {
    if (e.time < previous) __builtin_trap();
    previous = e.time;
  });

  static ConsoleWrdTracer console;
  static DumbWrdTracer dumb(null_output());
  static TtyWrdTracer tty(null_output());
  std::string shown;
  console.open("");
  console.set_presenter(std::make_unique<AnsiScreenPresenter>(
      [&](std::string_view s) { shown.append(s.substr(0, 64)); }, 80, 25, "UTF8"));
  dumb.open("");
  tty.open("");
  selected_wrd_tracer() = &console;
  reader_state().wrd_enabled = true;
  add_beat_marks(divisions);
  map_channels();
  int32_t samples = 0;
  const std::vector<MidiEvent> events = convert_event_list(divisions, 44100, &samples);
  if (events.empty() || events.back().type != ME_EOT) __builtin_trap();
  for (const MidiEvent& e : events) {
    if (e.type != ME_WRD) continue;
    for (WrdTracer* t : {static_cast<WrdTracer*>(&console), static_cast<WrdTracer*>(&dumb),
                         static_cast<WrdTracer*>(&tty)})
      t->apply(e.channel, event_argument(e));
  }
  console.end();
  dumb.end();
  tty.end();
  console.close();
  selected_wrd_tracer() = null_wrd_tracer();
  fuzz::reset_reader_state();
  return 0;
}
