/*
 * Joins the engine's reporting interface to the windows. Reports about voices, programs,
 * controllers and texts go through the play-position queue as plain functions, which call back
 * into the updaters, and these write to the panel data; times, file name, voice counts and master
 * volume go to the panel directly. Commands run the other way: the engine polls the ring, and each
 * poll also refreshes the heard time while a song length is known. Console and debug lines go to
 * the view under its lock, or wait in bounded lists until a view is set.
 */
#include "gui/gui_interface.h"

#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "gui/player.h"
#include "instruments/tone_banks.h"
#include "output/play_mode.h"
#include "readers/song_text.h"

namespace ondalyre {

namespace {

constexpr int kDefaultVerbosity = 1;

// The range test comes before any use of the channel as an index; a channel unpacked from a voice
// report can be as high as 255.
bool traced(int channel) { return gui_interface().trace_playing && channel >= 0 && channel < 32; }

// The queued forms of the slots: plain functions, as the play-position queue
// holds them.
void queued_voice(int32_t packed) { gui_interface().note_update_packed(packed); }
void queued_program(int32_t c, int32_t v) { gui_interface().program_update(c, v); }
void queued_volume(int32_t c, int32_t v) { gui_interface().volume_update(c, v); }
void queued_expression(int32_t c, int32_t v) { gui_interface().expression_update(c, v); }
void queued_panning(int32_t c, int32_t v) { gui_interface().panning_update(c, v); }
void queued_sustain(int32_t c, int32_t v) { gui_interface().sustain_update(c, v); }
// Pitch bend changes nothing in the panel, so its queued form is empty.
void queued_pitch_bend(int32_t, int32_t) {}
void queued_text(uint16_t code) { gui_interface().text_update(code); }

// When the list is over its limit the oldest lines go first. The callers in this file hold
// view_lock_.
void keep_line(std::deque<std::string>& lines, std::string text) {
  lines.push_back(std::move(text));
  while (lines.size() > GuiInterface::MAX_PENDING_LINES) lines.pop_front();
}

}  // namespace

GuiInterface::GuiInterface()
    : CtlInterface("GUI interface", 'w'), player_(std::make_unique<Player>(*this)) {
  verbosity = kDefaultVerbosity;
}

GuiInterface::~GuiInterface() = default;

// Built on the first call and the same object ever after, which lets the queued functions reach it
// without a context argument.
GuiInterface& gui_interface() {
  static GuiInterface instance;
  return instance;
}

// The view is detached first, so later lines go to the pending lists. set_view takes view_lock_
// itself and the mutex is not recursive, so the block below must lock separately. The new player
// is built before the old one is destroyed.
void GuiInterface::reset() {
  set_view(nullptr);
  {
    std::lock_guard<std::mutex> guard(view_lock_);
    pending_console_.clear();
    pending_debug_.clear();
  }
  description = "GUI interface";
  id_character = 'w';
  verbosity = kDefaultVerbosity;
  trace_playing = 0;
  opened = 0;
  total_samples_.store(0);
  ring_.clear();
  panel_.clear();
  playlist_.clear();
  player_ = std::make_unique<Player>(*this);
}

// Waiting lines are handed over under the lock, so no new line can overtake them. The view must
// not call message or debug_text from inside these calls, as that would lock the same mutex twice.
// With a null view the pending lines stay.
void GuiInterface::set_view(GuiView* view) {
  std::lock_guard<std::mutex> guard(view_lock_);
  view_ = view;
  if (view_ == nullptr) return;
  for (const std::string& line : pending_console_) view_->console_text(line);
  for (const std::string& line : pending_debug_) view_->debug_text(line);
  pending_console_.clear();
  pending_debug_.clear();
}

void GuiInterface::debug_text(const std::string& text) {
  std::lock_guard<std::mutex> guard(view_lock_);
  if (view_ != nullptr)
    view_->debug_text(text);
  else
    keep_line(pending_debug_, text);
}

// ---- Opening, closing, commands ---------------------------------------------------

int GuiInterface::open(bool, bool) {
  ring_.clear();
  panel_.clear();
  opened = 1;
  return 0;
}

int GuiInterface::play_list(const std::vector<std::string>& names) {
  playlist_.add_names(names);
  player_->player_loop(true);
  return 0;
}

void GuiInterface::close() {
  ring_.clear();
  opened = 0;
}

int GuiInterface::read_command(int32_t* value) {
  // The engine polls while it waits for the device, also after the last
  // block: the time heard goes on there.
  if (total_samples_.load() > 0) show_heard_time();
  return ring_.take(value);
}

void GuiInterface::refresh_display() {
  if (total_samples_.load() > 0) show_heard_time();
}

// Only info, warning and text messages are subject to verbosity: at verbosity 1 an info message of
// level 2 is dropped and one of level 1 passes, while other kinds pass at any level. Text longer
// than MESSAGE_MAX is cut, and a formatting failure drops the message.
int GuiInterface::vmessage(int kind, int level, const char* format, va_list args) {
  if ((kind == MSG_INFO || kind == MSG_WARNING || kind == MSG_TEXT) && verbosity < level) return 0;
  char text[MESSAGE_MAX + 1];
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) return 0;
  std::string line(text);
  std::lock_guard<std::mutex> guard(view_lock_);
  if (view_ != nullptr)
    view_->console_text(line);
  else
    keep_line(pending_console_, std::move(line));
  return 0;
}

// ---- Reports ----------------------------------------------------------------------

void GuiInterface::count_voices() {
  const EngineState& e = engine();
  // The clamp keeps the loop inside the voice array. With 10 slots in use and 3 of them idle, 7
  // are reported busy.
  const int slots = std::clamp(e.song.voices_in_use, 0, MAX_VOICES);
  int busy = 0;
  for (int i = 0; i < slots; ++i)
    if (e.voices[static_cast<size_t>(i)].status != VOICE_IDLE) ++busy;
  panel_.set_voice_counts(busy, settings().voices, slots);
}

