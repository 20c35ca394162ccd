/*
 * Plays the list one song per thread, with two slots so that a new thread can wait while the old
 * one lets go of the engine. player_loop() reacts to the play state: it requests a start, and
 * midi_play_thread() plays the current entry and leaves PLAY_FINISHED, PLAY_FAILED or PLAY_IDLE,
 * from which the loop picks the next step. Commands to a running song travel through the ring. A
 * device is opened and closed around each song, whereas file output keeps one RunOutput across the
 * songs of a pass. PLAY_QUIT is final, and the loop then waits for the threads.
 */
#include "gui/player.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/run_output.h"
#include "core/settings.h"
#include "engine/play_song.h"
#include "gui/gui_interface.h"
#include "gui/ini_settings.h"
#include "output/audio_device.h"
#include "output/control_codes.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"

namespace ondalyre {

namespace {

// Replaces a code that would not stop the song with CTL_STOP, so that stop_player() cannot send a
// harmless command.
int stop_code(int code) { return is_stop_code(code) ? code : CTL_STOP; }

}  // namespace

Player::Player(GuiInterface& ui) : ui_(ui) {}

// Destroying a std::thread that is still joinable ends the program, hence the joins.
Player::~Player() {
  // Without a quit (tests that never started the loop) a thread that has
  // set done only says goodbye.
  for (Slot& s : slots_)
    if (s.thread.joinable()) s.thread.join();
}

void Player::set_play_state(int state) {
  // One change at a time, so that the view hears them in their order.
  std::lock_guard<std::mutex> order(state_lock_);
  const int old = play_state_.load();
  // Quit is final: a player thread that ends later cannot overwrite it with its own result.
  if (old == PLAY_QUIT) return;
  play_state_.store(state);
  {
    // The flag is set under the lock that sleep_ms() waits with, so a wake-up between its check
    // and its wait is not lost.
    std::lock_guard<std::mutex> guard(wake_lock_);
    woken_ = true;
  }
  wake_.notify_all();
  if (old != state) ui_.with_view([state](GuiView& v) { v.play_state_changed(state); });
}

// Returns early when the state was set, even if that happened before the call. A loop step that
// sets a new state and then sleeps 50 ms therefore goes round again at once.
void Player::sleep_ms(int ms) {
  std::unique_lock<std::mutex> guard(wake_lock_);
  wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return woken_; });
  woken_ = false;
}

bool Player::idle_slots() const { return slots_[0].done.load() && slots_[1].done.load(); }

void Player::stop_player(int code) {
  ui_.ring().enqueue(stop_code(code), 0);
  // With a song still running, its thread sets the state itself once the engine returns.
  if (slots_[static_cast<size_t>(current_slot())].done.load()) set_play_state(PLAY_IDLE);
}

void Player::start_player(int code) {
  std::lock_guard<std::mutex> guard(start_lock_);
  if (play_state() == PLAY_QUIT) return;
  const int spare = 1 - current_slot();
  Slot& slot = slots_[static_cast<size_t>(spare)];
  // A busy spare slot means that a thread is already waiting to take over, so this request starts
  // nothing. After a second quick Next the list has moved on all the same, and the waiting thread
  // reads the current entry only when its turn comes.
  if (!slot.done.load()) return;
  if (!slots_[static_cast<size_t>(current_slot())].done.load()) stop_player(code);
  ui_.with_view([](GuiView& v) { v.list_changed(); });
  // The thread that used this slot has set done and only says goodbye.
  if (slot.thread.joinable()) slot.thread.join();
  // Marked busy before the thread exists, so that the next start_player() or finish_quit() cannot
  // take the slot for free.
  slot.done.store(0);
  slot.thread = std::thread(&Player::midi_play_thread, this, spare);
}

void Player::play_or_resume() {
  if (play_state() == PLAY_PLAYING)
    resume_play();
  else if (slots_[0].done.load() || slots_[1].done.load())
    start_player(CTL_STOP);
}

// The engine is sent a toggle and not a state, so `paused_` has to change together with each
// command. Outside PLAY_PLAYING it is just cleared.
int Player::toggle_pause() {
  if (play_state() == PLAY_PLAYING) {
    paused_.store(paused_.load() ? 0 : 1);
    ui_.ring().enqueue(CTL_TOGGLE_PAUSE, 0);
  } else {
    paused_.store(0);
  }
  return paused_.load();
}

