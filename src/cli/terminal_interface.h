#pragma once
// The terminal interface 'd' "Terminal interface" of the ondalyre program.
// Messages go to standard error, one whole line per call, from any thread.
// When standard error is a terminal (not a dumb one) and no WRD tracer draws
// on the terminal (-Ww, -Wt), a status line (time, bar, voices, master
// volume, title) is kept at the bottom, with the karaoke line being sung
// above it; when standard input is a terminal and
// songs do not come from "-", keys are read in raw mode and become control
// codes through read_command. SIGINT and SIGTERM become CTL_QUIT at the next
// block, and the terminal mode is restored on every exit path.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/ctl_interface.h"

namespace ondalyre {

class TerminalInterface : public CtlInterface {
 public:
  TerminalInterface();
  ~TerminalInterface() override;

  int open(bool using_stdin, bool using_stdout) override;
  int play_list(const std::vector<std::string>& names) override;
  void close() override;
  int read_command(int32_t* value) override;
  int vmessage(int kind, int level, const char* format, va_list args) override;
  void refresh_display() override;
  void reset_display() override;
  void show_file_name(const char* name) override;
  void show_total_time(int32_t samples) override;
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
  std::string key_help() const override;
  void show_text(int code) override;

  // What play_list calls for each name (play_song_file unless a test sets
  // another); it returns the control code that ended the song, or -1.
  using SongPlayer = std::function<int(const std::string&)>;
  void set_song_player(SongPlayer player);

  struct State;

 private:
  // The karaoke line sung so far goes out as a text line of its own.
  void finish_lyric_line();

  std::unique_ptr<State> state_;
};

// The program's interface (one per process; what the interface registry of
// ondalyre holds).
TerminalInterface& terminal_interface();

}  // namespace ondalyre
