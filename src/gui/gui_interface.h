#pragma once
// The GUI's user-interface record 'w' "GUI interface": the engine reports to
// it on the player thread (times, voices, notes, levels, programs go into
// PanelData), reads its commands from the CommandRing, and its messages go to
// the console window. It owns the GUI core the windows use: the ring, the
// panel data, the playlist and the player.
//
// Windows attach a GuiView (set_view); until one is attached, console and
// debug lines are kept (the last MAX_PENDING_LINES of each) and handed over
// on attach.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/command_ring.h"
#include "gui/gui_view.h"
#include "gui/panel_data.h"
#include "gui/playlist.h"
#include "output/ctl_interface.h"

namespace ondalyre {

class Player;

class GuiInterface : public CtlInterface {
 public:
  static constexpr size_t MESSAGE_MAX = 10239;
  static constexpr size_t MAX_PENDING_LINES = 500;

  GuiInterface();
  ~GuiInterface() override;

  int open(bool using_stdin, bool using_stdout) override;
  // Adds the names to the playlist and runs the player loop with autostart
  // until the player quits.
  int play_list(const std::vector<std::string>& names) override;
  void close() override;
  // Also moves the shown time on while the device plays a song's tail.
  int read_command(int32_t* value) override;
  int vmessage(int kind, int level, const char* format, va_list args) override;
  void refresh_display() override;
  void reset_display() override;
  void show_file_name(const char* name) override;
  void show_total_time(int32_t samples) override;
  // The panel's time (and the media keys' Position) is the one being heard
  // when the output mode tells what it has played, else `samples` (the
  // render position); while paused it stays.
  void show_current_time(int32_t samples) override;
  void show_voice(int slot) override;
  void show_master_volume(int percent) override;
  void show_program(int channel, int program) override;
  void show_volume(int channel, int value) override;
  void show_expression(int channel, int value) override;
  void show_panning(int channel, int value) override;
  void show_sustain(int channel, int value) override;
  void show_pitch_bend(int channel, int value) override;
  bool has_show_text() const override { return true; }
  void show_text(int code) override;

  CommandRing& ring() { return ring_; }
  Panel& panel() { return panel_; }
  Playlist& playlist() { return playlist_; }
  Player& player() { return *player_; }

  // The windows' view; null detaches. Calls into the view are made under a
  // lock, so after set_view(nullptr) returns no call is running.
  void set_view(GuiView* view);
  // A line for the debug window.
  void debug_text(const std::string& text);
  // Runs `f` with the attached view (not at all without one).
  template <typename F>
  void with_view(F&& f) {
    std::lock_guard<std::mutex> guard(view_lock_);
    if (view_ != nullptr) f(*view_);
  }

  // Back to a fresh record: settings of the interface, ring, panel, playlist
  // and player (tests; nothing may be playing).
  void reset();

  // The updaters the queued slots run (on the player thread).
  void note_update_packed(int32_t packed);
  void program_update(int channel, int program);
  void volume_update(int channel, int value);
  void expression_update(int channel, int value);
  void panning_update(int channel, int value);
  void sustain_update(int channel, int value);
  void text_update(uint16_t code);

 private:
  void count_voices();
  // The current time from the device's position, when it can tell it.
  void show_heard_time();

  CommandRing ring_;
  Panel panel_;
  Playlist playlist_;
  std::unique_ptr<Player> player_;
  // The length of the song being played, from its show_total_time; 0 before
  // (player threads only, one at a time).
  std::atomic<int32_t> total_samples_{0};

  std::mutex view_lock_;
  GuiView* view_ = nullptr;
  std::deque<std::string> pending_console_;
  std::deque<std::string> pending_debug_;
};

// The program's interface (one per process).
GuiInterface& gui_interface();

}  // namespace ondalyre