void Player::resume_play() {
  if (play_state() == PLAY_PLAYING && paused_.load()) {
    paused_.store(0);
    ui_.ring().enqueue(CTL_TOGGLE_PAUSE, 0);
  }
}

void Player::play_next() {
  if (ui_.playlist().current_index() != 0) {
    ui_.playlist().move_current(1);
    ui_.with_view([](GuiView& v) { v.list_changed(); });
  }
  start_player(CTL_NEXT);
}

void Player::play_previous() {
  if (ui_.playlist().current_index() != 0) {
    ui_.playlist().move_current(-1);
    ui_.with_view([](GuiView& v) { v.list_changed(); });
  }
  start_player(CTL_PREVIOUS);
}

// During a song the engine is sent the difference from the volume on the panel: from 70 to 100
// sends +30. Otherwise both settings are stored directly, since midi_play_thread() clears the ring
// before a song. False means that nothing changed.
bool Player::set_volume(int percent) {
  percent = std::clamp(percent, 0, 800);
  PlayerSettings& player = current_player_settings();
  if (playing()) {
    const int master = ui_.panel().snapshot().master_volume;
    if (percent == master) return false;
    player.amplification = percent;
    ui_.ring().enqueue(CTL_CHANGE_VOLUME, percent - master);
    return true;
  }
  if (percent == player.amplification && percent == settings().amplification) return false;
  player.amplification = percent;
  settings().amplification = percent;
  return true;
}

void Player::jump_to(int64_t centiseconds) {
  const PlayMode* mode = selected_play_mode();
  const int rate = mode != nullptr ? mode->rate : 0;
  if (rate < 100) return;
  // At 44100 frames per second a centisecond is 441 samples, so 250 becomes 110250. The product is
  // formed in 64 bits and then capped, because the ring carries 32-bit values.
  const int64_t samples = std::clamp<int64_t>(centiseconds, 0, INT32_MAX) * (rate / 100);
  ui_.ring().enqueue(CTL_JUMP, static_cast<int32_t>(std::min<int64_t>(samples, INT32_MAX)));
}

// Each way out must set `done`; otherwise start_player() would refuse the slot from then on and
// finish_quit() would wait forever.
void Player::midi_play_thread(int own) {
  Slot& mine = slots_[static_cast<size_t>(own)];
  ui_.debug_text("MidiPlayThread : Start.\n");
  mine.done.store(0);
  if (!ui_.playlist().current()) {
    set_play_state(PLAY_IDLE);
    mine.done.store(1);
    return;
  }
  const Slot& previous = slots_[static_cast<size_t>(1 - own)];
  while (!previous.done.load() && play_state() != PLAY_QUIT) {
    // The stop is repeated because the other thread may have cleared the ring after the first one
    // arrived.
    stop_player(CTL_STOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(PLAYER_HANDOVER_WAIT_MS));
  }
  if (play_state() != PLAY_QUIT)
    std::this_thread::sleep_for(std::chrono::milliseconds(PLAYER_HANDOVER_WAIT_MS));

  // Quitting meanwhile: the previous thread may still hold the engine.
  if (!previous.done.load() || play_state() == PLAY_QUIT) {
    mine.done.store(1);
    ui_.debug_text("MidiPlayThread : End.\n");
    return;
  }
  set_play_state(PLAY_STARTING);
  current_.store(own);
  // Drops the stops meant for the previous song, which would end this one. A CTL_QUIT lost here is
  // sent again by finish_quit().
  ui_.ring().clear();

  PlayMode* mode = selected_play_mode();
  // Read after the hand-over, so that steps through the list made during the wait count.
  std::optional<PlaylistEntry> entry = ui_.playlist().current();
  if (open_output(*mode) != 0) {
    // Idle and not failed: the loop would answer PLAY_FAILED by trying the next entry on the same
    // output.
    set_play_state(PLAY_IDLE);
  } else {
    set_note({});
    set_play_state(PLAY_PLAYING);
    paused_.store(0);
    ui_.panel().clear_song_fields(true);
    ui_.with_view([](GuiView& v) { v.display_reset(); });
    const int rc = entry ? play_song_file(entry->file_name) : -1;
    const bool pass_over = close_output(*mode, rc, own);
    ui_.debug_text("MidiPlayThread : rc " + std::to_string(rc) + " \n");
    // The failures of a pass into a file that is over count no more.
    if (rc == -1 && !pass_over)
      ++failures_in_a_row_;
    else
      failures_in_a_row_.store(0);
    if (pass_over || is_stop_code(rc))
      set_play_state(PLAY_IDLE);
    else
      set_play_state(rc == -1 ? PLAY_FAILED : PLAY_FINISHED);
  }
  // Comes after the state is set. A waiting thread goes on as soon as it sees `done`, and its
  // PLAY_STARTING must not be overwritten by this song's result.
  mine.done.store(1);
  ui_.debug_text("MidiPlayThread : End.\n");
}

