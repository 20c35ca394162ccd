#pragma once
// What events do to the channels: dispatch of one event while playing (with
// the render step up to its time) and while repositioning, the channel
// resets, the drum-channel switch, the program change with GS and XG bank
// selection, and the registered / non-registered parameters.
//
// Every event field may hold any value: out-of-range channels, parameter
// addresses without an entry, unknown special patches and text codes are
// ignored.

#include <array>
#include <cstdint>

#include "readers/midi_event.h"

namespace ondalyre {

// Renders up to the event's sample time (stopping on a command), then applies
// it. 0, a control code from rendering, or finish_song's result for ME_EOT.
int dispatch_event(const MidiEvent& event);

// Applies one event to the channel state without sound (repositioning).
// Returns true for ME_EOT (song_position is then the event's time).
bool apply_event_silently(const MidiEvent& event);

void reset_controllers(int channel);
// Full reset of all 32 channels; with `notify` sounding voices are cut with
// interface calls, without it every voice slot is freed silently.
void reset_all_channels(bool notify);
void program_change(int channel, int new_program);
// The parameter index (0..23) of the channel's RPN/NRPN address, or -1.
int parameter_index(int channel);
void set_parameter(int channel, int index, bool apply);
void send_channel_state(int channel);
// master_volume = value (0..65535); master gain and held voices' gains.
void set_master_volume_from_event(int value);

// Parameter times: T[i] = 2^((i - 64) / 12) to four places (with a few
// historical entries).
extern const std::array<double, 128> kParameterTimeTable;

}  // namespace ondalyre
