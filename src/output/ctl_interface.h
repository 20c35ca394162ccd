#pragma once
// The user-interface record: the operations through which the program prints
// messages, the engine reports what it plays and the interface passes commands
// back. One interface is selected for the run (`ctl`); it is opened once at
// start-up and closed at exit. `message` may be called from any thread; every
// other operation runs on the engine's thread.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace ondalyre {

// Message kinds.
enum : int {
  MSG_INFO = 0,
  MSG_WARNING = 1,
  MSG_ERROR = 2,
  MSG_FATAL = 3,
  MSG_TEXT = 8,
};

// Message levels.
enum : int {
  LEVEL_NORMAL = 0,
  LEVEL_VERBOSE = 1,
  LEVEL_NOISY = 2,
  LEVEL_DEBUG = 3,
  LEVEL_DEBUG_DETAIL = 4,
};

class CtlInterface {
 public:
  CtlInterface(std::string description, int id_character)
      : description(std::move(description)), id_character(id_character) {}
  virtual ~CtlInterface() = default;

  std::string description;
  int id_character;
  int verbosity = 0;
  int trace_playing = 0;
  int opened = 0;

  // 0 = success.
  virtual int open(bool using_stdin, bool using_stdout) = 0;
  // Plays the names in turn; returns the program's exit status.
  virtual int play_list(const std::vector<std::string>& names) = 0;
  virtual void close() = 0;
  // A control code (0 = none) and its argument.
  virtual int read_command(int32_t* value) = 0;
  // The formatted text of one message; `vmessage` decides whether it shows.
  virtual int vmessage(int kind, int level, const char* format, va_list args) = 0;
  virtual void refresh_display() = 0;
  virtual void reset_display() = 0;
  virtual void show_file_name(const char* name) = 0;
  virtual void show_total_time(int32_t samples) = 0;
  virtual void show_current_time(int32_t samples) = 0;
  virtual void show_voice(int slot) = 0;
  virtual void show_master_volume(int percent) = 0;
  virtual void show_program(int channel, int program) = 0;
  virtual void show_volume(int channel, int value) = 0;
  virtual void show_expression(int channel, int value) = 0;
  virtual void show_panning(int channel, int value) = 0;
  virtual void show_sustain(int channel, int value) = 0;
  virtual void show_pitch_bend(int channel, int value) = 0;
  // The optional slot: false when this interface has no text display, in which
  // case the engine prints text events itself when tracing.
  virtual bool has_show_text() const { return false; }
  // The keys the interface reads while a song plays, as lines for the usage
  // text (each ending in a newline); empty when it reads none.
  virtual std::string key_help() const { return {}; }
  virtual void show_text(int /*code*/) {}

  // printf-style entry to `vmessage`.
  int message(int kind, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // Whether a message of this kind and level passes the verbosity threshold.
  bool shows(int kind, int level) const {
    return kind == MSG_ERROR || kind == MSG_FATAL || level <= verbosity;
  }
};

// The selected interface of the current synthesizer (never null once
// start-up has selected one).
CtlInterface*& selected_ctl();

// The current synthesizer's interface registry, searched by -i; the program
// fills it before start-up (its first entry is the default selection).
std::vector<CtlInterface*>& ctl_interface_list();
// The interface with that id letter, or null.
CtlInterface* find_ctl_interface(int id_character);

// Sends a message through the selected interface; before an interface is
// selected the text goes to standard error.
int message(int kind, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vmessage(int kind, int level, const char* format, va_list args);
// Whether `message` would show this kind and level now: the selected
// interface's threshold, or before one is selected, errors and normal-level
// messages only.
bool message_shown(int kind, int level);

}  // namespace ondalyre
