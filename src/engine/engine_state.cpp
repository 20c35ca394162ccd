// The engine state of the current synthesizer and the small helpers on it.

#include "engine/engine_state.h"

#include <cmath>

#include "core/saturate.h"
#include "engine/resample_cache.h"
#include "output/play_mode.h"

namespace ondalyre {

void reset_engine_state() {
  EngineState& e = engine();
  e.song = SongState{};
  // Assigned one by one because the owned drum parts make ChannelState impossible to copy, which
  // fill would need. The assignment frees those parts.
  for (ChannelState& ch : e.channels) ch = ChannelState{};
  e.voices.fill(VoiceState{});
  e.reverb_sends.fill(ReverbSend{});
  e.mix.data.fill(0);
  e.mix.empty();
  // clear alone would keep the memory; shrink_to_fit asks for its release.
  e.reverb_scratch.clear();
  e.reverb_scratch.shrink_to_fit();
  e.resample_buffer.fill(0);
  for (auto& row : e.note_on_count) row.fill(0);
  for (auto& row : e.note_off_count) row.fill(0);
  e.chorus_pan_counter.fill(0);
  e.pre_resampling_pass = false;
  reset_resample_cache();
  // Must follow the SongState reset, whose default gain ignores the amplification setting.
  set_master_gain();
}

int output_channels() { return selected_play_mode()->channels(); }

int32_t shown_song_time() {
  const SongState& s = engine().song;
  return saturate_int32(s.song_position / s.time_ratio);
}

int32_t event_sample_time(const MidiEvent& event) {
  // Adding 0.5 rounds: time 3 at ratio 1.5 gives 4.5 + 0.5 = 5.
  return saturate_int32(event.time * engine().song.time_ratio + 0.5);
}

int transposed_note(int channel, int key) {
  if (channel < 0 || channel >= MAX_CHANNELS) return key & 127;
  if (is_drum_channel(channel)) return key & 127;
  // The 64-bit sum cannot overflow, and the mask wraps it: 125 + 5 gives 2.
  const int64_t n = int64_t{key} + engine().song.key_offset + engine().channels[channel].key_shift;
  return static_cast<int>(n & 127);
}

void set_master_gain() {
  SongState& s = engine().song;
  s.master_gain = s.master_volume / 65535.0 * settings().amplification / 100.0;
}

DrumPart& drum_part(int channel, int note) {
  // Unsigned modulo and mask keep any argument in range. The reference lasts until the part is
  // dropped.
  auto& slot = engine().channels[static_cast<unsigned>(channel) % MAX_CHANNELS].drums[note & 127];
  if (!slot) slot = std::make_unique<DrumPart>();
  return *slot;
}

void clear_drum_parts() {
  for (ChannelState& ch : engine().channels)
    for (auto& d : ch.drums) d.reset();
}

}  // namespace ondalyre
