// The silent pass of the pre-resampling cache: the song's events are walked
// once with only the channel state that decides which sample sounds at
// which note (programs, banks, drum parts, key shifts, portamento); every
// note is started on a voice that is made idle at once, and each (sample,
// note) pair is counted for as long as its notes are held.

#include <array>

#include "core/settings.h"
#include "engine/dispatch.h"
#include "engine/engine_state.h"
#include "engine/resample_cache.h"
#include "engine/voices.h"
#include "readers/song_info.h"

namespace ondalyre {
namespace {

void end_all_channels(int32_t time) {
  for (int c = 0; c < MAX_CHANNELS; ++c) cache_channel_end(c, time);
}

void count_note_on(const MidiEvent& event, ChannelState& ch) {
  if (ch.portamento_time != 0 && ch.portamento) return;
  std::array<int, MAX_VOICES> slots;
  const int n = find_note_instruments(event, slots.data());
  for (int k = 0; k < n; ++k) {
    start_note(event, slots[k], 0, n - k - 1);
    cache_note_start(slots[k], event.time);
    engine().voices[slots[k]].status = VOICE_IDLE;
  }
}

// One event; false at ME_EOT.
bool count_event(const MidiEvent& e) {
  const int32_t t = e.time;
  if (e.type == ME_EOT) {
    end_all_channels(t);
    return false;
  }
  if (e.type == ME_RESET) {
    // Playing cuts every voice here.
    end_all_channels(t);
    set_play_system_mode(e.a);
    reset_all_channels(false);
    return true;
  }
  const int c = e.channel;
  if (c >= MAX_CHANNELS) return true;
  ChannelState& ch = engine().channels[c];
  switch (e.type) {
    case ME_NOTEOFF:
      cache_note_end(c, transposed_note(c, e.a), t);
      break;
    case ME_NOTEON:
      count_note_on(e, ch);
      break;
    case ME_PROGRAM:
      program_change(c, e.a & 0x7F);
      break;
    case ME_TONE_BANK_MSB:
      ch.tone_bank_msb = e.a;
      break;
    case ME_TONE_BANK_LSB:
      ch.tone_bank_lsb = e.a;
      break;
    case ME_PORTAMENTO_TIME:
      ch.portamento_time = (e.b & 0x7F) * 128 + (e.a & 0x7F);
      break;
    case ME_PORTAMENTO:
      ch.portamento = e.a;
      break;
    case ME_RESET_CONTROLLERS:
      reset_controllers(c);
      cache_channel_end(c, t);
      break;
    case ME_PITCHWHEEL:
    case ME_ALL_SOUNDS_OFF:
    case ME_ALL_NOTES_OFF:
    case ME_MONO:
    case ME_POLY:
      cache_channel_end(c, t);
      break;
    case ME_DRUMPART:
      if (set_drum_channel(c, e.a != 0)) program_change(c, ch.program);
      break;
    case ME_KEYSHIFT:
      cache_channel_end(c, t);
      ch.key_shift = static_cast<int8_t>(e.a - 64);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void collect_cache_statistics(const MidiEvent* events, int32_t count) {
  EngineState& e = engine();
  if (!setup_resample_cache()) return;
  e.pre_resampling_pass = true;
  set_play_system_mode(0);
  reset_all_channels(false);
  int32_t last_time = 0;
  bool ended = false;
  for (int32_t i = 0; events != nullptr && i < count && !ended; ++i) {
    last_time = events[i].time;
    ended = !count_event(events[i]);
  }
  // A list without ME_EOT ends at its last event.
  if (!ended) end_all_channels(last_time);
  build_resample_cache();
  e.pre_resampling_pass = false;
}

}  // namespace ondalyre
