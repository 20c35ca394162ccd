#pragma once
// Test doubles for the engine's two partners: ScriptCtl, an interface whose
// read_command hands out a script of control codes (each made available once
// the render position, read through `render_position`, reaches a chosen sample, or
// at once) and which records every report the engine makes; and RecordingPlayMode, an output
// mode that keeps the mixed values it is given and the calls it receives,
// with an optional fake played_samples.
//
// install() selects the double for the run; the destructor restores the
// previous selection.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "output/ctl_interface.h"
#include "output/play_mode.h"

namespace ondalyre::test {

struct CtlCall {
  std::string op;    // "show_volume", "show_program", "message", ...
  int a = 0;         // channel (or the single value)
  int b = 0;         // value
  std::string text;  // messages and file names
};

class ScriptCtl : public CtlInterface {
 public:
  ScriptCtl();
  ~ScriptCtl() override;

  // Commands are handed out in the order they were added, each one once it
  // is available:
  // at the first read_command once song_position >= position;
  void at_position(int32_t position, int code, int32_t value = 0);
  // at the n-th read_command (counting from 1) or later;
  void at_read(int n, int code, int32_t value = 0);
  // at the next read_command.
  void push(int code, int32_t value = 0) { at_position(INT32_MIN, code, value); }
  // Commands still queued.
  size_t pending_commands() const { return script_.size(); }
  void install();
  // Forgets the script, the calls and the counters.
  void reset();

  std::vector<CtlCall> calls;
  // The render position that at_position commands wait for (the engine
  // tests read the engine's); without it they are never handed out.
  std::function<int32_t()> render_position;
  int read_count = 0;      // read_command calls
  bool text_slot = false;  // has_show_text result

  // Calls with that op name (in order).
  std::vector<CtlCall> calls_named(const std::string& op) const;
  // Texts of messages containing `part`.
  std::vector<std::string> messages_containing(const std::string& part) const;
  void clear_calls() { calls.clear(); }

  int open(bool, bool) override { return 0; }
  int play_list(const std::vector<std::string>&) override { return 0; }
  void close() override {}
  int read_command(int32_t* value) override;
  int vmessage(int kind, int level, const char* format, va_list args) override;
  void refresh_display() override { record("refresh_display", 0, 0); }
  void reset_display() override { record("reset_display", 0, 0); }
  void show_file_name(const char* name) override;
  void show_total_time(int32_t samples) override { record("show_total_time", samples, 0); }
  void show_current_time(int32_t samples) override { record("show_current_time", samples, 0); }
  void show_voice(int slot) override { record("show_voice", slot, 0); }
  void show_master_volume(int percent) override { record("show_master_volume", percent, 0); }
  void show_program(int ch, int v) override { record("show_program", ch, v); }
  void show_volume(int ch, int v) override { record("show_volume", ch, v); }
  void show_expression(int ch, int v) override { record("show_expression", ch, v); }
  void show_panning(int ch, int v) override { record("show_panning", ch, v); }
  void show_sustain(int ch, int v) override { record("show_sustain", ch, v); }
  void show_pitch_bend(int ch, int v) override { record("show_pitch_bend", ch, v); }
  bool has_show_text() const override { return text_slot; }
  void show_text(int code) override { record("show_text", code, 0); }

  // Display refreshes and time shows are frequent; off by default.
  bool record_frequent = false;

 private:
  struct Command {
    int32_t at;
    int read;
    int code;
    int32_t value;
  };
  void record(const char* op, int a, int b);
  std::deque<Command> script_;
  CtlInterface* previous_ = nullptr;
  bool installed_ = false;
};

class RecordingPlayMode : public PlayMode {
 public:
  explicit RecordingPlayMode(int rate = 22050, int encoding = PE_16BIT | PE_SIGNED);
  ~RecordingPlayMode() override;
  void install();
  // Forgets what was output and the counters (rate and encoding stay).
  void reset();

  int open() override { return 0; }
  void close() override {}
  void output_data(int32_t* buffer, int32_t frames) override;
  int drain(const DrainHooks& hooks) override;
  void purge() override;
  bool has_played_samples() const override { return static_cast<bool>(fake_played); }
  int32_t played_samples() override { return fake_played ? fake_played() : -1; }
  int pending() override { return pending_frames; }
  // Reports a failed output (a full disk, a closed pipe) once this many frames
  // were written; -1 never.
  bool output_failed() const override {
    return fail_after_frames >= 0 && frames >= fail_after_frames;
  }

  // Every value handed to output_data, in order (frames * channels values).
  std::vector<int32_t> values;
  // Frames of each output_data call.
  std::vector<int32_t> pieces;
  int64_t frames = 0;
  int drains = 0;
  DrainHooks last_drain_hooks;  // what the last drain was given
  int purges = 0;
  int drain_result = 0;
  int pending_frames = 0;
  // When set, played_samples returns its result.
  std::function<int32_t()> fake_played;
  int64_t fail_after_frames = -1;

 private:
  PlayMode* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace ondalyre::test
