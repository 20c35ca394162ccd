#pragma once
// What the GUI tests share: a fresh process state (settings, instruments,
// engine, output modes, the GUI interface selected and opened), a sine
// instrument on program 0, songs written as Standard MIDI Files into a
// temporary directory, and a view that records what the core tells the
// windows.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/text_code.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "gui/gui_interface.h"
#include "gui/gui_view.h"
#include "gui/ini_settings.h"
#include "gui/player.h"
#include "instruments/instrument_loader.h"
#include "instruments/tone_banks.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "readers/song_info.h"
#include "support/gus_patch_writer.h"
#include "support/smf_builder.h"

namespace ondalyre::test {

// Records every call of the core, from any thread.
class RecordingView : public GuiView {
 public:
  void console_text(const std::string& text) override { add(console, text); }
  void debug_text(const std::string& text) override { add(debug, text); }
  void alert(const std::string& text) override { add(alerts, text); }
  void play_state_changed(int state) override {
    std::lock_guard<std::mutex> guard(lock);
    states.push_back(state);
  }

  std::vector<std::string> console_lines() {
    std::lock_guard<std::mutex> guard(lock);
    return console;
  }
  std::vector<std::string> debug_lines() {
    std::lock_guard<std::mutex> guard(lock);
    return debug;
  }
  std::vector<std::string> alert_texts() {
    std::lock_guard<std::mutex> guard(lock);
    return alerts;
  }
  std::vector<int> state_changes() {
    std::lock_guard<std::mutex> guard(lock);
    return states;
  }
  // The "rc" values the player threads reported, in order.
  std::vector<int> return_codes() {
    std::vector<int> out;
    for (const std::string& line : debug_lines())
      if (line.rfind("MidiPlayThread : rc ", 0) == 0) out.push_back(std::stoi(line.substr(20)));
    return out;
  }
  int lines_starting(const std::string& prefix) {
    int n = 0;
    for (const std::string& line : debug_lines()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  void add(std::vector<std::string>& to, const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    to.push_back(text);
  }
  std::mutex lock;
  std::vector<std::string> console, debug, alerts;
  std::vector<int> states;
};

// Polls `done` every 5 ms for at most `limit`.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class GuiFixture {
 public:
  GuiFixture() {
    dir = std::filesystem::temp_directory_path() /
          ("gui_test_" + std::to_string(getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::create_directories(dir);
    reset_process();
  }
  ~GuiFixture() {
    gui_interface().reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Everything as a fresh program has it, the GUI interface opened and the
  // raw writer selected at 22050 Hz writing into `raw_path`.
  void reset_process() {
    reset_settings();
    reset_text_code_state();
    reset_song_infos();
    current_song_info() = nullptr;
    reset_instrument_tables();
    reset_engine_state();
    reset_play_queue();
    set_play_queue_immediate(true);
    reset_play_modes();
    reset_ini_settings();
    GuiInterface& ui = gui_interface();
    ui.reset();
    ctl_interface_list() = {&ui};
    selected_ctl() = &ui;
    wrd_tracer_list() = {null_wrd_tracer()};
    selected_wrd_tracer() = null_wrd_tracer();
    ui.open(false, false);
    raw_path = (dir / "out.raw").string();
    PlayMode* raw = find_play_mode('r');
    raw->rate = 22050;
    raw->output_name = raw_path;
    selected_play_mode() = raw;
  }

  // A looping sine on program 0 of tone bank 0.
  bool install_sine() {
    const std::string path = (dir / "sine.pat").string();
    GusPatchSpec spec = simple_patch(sine_wave(100, 1, 20000));
    spec.samples[0].looping = true;
    spec.samples[0].loop_end = 100;
    if (!write_gus_patch_file(path, spec)) return false;
    Instrument* ins = load_patch_file(path.c_str(), -1, -1, -1, 0, 0, 0, nullptr);
    if (ins == nullptr) return false;
    alloc_instrument_bank(false, 0).tone[0].instrument = ins;
    return true;
  }

  // A song of `notes` quarter notes at 120 beats a minute (0.5 s each).
  std::string write_song(const std::string& name, int notes, int first_note = 60) {
    return write_song_at(name, notes, 500000, first_note);
  }
  // A song that plays for hours: stopping it is the only way it ends while a
  // test waits.
  std::string write_long_song(const std::string& name) {
    return write_song_at(name, 3000, 8000000, 60);
  }
  std::string write_song_at(const std::string& name, int notes, uint32_t tempo, int first_note) {
    SmfBuilder smf(0, 480);
    SmfTrack& t = smf.track();
    t.tempo(0, tempo);
    for (int i = 0; i < notes; ++i)
      t.note_on(i == 0 ? 0 : 60, 0, first_note + i % 12, 100).note_off(420, 0, first_note + i % 12);
    const std::string path = (dir / name).string();
    return smf.write(path) ? path : std::string();
  }

  std::filesystem::path dir;
  std::string raw_path;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace ondalyre::test
