/*
 * Keeps the record of what the engine last reported, and lets windows draw from a copy of it. Each
 * setter takes the one lock, stores its group of fields and releases it, so a snapshot never shows
 * half a group. Note events go through note_update, which keeps the bit set of sounding notes and
 * then passes the velocity on to the shared level step. Calls with a channel outside the panel's
 * range are dropped, and the two channel getters answer 0 for them.
 */
#include "gui/panel_data.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/engine_state.h"

namespace ondalyre {

namespace {

bool valid_channel(int channel) { return channel >= 0 && channel < PANEL_CHANNELS; }

size_t index(int channel) { return static_cast<size_t>(channel); }

uint8_t byte_of(int value) { return static_cast<uint8_t>(value); }

}  // namespace

PanelTime panel_time(int32_t samples, int rate) {
  PanelTime t;
  // Whole samples per centisecond; a rate below 100 gives 0 here and returns the zero time instead
  // of dividing by it. At 44100 this is 441, so 16000000 samples make 36281 centiseconds, split
  // into 0 h, 6 min, 2 s and 81 hundredths.
  const int per_cs = rate / 100;
  if (per_cs <= 0 || samples < 0) return t;
  const int32_t cs = samples / per_cs;
  t.centiseconds = cs;
  t.hours = cs / 360000;
  t.minutes = (cs % 360000) / 100 / 60;
  t.seconds = (cs % 360000 % 6000) / 100;
  t.hundredths = cs % 360000 % 6000 % 100;
  return t;
}

PanelData Panel::snapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  return data_;
}

void Panel::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  data_ = PanelData{};
}

// The total time, voice limit, master volume and busy flag survive this call.
void Panel::clear_song_fields(bool file_name) {
  std::lock_guard<std::mutex> guard(lock_);
  data_.current_time = PanelTime{};
  data_.note_state.fill(0);
  data_.last_note.fill(0);
  data_.velocity.fill(0);
  data_.level.fill(0);
  data_.changed.fill(0);
  data_.channel.fill(PanelChannel{});
  for (auto& notes : data_.sounding_notes) notes.fill(0);
  data_.voices_in_use = 0;
  data_.voice_slots = 0;
  if (file_name) data_.file_name.clear();
}

void Panel::set_file_name(const char* name) {
  // The text is built and cut before the lock is taken, so the lock covers only the move; a null
  // name counts as empty.
  std::string text = name ? name : "";
  if (text.size() > PANEL_FILE_NAME_MAX) text.resize(PANEL_FILE_NAME_MAX);
  std::lock_guard<std::mutex> guard(lock_);
  data_.file_name = std::move(text);
}

void Panel::set_total_time(int32_t samples, int rate) {
  std::lock_guard<std::mutex> guard(lock_);
  data_.total_time = panel_time(samples, rate);
  // A new total means a new song, so the elapsed time starts from zero in the same locked step.
  data_.current_time = PanelTime{};
}

void Panel::set_current_time(int32_t samples, int rate) {
  std::lock_guard<std::mutex> guard(lock_);
  data_.current_time = panel_time(samples, rate);
}

void Panel::set_voice_counts(int32_t in_use, int32_t limit, int32_t slots) {
  std::lock_guard<std::mutex> guard(lock_);
  data_.voices_in_use = in_use;
  data_.voice_limit = limit;
  data_.voice_slots = slots;
}

void Panel::set_master_volume(int percent) {
  std::lock_guard<std::mutex> guard(lock_);
  data_.master_volume = percent;
}

void Panel::note_update(int status, int channel, int note, int velocity) {
  if (!valid_channel(channel)) return;
  note = std::clamp(note, 0, 127);
  std::lock_guard<std::mutex> guard(lock_);
  // Four 32-bit words hold the 128 notes: note 60 is bit 28 of word 1. The clamp above keeps the
  // word index within 0 to 3.
  uint32_t& word = data_.sounding_notes[index(channel)][static_cast<size_t>(note) / 32];
  const uint32_t bit = uint32_t{1} << (note % 32);
  switch (status) {
    case VOICE_KEY_DOWN:
      word |= bit;
      break;
    case VOICE_IDLE:
    case VOICE_PEDAL_HELD:
    case VOICE_RELEASING:
    case VOICE_CUT:
      word &= ~bit;
      break;
    default:
      break;
  }
  // Any status other than key down counts as velocity 0, that is, as a release. The lock is
  // already held, and std::mutex is not recursive, so the public level_update must not be called
  // here.
  level_update_locked(channel, note, status == VOICE_KEY_DOWN ? velocity : 0);
}

void Panel::level_update(int channel, int note, int velocity) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> guard(lock_);
  level_update_locked(channel, note, velocity);
}

void Panel::level_update_locked(int channel, int note, int velocity) {
  const size_t c = index(channel);
  if (velocity != 0) {
    // Only a note louder than the stored velocity takes over the channel; an equal or softer one
    // changes nothing.
    if (velocity > data_.velocity[c]) {
      const PanelChannel& p = data_.channel[c];
      data_.velocity[c] = static_cast<int16_t>(velocity);
      data_.last_note[c] = static_cast<int16_t>(note);
      // 16129 is 127 * 127, which scales the product back to 0 to 127 for 7-bit inputs: velocity
      // 100, volume 100 and expression 127 give 78.
      data_.level[c] = static_cast<int16_t>(velocity * p.volume * p.expression / 16129);
      data_.note_state[c] = PANEL_NOTE_SOUNDING;
    }
  } else {
    // Only the release of the note on show marks the channel released, but a release of any note
    // zeroes the velocity, so that the next note registers however soft it is.
    if (note == data_.last_note[c]) data_.note_state[c] = PANEL_NOTE_RELEASED;
    data_.velocity[c] = 0;
  }
}

void Panel::set_program(int channel, int shown_program) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> guard(lock_);
  data_.channel[index(channel)].program = byte_of(shown_program);
  // The changed bits pile up here until one of the clear functions zeroes them.
  data_.changed[index(channel)] |= PANEL_CHANGED_PROGRAM;
}

void Panel::set_volume(int channel, int value) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> guard(lock_);
  data_.channel[index(channel)].volume = byte_of(value);
}

void Panel::set_expression(int channel, int value) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> guard(lock_);
  data_.channel[index(channel)].expression = byte_of(value);
}

void Panel::set_panning(int channel, int value) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> guard(lock_);
  data_.channel[index(channel)].panning = byte_of(value);
  data_.changed[index(channel)] |= PANEL_CHANGED_PANNING;
}

void Panel::set_sustain(int channel, int value) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> guard(lock_);
  data_.channel[index(channel)].sustain = byte_of(value);
  data_.changed[index(channel)] |= PANEL_CHANGED_SUSTAIN;
}

void Panel::begin_channel_reset() {
  // Bounded: a writer that never clears busy cannot hold the engine.
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (data_.busy == 0) {
        data_.busy = 1;
        return;
      }
    }
    // The sleep lies outside the inner block so that the lock is free and the other writer can
    // reach end_channel_reset.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // After 100 tries, about a tenth of a second or more, busy is taken over even though it is still
  // set.
  std::lock_guard<std::mutex> guard(lock_);
  data_.busy = 1;
}

void Panel::end_channel_reset() {
  std::lock_guard<std::mutex> guard(lock_);
  data_.busy = 0;
}

int Panel::last_note(int channel) const {
  if (!valid_channel(channel)) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  return data_.last_note[index(channel)];
}

int Panel::velocity(int channel) const {
  if (!valid_channel(channel)) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  return data_.velocity[index(channel)];
}

}  // namespace ondalyre