void GuiInterface::show_file_name(const char* name) {
  // A total of 0 stops the heard-time updates until the new song's length arrives.
  total_samples_.store(0);
  panel_.set_file_name(name);
}

void GuiInterface::show_total_time(int32_t samples) {
  total_samples_.store(samples);
  panel_.set_total_time(samples, selected_play_mode()->rate);
  count_voices();
}

void GuiInterface::show_current_time(int32_t samples) {
  // The engine renders ahead of the device by its whole queue.
  if (engine().song.paused) return;
  const int32_t heard = heard_song_time(total_samples_.load());
  // A negative heard time means none is available; the engine's own position then stands in.
  panel_.set_current_time(heard >= 0 ? heard : samples, selected_play_mode()->rate);
  count_voices();
}

// Unlike show_current_time, this has no fallback: without a heard time the panel keeps what it
// shows.
void GuiInterface::show_heard_time() {
  if (engine().song.paused) return;
  const int32_t heard = heard_song_time(total_samples_.load());
  if (heard >= 0) panel_.set_current_time(heard, selected_play_mode()->rate);
}

void GuiInterface::show_master_volume(int percent) { panel_.set_master_volume(percent); }

void GuiInterface::show_voice(int slot) { queue_voice_at_play_position(&queued_voice, slot); }

void GuiInterface::show_program(int channel, int program) {
  queue_at_play_position(&queued_program, channel, program);
}

void GuiInterface::show_volume(int channel, int value) {
  queue_at_play_position(&queued_volume, channel, value);
}

void GuiInterface::show_expression(int channel, int value) {
  queue_at_play_position(&queued_expression, channel, value);
}

void GuiInterface::show_panning(int channel, int value) {
  queue_at_play_position(&queued_panning, channel, value);
}

void GuiInterface::show_sustain(int channel, int value) {
  queue_at_play_position(&queued_sustain, channel, value);
}

void GuiInterface::show_pitch_bend(int channel, int value) {
  queue_at_play_position(&queued_pitch_bend, channel, value);
}

void GuiInterface::show_text(int code) {
  queue_at_play_position(&queued_text, static_cast<uint16_t>(code));
}

// ---- Updaters -----------------------------------------------------------------------

void GuiInterface::note_update_packed(int32_t packed) {
  // Unsigned, so the shifts bring in no sign bits. 0x643C0201 gives status 1, channel 2, note 60,
  // velocity 100.
  const auto bytes = static_cast<uint32_t>(packed);
  const int status = static_cast<int>(bytes & 0xFF);
  const int channel = static_cast<int>((bytes >> 8) & 0xFF);
  const int note = static_cast<int>((bytes >> 16) & 0xFF);
  const int velocity = static_cast<int>((bytes >> 24) & 0xFF);
  if (!traced(channel)) return;
  panel_.note_update(status, channel, note, velocity);
}

void GuiInterface::program_update(int channel, int program) {
  if (!traced(channel)) return;
  // Read when the queued call runs, not when it was queued. A nonzero special patch replaces the
  // program number; otherwise program 0 with a progbase of 1 shows as 1.
  const int special = engine().channels[static_cast<size_t>(channel)].special_patch;
  panel_.set_program(channel, special != 0 ? special : program + instrument_tables().progbase);
}

void GuiInterface::volume_update(int channel, int value) {
  if (!traced(channel)) return;
  // Stored before level_update, so that the level is redone with the new volume already in place,
  // without waiting for another note.
  panel_.set_volume(channel, value);
  panel_.level_update(channel, panel_.last_note(channel), panel_.velocity(channel));
}

void GuiInterface::expression_update(int channel, int value) {
  if (!traced(channel)) return;
  panel_.set_expression(channel, value);
  panel_.level_update(channel, panel_.last_note(channel), panel_.velocity(channel));
}

void GuiInterface::panning_update(int channel, int value) {
  if (!traced(channel)) return;
  panel_.set_panning(channel, value);
}

void GuiInterface::sustain_update(int channel, int value) {
  if (!traced(channel)) return;
  panel_.set_sustain(channel, value);
}

void GuiInterface::text_update(uint16_t code) {
  if (!trace_playing) return;
  const char* text = get_song_text(code);
  // The first character is not printed, and the test for an empty text keeps text + 1 inside the
  // string. Going through "%s" keeps percent signs in a song's text from acting as formats.
  if (text != nullptr && text[0] != '\0') message(MSG_TEXT, LEVEL_VERBOSE, "%s", text + 1);
}

void GuiInterface::reset_display() {
  ring_.clear_keeping_alone();
  if (!trace_playing) return;
  // The device and the queue are emptied before the panel is rewritten, so that no report queued
  // earlier can overwrite the values set below.
  selected_play_mode()->purge();
  flush_play_queue();
  panel_.begin_channel_reset();
  for (int c = 0; c < 32; ++c) {
    const ChannelState& ch = engine().channels[static_cast<size_t>(c)];
    // A drum channel passes its bank where others pass their program.
    program_update(c, is_drum_channel(c) ? ch.bank : ch.program);
    volume_update(c, ch.main_volume);
    expression_update(c, ch.expression);
    panning_update(c, ch.pan);
    sustain_update(c, ch.sustain);
    // Must follow the volume and expression updates, which redo the level with the last velocity;
    // velocity 0 here has the final word.
    panel_.level_update(c, panel_.last_note(c), 0);
  }
  panel_.end_channel_reset();
}

}  // namespace ondalyre
