// The working event list and the controller translation.

#include "readers/event_list.h"

#include "output/ctl_interface.h"
#include "readers/song_text.h"

namespace ondalyre {

ReaderState& reader_state() {
  static ReaderState state;
  return state;
}

void start_event_list() {
  ReaderState& st = reader_state();
  st.nodes.clear();
  st.nodes.reserve(4096);
  st.nodes.push_back(EventNode{});  // ME_NONE at tick 0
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
  // Readers add in rising time order within a track, so the search from the
  // cursor is short. An event earlier than the cursor (a reader going back in
  // time) is searched from the head so that the list stays sorted.
  uint32_t at = st.cursor;
  if (st.nodes[at].event.time > event.time) at = 0;
  for (;;) {
    uint32_t next = st.nodes[at].next;
    if (next == 0 || st.nodes[next].event.time > event.time) break;
    at = next;
  }
  uint32_t index = static_cast<uint32_t>(st.nodes.size());
  EventNode node;
  node.event = event;
  node.next = st.nodes[at].next;
  st.nodes.push_back(node);
  st.nodes[at].next = index;
  if (node.next == 0) st.last = index;
  st.cursor = index;
  ++st.event_count;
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

namespace {

void add_channel_event(int32_t tick, int channel, uint8_t type, int a, int b = 0) {
  MidiEvent e;
  e.time = tick;
  e.type = type;
  e.channel = static_cast<uint8_t>(channel);
  e.a = static_cast<uint8_t>(a);
  e.b = static_cast<uint8_t>(b);
  add_event(e);
}

}  // namespace

void add_control_change(int32_t tick, int channel, int controller, int value) {
  ReaderState& st = reader_state();
  const int v = value & 0x7F;
  const size_t ch = static_cast<size_t>(channel) & 0xFF;
  uint8_t type;
  int a = v;
  int b = 0;
  switch (controller) {
    case 0: type = ME_TONE_BANK_MSB; break;
    case 1: type = ME_MODULATION_WHEEL; break;
    case 5:
      st.portamento_high[ch] = static_cast<uint8_t>(v);
      type = ME_PORTAMENTO_TIME;
      a = st.portamento_low[ch];
      b = v;
      break;
    case 6: type = ME_DATA_ENTRY_MSB; break;
    case 7: type = ME_MAINVOLUME; break;
    case 10: type = ME_PAN; break;
    case 11: type = ME_EXPRESSION; break;
    case 32: type = ME_TONE_BANK_LSB; break;
    case 37:
      st.portamento_low[ch] = static_cast<uint8_t>(v);
      type = ME_PORTAMENTO_TIME;
      a = v;
      b = st.portamento_high[ch];
      break;
    case 64: type = ME_SUSTAIN; a = (v >> 6) & 1; break;
    case 65: type = ME_PORTAMENTO; a = (v >> 6) & 1; break;
    case 91: type = ME_REVERB_EFFECT; break;
    case 93: type = ME_CHORUS_EFFECT; break;
    case 96: type = ME_RPN_INC; break;
    case 97: type = ME_RPN_DEC; break;
    case 98: type = ME_NRPN_LSB; break;
    case 99: type = ME_NRPN_MSB; break;
    case 100: type = ME_RPN_LSB; break;
    case 101: type = ME_RPN_MSB; break;
    case 120: type = ME_ALL_SOUNDS_OFF; break;
    case 121: type = ME_RESET_CONTROLLERS; break;
    case 123: type = ME_ALL_NOTES_OFF; break;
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
