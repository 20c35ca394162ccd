#pragma once
// The player: the loop that decides what plays next (on the start thread),
// one MidiPlayThread per song (it opens the output mode, plays the current
// playlist entry with play_song_file and closes the mode), and the
// operations the windows call (start, stop, pause, next, previous).
//
// Two thread slots take turns: a new player thread starts on the spare slot
// and waits, sending CTL_STOP every 200 ms, until the thread of the current
// slot is done; so the engine never runs on two threads. No thread is ever
// killed: quitting makes the audio device give up its waits and sends
// CTL_QUIT through the ring until the engine has stopped, then joins the
// player threads (finish_quit), so that nothing the engine uses goes away
// under it; PLAY_QUIT, once set, stays. A program that must not wait without
// bound for that waits for the start thread a bounded time instead.
//
// An output mode that writes a file plays the list once into one file, as
// the terminal program does: the file is created when the first song has
// been read, the songs follow each other in it, and it is closed (its
// header patched) when the last entry ends, when the user stops, or at quit;
// then the player is idle and its note says the file is complete. An output
// that cannot be opened leaves a note too, and the first time in a run the
// view is alerted.

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gui/play_state.h"

namespace ondalyre {

class GuiInterface;
class PlayMode;
class RunOutput;

class Player {
 public:
  explicit Player(GuiInterface& ui);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int play_state() const { return play_state_.load(); }
  // Sets the state and wakes the loop; PLAY_QUIT is never replaced.
  void set_play_state(int state);
  bool paused() const { return paused_.load() != 0; }
  bool playing() const { return play_state() == PLAY_PLAYING; }

  void stop_player(int code);
  void start_player(int code);
  void play_or_resume();
  int toggle_pause();
  void resume_play();
  void play_next();
  void play_previous();
  // The amplification in percent (0..800) from the volume bar or the media
  // keys: while a song plays the difference goes to the engine through the
  // ring; otherwise the next song starts with it. False when it already was.
  bool set_volume(int percent);
  // Moves the song being played to `centiseconds`, counted at the output
  // mode's rate as the panel's times are.
  void jump_to(int64_t centiseconds);

  // Runs until PLAY_QUIT; then finish_quit.
  void player_loop(bool autostart);

  // PLAY_QUIT, the device's waits interrupted and CTL_QUIT to the engine;
  // returns at once.
  void request_quit();
  // Waits until no player thread runs, repeating the interrupt and CTL_QUIT
  // every 10 ms, and joins them.
  void finish_quit();

  // Whether no player thread runs on either slot.
  bool idle_slots() const;

  // What the panel says while nothing plays (the file written, the output
  // that cannot be opened); empty otherwise.
  std::string note() const;

 private:
  struct Slot {
    std::thread thread;
    std::atomic<int> done{1};
  };

  void midi_play_thread(int own);
  // The output for the song about to play: 0, or -1 after the messages.
  int open_output(PlayMode& mode);
  // After the song of slot `own` ended with `rc`: true when the list's pass
  // into a file is over (the file then closed and noted).
  bool close_output(PlayMode& mode, int rc, int own);
  void finish_file();
  void set_note(std::string note);
  // The engine's song-read hook while a file is written.
  static int file_song_read();
  void sleep_ms(int ms);
  int current_slot() const { return current_.load(); }

  GuiInterface& ui_;
  std::atomic<int> play_state_{PLAY_IDLE};
  std::atomic<int> paused_{0};
  std::array<Slot, 2> slots_;
  std::atomic<int> current_{0};
  // Songs that failed one after the other since one last played: once
  // every entry of the list has failed, the loop stops stepping.
  std::atomic<size_t> failures_in_a_row_{0};
  std::mutex start_lock_;  // start_player and quitting, never held while waiting
  std::mutex state_lock_;  // play state changes and their report to the view

  // The file of the list's pass (player threads only, one at a time, and
  // finish_quit once they are joined).
  std::unique_ptr<RunOutput> file_run_;
  std::atomic<bool> open_failure_alerted_{false};
  mutable std::mutex note_lock_;
  std::string note_;

  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace ondalyre
