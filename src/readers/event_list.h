#pragma once
// The working list into which song readers add tick-timed events, and the
// reader state shared by all readers of one song (track, karaoke state, MIDI
// port, portamento bytes, chorus-text detection). One song is read at a time.
//
// The list starts with one ME_NONE event at tick 0 that counts as an event.
// add_event inserts after the last event, searching from the insertion
// cursor, whose time is not greater than the new one, so events of equal time
// keep the order in which they were added and adding in rising time order is
// constant time. At most MAX_EVENTS events: the first one over the limit gives
// one error message and sets `limit_reached`, at which readers stop.

#include <array>
#include <cstdint>
#include <vector>

#include "readers/midi_event.h"

namespace ondalyre {

constexpr int32_t MAX_EVENTS = 0x7FFFF;  // including the ME_NONE head

// Karaoke detection states.
enum : int {
  KARAOKE_NONE = 0,
  KARAOKE_MARKED = 1,  // "@KMIDI" seen in track 1
  KARAOKE_LYRICS = 2,  // inside the lyric track (track 2)
  KARAOKE_AFTER = 3,   // after it
};

// Per-track block for the chorus-text heuristic.
struct ChorusDetection {
  int state = 0;  // 1 = chorus texts active
  std::array<uint8_t, 18> voice_reserve{};
  std::array<std::array<uint8_t, 3>, 8> slots{};
};

// One node of the working list; `next` indexes the node array (0 = none,
// since node 0 is the head and never follows another).
struct EventNode {
  MidiEvent event;
  uint32_t next = 0;
};

struct ReaderState {
  std::vector<EventNode> nodes;  // nodes[0] is the ME_NONE head
  uint32_t cursor = 0;
  uint32_t last = 0;  // node with the greatest time (list tail)
  int32_t event_count = 0;
  bool limit_reached = false;
  int current_track = 0;
  int karaoke_state = KARAOKE_NONE;
  bool karaoke_title_known = false;
  int midi_port = 0;  // 0..15
  std::array<uint8_t, 256> portamento_high{};
  std::array<uint8_t, 256> portamento_low{};
  ChorusDetection chorus;
  bool wrd_enabled = false;
};

ReaderState& reader_state();

// Starts a new working list: head node, count 1, limit flag clear, song text
// table and portamento bytes cleared, karaoke state 0, WRD flag 0.
void start_event_list();

// Gives the working list back.
void free_event_list();

// Adds one tick-timed event (all readers).
void add_event(const MidiEvent& event);

// Prepares for the next track: stores the number, clears chorus detection,
// advances the karaoke state (1 -> 2 at track 2, 2 -> 3 at track 3), resets
// the MIDI port. With `merge` the cursor goes back to the head (tracks that
// start at tick 0), else to the last event (appended tracks). Returns the
// cursor's time, the track's start tick.
int32_t rewind_for_track(int track, bool merge);

// Adds one event of `type` with its channel and data bytes, each kept to its
// low 8 bits.
void add_channel_event(int32_t tick, int channel, uint8_t type, int a, int b = 0);

// Translates a MIDI control change into its event (SMF and RCP readers).
void add_control_change(int32_t tick, int channel, int controller, int value);

// Adds ME_TEMPO: channel = bits 0..7, a = bits 16..23, b = bits 8..15.
void add_tempo_event(int32_t tick, int32_t microseconds_per_quarter);

// Calls `fn(MidiEvent&)` for every event of the working list in order.
template <typename Fn>
void for_each_working_event(Fn&& fn) {
  ReaderState& st = reader_state();
  if (st.nodes.empty()) return;
  uint32_t i = 0;
  for (;;) {
    fn(st.nodes[i].event);
    i = st.nodes[i].next;
    if (i == 0) break;
  }
}

}  // namespace ondalyre
