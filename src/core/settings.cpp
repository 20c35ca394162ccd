/*
 * Reaches the settings record of the thread's current synthesizer and guards changes to its drum
 * channel set.
 */
#include "core/settings.h"
#include "core/synth.h"

namespace ondalyre {

Settings& settings() { return synth_state<Settings>(); }

void reset_settings() { settings() = Settings{}; }

bool is_drum_channel(int channel) {
  // The range test is needed because channel_bit wraps: 32 would read channel 0's bit.
  return channel >= 0 && channel < MAX_CHANNELS && channel_in(settings().drumchannels, channel);
}

bool set_drum_channel(int channel, bool on) {
  if (channel < 0 || channel >= MAX_CHANNELS) return false;
  Settings& s = settings();
  if (channel_in(s.drumchannel_mask, channel)) return false;
  if (on)
    s.drumchannels |= channel_bit(channel);
  else
    s.drumchannels &= ~channel_bit(channel);
  return true;
}

}  // namespace ondalyre
