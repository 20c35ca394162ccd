#pragma once
// Small helpers shared by the voice-side engine files (notes, envelopes,
// pitch, resampling, mixing): voice access and the interface report of a
// voice.

#include <cstdint>

#include "core/saturate.h"
#include "engine/engine_state.h"
#include "output/ctl_interface.h"

namespace ondalyre {

inline VoiceState& voice_at(int slot) {
  return engine().voices[static_cast<unsigned>(slot) % MAX_VOICES];
}

inline ChannelState& channel_of(const VoiceState& v) {
  return engine().channels[v.channel % MAX_CHANNELS];
}

inline bool valid_slot(int slot) { return slot >= 0 && slot < MAX_VOICES; }
inline bool valid_channel(int channel) { return channel >= 0 && channel < MAX_CHANNELS; }

// show_voice on the selected interface, unless the pre-resampling pass runs.
inline void report_voice(int slot) {
  if (engine().pre_resampling_pass) return;
  CtlInterface* ctl = selected_ctl();
  if (ctl != nullptr) ctl->show_voice(slot);
}

// A voice stops sounding at once.
inline void free_voice(int slot) {
  voice_at(slot).status = VOICE_IDLE;
  report_voice(slot);
}

}  // namespace ondalyre
