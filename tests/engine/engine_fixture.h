#pragma once
// Common set-up for the engine tests: a fresh synthesizer (built-in
// settings, engine state and play queue, no song record, no instruments) with
// the scripted interface and recording output mode selected.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "instruments/instrument_loader.h"
#include "instruments/tone_banks.h"
#include "readers/midi_event.h"
#include "readers/song_info.h"
#include "support/fresh_synth.h"
#include "support/gus_patch_writer.h"
#include "support/script_ctl.h"

namespace ondalyre::test {

inline MidiEvent ev(int32_t time, uint8_t type, uint8_t channel = 0, uint8_t a = 0, uint8_t b = 0) {
  MidiEvent e;
  e.time = time;
  e.type = type;
  e.channel = channel;
  e.a = a;
  e.b = b;
  return e;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { use_doubles(); }
  // Puts the interface and the output mode back to their first state and
  // selects them in the synthesizer bound now (a case that starts over on a
  // synthesizer of its own calls it again).
  void use_doubles() {
    ctl.reset();
    ctl.trace_playing = 0;
    ctl.text_slot = false;
    ctl.render_position = [] { return engine().song.song_position; };
    out.reset();
    ctl.install();
    out.install();
  }

  // Puts a looping sine patch (no envelope) into tone bank 0 at `program`.
  static bool install_sine(int program) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("engine_sine_" + std::to_string(getpid()) + ".pat"))
                                 .string();
    GusPatchSpec spec = simple_patch(sine_wave(100, 1, 20000));
    spec.samples[0].looping = true;
    spec.samples[0].loop_end = 100;
    if (!write_gus_patch_file(path, spec)) return false;
    Instrument* ins = load_patch_file(path.c_str(), -1, -1, -1, 0, 0, 0, nullptr);
    std::filesystem::remove(path);
    if (ins == nullptr) return false;
    alloc_instrument_bank(false, 0).tone[program].instrument = ins;
    return true;
  }

  // Makes `events` the current song (as play_event_list does) at position 0.
  void load(const std::vector<MidiEvent>& events) {
    song_events = events;
    SongState& s = engine().song;
    s.event_list = song_events.data();
    s.event_count = static_cast<int32_t>(song_events.size());
    s.song_length = song_events.back().time;
    reposition(0);
  }

  // A song of `seconds` with a note every half second (never ends early).
  static std::vector<MidiEvent> notes_song(int rate, int seconds) {
    std::vector<MidiEvent> e;
    for (int i = 0; i < seconds * 2; ++i) {
      e.push_back(ev(i * rate / 2, ME_NOTEON, 0, 60, 100));
      e.push_back(ev(i * rate / 2 + rate / 4, ME_NOTEOFF, 0, 60, 0));
    }
    e.push_back(ev(seconds * rate, ME_EOT));
    return e;
  }

  FreshSynth synth_;
  ScriptCtl ctl;
  RecordingPlayMode out{22050};
  std::vector<MidiEvent> song_events;
};

}  // namespace ondalyre::test
