// The working event list and the controller translation.

#include "readers/event_list.h"

#include <iterator>
#include <map>

#include "core/synth.h"
#include "output/ctl_interface.h"
#include "readers/song_text.h"

namespace ondalyre {

ReaderState& reader_state() { return synth_state<ReaderState>(); }

namespace {

// Placing an event walks from the cursor to the last node whose time is not
// greater. A track that starts over at tick 0 walks past the events of the
// tracks before it, which is quadratic in the track count: a few megabytes of
// short tracks would take minutes. Once the walks of a song exceed a budget
// proportional to its events, an index of the last node of each distinct
// time takes over, and the walk from the cursor stays short.
constexpr int kShortWalk = 16;
constexpr int64_t kWalkAllowance = int64_t{1} << 20;
constexpr int64_t kWalkPerEvent = 8;

struct TimeIndex {
  bool active = false;
  int64_t walked = 0;
  std::map<int32_t, uint32_t> last_of_time;
  // The entry of the latest insertion: in rising time order the next one is
  // there or just after it.
  std::map<int32_t, uint32_t>::iterator latest = last_of_time.end();

  void clear() {
    active = false;
    walked = 0;
    last_of_time.clear();
    latest = last_of_time.end();
  }
  // Node `node` is now the last one of `time`.
  void record(int32_t time, uint32_t node) {
    auto hint = last_of_time.end();
    if (latest != last_of_time.end()) {
      if (latest->first == time) {
        latest->second = node;
        return;
      }
      if (latest->first < time) {
        hint = std::next(latest);
        if (hint != last_of_time.end() && hint->first == time) {
          hint->second = node;
          latest = hint;
          return;
        }
        if (hint != last_of_time.end() && hint->first < time) hint = last_of_time.end();
      }
    }
    latest = last_of_time.insert_or_assign(hint, time, node);
  }
  void build(const ReaderState& st) {
    clear();
    active = true;
    for (uint32_t i = 0;;) {
      record(st.nodes[i].event.time, i);
      i = st.nodes[i].next;
      if (i == 0) break;
    }
  }
};

TimeIndex& time_index() { return synth_state<TimeIndex>(); }

// The node after which an event of `time` goes.
uint32_t insertion_point(ReaderState& st, int32_t time) {
  TimeIndex& index = time_index();
  uint32_t at = st.cursor;
  if (st.nodes[at].event.time > time) at = 0;
  if (index.active) {
    if (st.nodes[at].event.time <= time) {
      for (int step = 0; step < kShortWalk; ++step) {
        const uint32_t next = st.nodes[at].next;
        if (next == 0 || st.nodes[next].event.time > time) return at;
        at = next;
      }
    }
    auto it = index.last_of_time.upper_bound(time);
    return it == index.last_of_time.begin() ? 0 : std::prev(it)->second;
  }
  int64_t steps = 0;
  for (;;) {
    const uint32_t next = st.nodes[at].next;
    if (next == 0 || st.nodes[next].event.time > time) break;
    at = next;
    ++steps;
  }
  index.walked += steps;
  if (index.walked > kWalkAllowance + kWalkPerEvent * st.event_count) index.build(st);
  return at;
}

}  // namespace

void start_event_list() {
  ReaderState& st = reader_state();
  st.nodes.clear();
  st.nodes.reserve(4096);
  st.nodes.push_back(EventNode{});  // ME_NONE at tick 0
  time_index().clear();
  st.cursor = 0;
  st.last = 0;
  st.event_count = 1;
  st.limit_reached = false;
  clear_song_text();
  st.portamento_high.fill(0);
  st.portamento_low.fill(0);
  st.karaoke_state = KARAOKE_NONE;
  st.wrd_enabled = false;
}

void free_event_list() {
  ReaderState& st = reader_state();
  std::vector<EventNode>().swap(st.nodes);
  time_index().clear();
  st.cursor = 0;
  st.last = 0;
  st.event_count = 0;
}

void add_event(const MidiEvent& event) {
  ReaderState& st = reader_state();
  if (st.nodes.empty()) start_event_list();
  if (st.event_count >= MAX_EVENTS) {
    if (!st.limit_reached) {
      message(MSG_ERROR, LEVEL_NORMAL, "Maxmum number of events is exceeded");
      st.limit_reached = true;
    }
    return;
  }
  // After the last node whose time is not greater: events of equal time keep
  // the order in which they were added.
  const uint32_t at = insertion_point(st, event.time);
  uint32_t index = static_cast<uint32_t>(st.nodes.size());
  EventNode node;
  node.event = event;
  node.next = st.nodes[at].next;
  st.nodes.push_back(node);
  st.nodes[at].next = index;
  if (node.next == 0) st.last = index;
  st.cursor = index;
  ++st.event_count;
  if (time_index().active) time_index().record(event.time, index);
}

int32_t rewind_for_track(int track, bool merge) {
  ReaderState& st = reader_state();
  if (st.nodes.empty()) start_event_list();
  st.current_track = track;
  st.chorus = ChorusDetection{};
  if (st.karaoke_state == KARAOKE_MARKED && track == 2) {
    st.karaoke_state = KARAOKE_LYRICS;
  } else if (st.karaoke_state == KARAOKE_LYRICS && track == 3) {
    st.karaoke_state = KARAOKE_AFTER;
  }
  st.midi_port = 0;
  st.cursor = merge ? 0 : st.last;
  return st.nodes[st.cursor].event.time;
}

void add_channel_event(int32_t tick, int channel, uint8_t type, int a, int b) {
  MidiEvent e;
  e.time = tick;
  e.type = type;
  e.channel = static_cast<uint8_t>(channel);
  e.a = static_cast<uint8_t>(a);
  e.b = static_cast<uint8_t>(b);
  add_event(e);
}

void add_control_change(int32_t tick, int channel, int controller, int value) {
  ReaderState& st = reader_state();
  const int v = value & 0x7F;
  const size_t ch = static_cast<size_t>(channel) & 0xFF;
  uint8_t type;
  int a = v;
  int b = 0;
  switch (controller) {
    case 0:
      type = ME_TONE_BANK_MSB;
      break;
    case 1:
      type = ME_MODULATION_WHEEL;
      break;
    case 5:
      st.portamento_high[ch] = static_cast<uint8_t>(v);
      type = ME_PORTAMENTO_TIME;
      a = st.portamento_low[ch];
      b = v;
      break;
    case 6:
      type = ME_DATA_ENTRY_MSB;
      break;
    case 7:
      type = ME_MAINVOLUME;
      break;
    case 10:
      type = ME_PAN;
      break;
    case 11:
      type = ME_EXPRESSION;
      break;
    case 32:
      type = ME_TONE_BANK_LSB;
      break;
    case 37:
      st.portamento_low[ch] = static_cast<uint8_t>(v);
      type = ME_PORTAMENTO_TIME;
      a = v;
      b = st.portamento_high[ch];
      break;
    case 64:
      type = ME_SUSTAIN;
      a = (v >> 6) & 1;
      break;
    case 65:
      type = ME_PORTAMENTO;
      a = (v >> 6) & 1;
      break;
    case 91:
      type = ME_REVERB_EFFECT;
      break;
    case 93:
      type = ME_CHORUS_EFFECT;
      break;
    case 96:
      type = ME_RPN_INC;
      break;
    case 97:
      type = ME_RPN_DEC;
      break;
    case 98:
      type = ME_NRPN_LSB;
      break;
    case 99:
      type = ME_NRPN_MSB;
      break;
    case 100:
      type = ME_RPN_LSB;
      break;
    case 101:
      type = ME_RPN_MSB;
      break;
    case 120:
      type = ME_ALL_SOUNDS_OFF;
      break;
    case 121:
      type = ME_RESET_CONTROLLERS;
      break;
    case 123:
      type = ME_ALL_NOTES_OFF;
      break;
    case 126:
      message(MSG_INFO, LEVEL_DEBUG, "Mono channel %d (%d)", channel, v);
      type = ME_MONO;
      break;
    case 127:
      message(MSG_INFO, LEVEL_DEBUG, "Poly channel %d", channel);
      type = ME_POLY;
      break;
    default:
      message(MSG_INFO, LEVEL_DEBUG, "(Control ch=%d %d: %d)", channel, controller, v);
      return;
  }
  add_channel_event(tick, channel, type, a, b);
}

void add_tempo_event(int32_t tick, int32_t microseconds_per_quarter) {
  const uint32_t t = static_cast<uint32_t>(microseconds_per_quarter);
  MidiEvent e;
  e.time = tick;
  e.type = ME_TEMPO;
  e.channel = static_cast<uint8_t>(t & 0xFF);
  e.a = static_cast<uint8_t>((t >> 16) & 0xFF);
  e.b = static_cast<uint8_t>((t >> 8) & 0xFF);
  add_event(e);
}

}  // namespace ondalyre
