// Voice updates after controller and pressure events: gains, pan and
// pitch of the sounding voices of a channel, and the pedal hold time check.

#include <algorithm>

#include "core/settings.h"
#include "engine/envelope.h"
#include "engine/pitch.h"
#include "engine/voice_util.h"
#include "engine/voices.h"

namespace ondalyre {
namespace {

// The order matters: the first call works out the voice's gains from its current fields and the
// second puts them to use, so callers change velocity or pan before calling this.
void refresh_gains(int slot) {
  recompute_gains(slot);
  apply_gains(slot);
}

}  // namespace

void key_pressure(const MidiEvent& event) {
  const int c = event.channel;
  if (!valid_channel(c)) return;
  EngineState& e = engine();
  // Voices are matched by their transposed note, so the raw key number of the event would miss
  // them under a transposition.
  const int k = transposed_note(c, event.a);
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    // The scan goes on after a match, as one key can sound several voices, one per sample. Voices
    // held only by the pedal keep their velocity.
    if (v.status == VOICE_KEY_DOWN && v.channel == c && v.note == k) {
      v.velocity = event.b;
      refresh_gains(i);
    }
  }
}

void channel_pressure(const MidiEvent& event) {
  const int c = event.channel;
  if (!valid_channel(c) || !settings().opt_channel_pressure) return;
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    if (v.status == VOICE_KEY_DOWN && v.channel == c) {
      // Channel pressure carries its value in the first data byte; key pressure has the key there
      // and the value in the second.
      v.velocity = event.a;
      refresh_gains(i);
    }
  }
}

void adjust_pitchbend(int channel) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i)
    if (e.voices[i].status != VOICE_IDLE && e.voices[i].channel == channel) recompute_frequency(i);
}

void adjust_modulation_wheel(int channel) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  const int wheel = e.channels[channel].modulation_wheel;
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    if (v.status == VOICE_IDLE || v.channel != channel) continue;
    v.mod_wheel = wheel;
    // Cleared before the recomputation, so the new frequency is worked out with no vibrato delay
    // left.
    v.vibrato.delay = 0;
    recompute_frequency(i);
  }
}

void adjust_volume(int channel) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i)
    if (is_held(e.voices[i].status) && e.voices[i].channel == channel) refresh_gains(i);
}

void adjust_panning(int channel) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  const int pan = e.channels[channel].pan;
  // A negative channel pan leaves every voice at its own pan.
  if (pan < 0) return;
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    if (!is_held(v.status) || v.channel != channel) continue;
    // Negative values have already returned, so only the top needs a limit: 200 becomes 127.
    v.pan = std::min(pan, 127);
    refresh_gains(i);
  }
}

void adjust_drum_panning(int channel, int note, int pan) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    // The note is compared as given, without the transposition that key_pressure applies.
    if (!is_held(v.status) || v.channel != channel || v.note != note) continue;
    v.pan = std::clamp(pan, 0, 127);
    refresh_gains(i);
  }
}

void adjust_master_volume() {
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i)
    if (is_held(e.voices[i].status)) refresh_gains(i);
}

void adjust_amplification() {
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i)
    if (e.voices[i].status != VOICE_IDLE) refresh_gains(i);
}

void check_hold_time(int slot, int32_t position) {
  if (!valid_slot(slot)) return;
  const VoiceState& v = engine().voices[slot];
  // A hold_until of 0 sets no limit, and the comparison is strict: a voice with 1000 still holds
  // at position 1000 and is released at 1001.
  if (v.hold_until > 0 && v.hold_until < position && v.status == VOICE_PEDAL_HELD)
    release_voice_note(slot);
}

}  // namespace ondalyre