int Player::open_output(PlayMode& mode) {
  if (!mode.writes_file()) {
    if (mode.open() == 0) return 0;
    message(MSG_FATAL, LEVEL_NORMAL, "Couldn't open %s (`%c')", mode.description.c_str(),
            mode.id_character);
    std::string note = "Couldn't open " + mode.description;
    std::string text = "Couldn't open " + mode.description + ": nothing can be heard.";
    if (mode.id_character == 'd') {
      message(MSG_INFO, LEVEL_NORMAL, "To write a file instead, use -Ow -o FILE.wav");
      note = "No audio device: try -Ow -o FILE.wav";
      text =
          "No audio device could be opened: nothing can be heard.\n\nTo write the songs "
          "to a file instead, start ondagui with -Ow -o FILE.wav.\nThe console window "
          "(Window > Console) says why the device failed.";
    }
    set_note(note);
    // The exchange lets the alert through once for this player; later failures just leave the
    // note.
    if (!open_failure_alerted_.exchange(true))
      ui_.with_view([&text](GuiView& v) { v.alert(text); });
    return -1;
  }
  // One file for the list's pass, created once its first song has been read.
  if (!file_run_) {
    // The names are copied when the pass begins, so entries added to the list later are not among
    // them.
    std::vector<std::string> songs;
    for (const PlaylistEntry& e : ui_.playlist().entries()) songs.push_back(e.file_name);
    file_run_ = std::make_unique<RunOutput>(mode, std::move(songs));
  }
  set_song_read_hook(&Player::file_song_read);
  return 0;
}

// The hook takes no arguments, so the run is reached through the global interface. CTL_QUIT is the
// result that close_output() takes as the end of the pass.
int Player::file_song_read() {
  RunOutput* run = gui_interface().player().file_run_.get();
  return run == nullptr || run->song_read() ? 0 : CTL_QUIT;
}

// Returns true when the file's pass is over. In a list of three, a normal end of song 2 keeps the
// run for song 3, whose end finishes the file.
bool Player::close_output(PlayMode& mode, int rc, int own) {
  if (!file_run_) {
    mode.close();
    return false;
  }
  set_song_read_hook(nullptr);
  const Playlist& list = ui_.playlist();
  const bool last = list.current_index() == list.count();
  // A stop with no thread waiting to play next is the user's; the new
  // thread of Next, Prev or dropped files may stop this one with it too.
  const bool taken_over = !slots_[static_cast<size_t>(1 - own)].done.load();
  const bool over = rc == CTL_QUIT || (rc == CTL_STOP && !taken_over) || file_run_->failed() ||
                    (!is_stop_code(rc) && rc != CTL_RESTART && last);
  if (over) finish_file();
  return over;
}

void Player::finish_file() {
  const PlayMode& mode = *selected_play_mode();
  const bool written = file_run_->file_open();
  // The order matters: file_open() is asked before finishing, failed() afterwards so that an error
  // in the last writes counts, and both before reset() destroys the run.
  file_run_->finish();
  const bool failed = file_run_->failed();
  file_run_.reset();
  const std::string name = std::filesystem::path(mode.output_name).filename().string();
  if (written) {
    message(MSG_INFO, LEVEL_NORMAL, "%s is complete", mode.output_name.c_str());
    set_note("Done: " + name + " is complete");
  } else if (!failed) {
    set_note("Nothing was written to " + name);
  } else {
    set_note("Couldn't write " + name);
  }
}

