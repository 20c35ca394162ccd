#pragma once
// What the GUI core tells its windows. The core calls these from the start
// thread and the player threads; an implementation that owns widgets posts
// the work to the UI thread and returns at once (it must never wait for the
// UI thread, which may itself be waiting for a player to stop).

#include <string>

#include "wrd/text_screen.h"

namespace ondalyre {

class GuiView {
 public:
  virtual ~GuiView() = default;
  // A line for the console window (messages) or the debug window (the
  // player's own diagnostics).
  virtual void console_text(const std::string& /*text*/) {}
  virtual void debug_text(const std::string& /*text*/) {}
  // The play state changed (play_state.h).
  virtual void play_state_changed(int /*state*/) {}
  // PanelData changed enough to draw again: the 50 ms passes while a song
  // plays, and once after the player went idle.
  virtual void panel_update() {}
  // A new song starts or the player went idle: the panel, canvas and progress
  // bar start over.
  virtual void display_reset() {}
  // The playlist or its current entry changed.
  virtual void list_changed() {}
  // Something the user must hear of at once (the output cannot be opened):
  // shown once, without waiting for an answer.
  virtual void alert(const std::string& /*text*/) {}
  // The console WRD tracer drew into its text screen; `bells` rang since
  // the last one. The screen is the tracer's own: copy what is kept.
  virtual void wrd_screen(const TextScreen& /*screen*/, int /*bells*/) {}
};

}  // namespace ondalyre