std::string Player::note() const {
  std::lock_guard<std::mutex> guard(note_lock_);
  return note_;
}

void Player::set_note(std::string note) {
  std::lock_guard<std::mutex> guard(note_lock_);
  note_ = std::move(note);
}

void Player::player_loop(bool autostart) {
  Playlist& list = ui_.playlist();
  if (autostart) {
    list.select_first();
    ui_.with_view([](GuiView& v) { v.list_changed(); });
    set_play_state(list.count() > 0 ? PLAY_START_REQUESTED : PLAY_IDLE);
  }
  // Lets the panel be cleared once per idle period instead of on each poll; PLAY_PLAYING arms it
  // again.
  bool idle_steps_due = true;
  for (;;) {
    const int state = play_state();
    switch (state) {
      case PLAY_QUIT:
        finish_quit();
        return;
      case PLAY_PLAYING:
        idle_steps_due = true;
        ui_.with_view([](GuiView& v) { v.panel_update(); });
        sleep_ms(PLAYER_BUSY_POLL_MS);
        break;
      case PLAY_START_REQUESTED:
        // Set before starting, so that the next round falls into the default case and does not
        // request a second start.
        set_play_state(PLAY_STARTING);
        play_or_resume();
        sleep_ms(PLAYER_BUSY_POLL_MS);
        break;
      case PLAY_FINISHED:
        if (list.can_step(1)) {
          list.move_current(1);
          ui_.with_view([](GuiView& v) { v.list_changed(); });
          set_play_state(PLAY_START_REQUESTED);
        } else if (list.can_step(-1)) {
          set_play_state(PLAY_IDLE);
        } else {
          set_play_state(PLAY_START_REQUESTED);
        }
        sleep_ms(PLAYER_BUSY_POLL_MS);
        break;
      case PLAY_FAILED: {
        // Goes on in the direction of the last step, so that going back past a broken song does
        // not return to the one just left. With three entries, the third failure in a row makes 3
        // < 3 false and the player goes idle.
        const int direction = list.last_direction();
        // A list whose every song failed in turn is not gone round again.
        if (failures_in_a_row_.load() < list.count() && list.can_step(direction)) {
          list.move_current(direction);
          ui_.with_view([](GuiView& v) { v.list_changed(); });
          set_play_state(PLAY_START_REQUESTED);
        } else {
          failures_in_a_row_.store(0);
          set_play_state(PLAY_IDLE);
        }
        sleep_ms(PLAYER_BUSY_POLL_MS);
        break;
      }
      case PLAY_IDLE:
        if (idle_steps_due) {
          idle_steps_due = false;
          ui_.panel().clear_song_fields(false);
          ui_.with_view([](GuiView& v) {
            v.display_reset();
            v.panel_update();
          });
        }
        sleep_ms(PLAYER_IDLE_POLL_MS);
        break;
      default:
        sleep_ms(PLAYER_IDLE_POLL_MS);
        break;
    }
  }
}

void Player::request_quit() {
  set_play_state(PLAY_QUIT);
  {
    // set_play_state() returns before waking when the state is already PLAY_QUIT, so a repeated
    // request wakes the loop here.
    std::lock_guard<std::mutex> guard(wake_lock_);
    woken_ = true;
  }
  wake_.notify_all();
  // A device with a long queue (a low rate) would keep the engine in its
  // waits for seconds before it reads the command.
  interrupt_audio_device_waits();
  ui_.ring().enqueue(CTL_QUIT, 0);
}

void Player::finish_quit() {
  // A player thread that opened the device after the first interrupt has
  // reset it: it is given again until every thread is done.
  while (!idle_slots()) {
    interrupt_audio_device_waits();
    ui_.ring().enqueue(CTL_QUIT, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Waits for a start_player() that passed its quit check earlier; later calls turn back at that
  // check. The joins below then cover its thread too, and the run is finished with no thread left
  // using it.
  std::lock_guard<std::mutex> guard(start_lock_);
  for (Slot& s : slots_)
    if (s.thread.joinable()) s.thread.join();
  // Quitting between two songs of a file's pass: the file is complete.
  if (file_run_) finish_file();
}

}  // namespace ondalyre
