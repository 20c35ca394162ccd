// The play-position queue: interface updates stamped with the render position
// and run once the output device has played that far. In immediate mode, or
// when the output mode cannot report its position, updates run when queued.
// WRD events and the texts of an interface that does not trace ("untraced"
// entries) wait whenever positions are known, immediate mode or not, and a
// reposition drops them instead of running them.

#include <algorithm>
#include <climits>
#include <deque>

#include "core/synth.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"

namespace ondalyre {
namespace {

struct QueueEntry {
  int32_t time = 0;
  int kind = 0;
  PlayQueueFunction function{};
  int32_t a = 0, b = 0, c = 0;
  bool untraced = false;  // runs whether or not the interface traces (WRD, texts)
};

// Entries run strictly from the front, so one with an earlier time still waits behind a later one
// queued before it.
struct PlayQueue {
  std::deque<QueueEntry> entries;
  bool immediate = true;
  int32_t offset = 0;
  int positions_known = -1;  // -1 not tested yet, 0 no, 1 yes
};

PlayQueue& queue() { return synth_state<PlayQueue>(); }

// Whether the output mode reports played samples; tested once and remembered.
bool positions_known() {
  // The answer is kept until reset_play_queue sets it back to -1, so a different output mode is
  // not noticed before then.
  PlayQueue& q = queue();
  if (q.positions_known < 0)
    q.positions_known = selected_play_mode()->played_samples() != -1 ? 1 : 0;
  return q.positions_known == 1;
}

void run_entry(const QueueEntry& e) {
  const CtlInterface* ctl = selected_ctl();
  if (e.function.none == nullptr) return;
  if (!e.untraced && (ctl == nullptr || !ctl->trace_playing)) return;
  switch (e.kind) {
    case PLAY_QUEUE_ONE_ARG:
    case PLAY_QUEUE_VOICE:
    case PLAY_QUEUE_ONE_ARG_B:
      e.function.one(e.a);
      break;
    case PLAY_QUEUE_TWO_ARGS:
      e.function.two(e.a, e.b);
      break;
    case PLAY_QUEUE_THREE_ARGS:
      e.function.three(e.a, e.b, e.c);
      break;
    case PLAY_QUEUE_UNSIGNED16:
      e.function.u16(static_cast<uint16_t>(e.a));
      break;
    case PLAY_QUEUE_NO_ARGS:
      e.function.none();
      break;
    default:
      break;
  }
}

}  // namespace

void queue_at_play_position(int kind, PlayQueueFunction function, int32_t a, int32_t b, int32_t c) {
  PlayQueue& q = queue();
  QueueEntry e;
  e.time = positions_known() ? engine().song.song_position : -1;
  e.kind = kind;
  e.function = function;
  e.a = a;
  e.b = b;
  e.c = c;
  // Running directly leaves stored entries alone, so this update overtakes any still waiting.
  if (q.immediate || e.time < 0) {
    run_entry(e);
    return;
  }
  q.entries.push_back(e);
}

void queue_at_play_position(int kind, PlayQueueFunction1 function, int32_t a) {
  PlayQueueFunction f;
  f.one = function;
  queue_at_play_position(kind, f, a, 0, 0);
}

void queue_at_play_position(PlayQueueFunction2 function, int32_t a, int32_t b) {
  PlayQueueFunction f;
  f.two = function;
  queue_at_play_position(PLAY_QUEUE_TWO_ARGS, f, a, b, 0);
}

void queue_at_play_position(PlayQueueFunction3 function, int32_t a, int32_t b, int32_t c) {
  PlayQueueFunction f;
  f.three = function;
  queue_at_play_position(PLAY_QUEUE_THREE_ARGS, f, a, b, c);
}

void queue_at_play_position(PlayQueueFunctionU16 function, uint16_t a) {
  PlayQueueFunction f;
  f.u16 = function;
  queue_at_play_position(PLAY_QUEUE_UNSIGNED16, f, a, 0, 0);
}

void queue_at_play_position(PlayQueueFunction0 function) {
  PlayQueueFunction f;
  f.none = function;
  queue_at_play_position(PLAY_QUEUE_NO_ARGS, f, 0, 0, 0);
}

// Packs the voice now, because its slot may have changed by the time the update runs. Status 1,
// channel 2, note 60 and velocity 100 give 0x643C0201.
void queue_voice_at_play_position(PlayQueueFunction1 function, int slot) {
  const VoiceState& v = engine().voices[static_cast<unsigned>(slot) % MAX_VOICES];
  const uint32_t packed = uint32_t{v.status} | uint32_t{v.channel} << 8 | uint32_t{v.note} << 16 |
                          uint32_t{v.velocity} << 24;
  PlayQueueFunction f;
  f.one = function;
  queue_at_play_position(PLAY_QUEUE_VOICE, f, static_cast<int32_t>(packed), 0, 0);
}

namespace {

// An entry that runs whether or not the interface traces: queued for the
// render position when the device reports positions, else run now.
void queue_untraced(QueueEntry e) {
  e.untraced = true;
  if (!positions_known()) {
    run_entry(e);
    return;
  }
  e.time = engine().song.song_position;
  queue().entries.push_back(e);
}

}  // namespace

void queue_wrd_at_play_position(PlayQueueFunction2 function, int32_t command, int32_t argument) {
  QueueEntry e;
  e.kind = PLAY_QUEUE_TWO_ARGS;
  e.function.two = function;
  e.a = command;
  e.b = argument;
  queue_untraced(e);
}

void queue_untraced_at_play_position(PlayQueueFunction1 function, int32_t a) {
  QueueEntry e;
  e.kind = PLAY_QUEUE_ONE_ARG;
  e.function.one = function;
  e.a = a;
  queue_untraced(e);
}

void drop_queued_wrd_events() {
  std::erase_if(queue().entries, [](const QueueEntry& e) { return e.untraced; });
}

int32_t device_play_position() {
  const int32_t d = selected_play_mode()->played_samples();
  if (d < 0) return -1;
  return static_cast<int32_t>(static_cast<int64_t>(d) + queue().offset);
}

int32_t heard_song_time(int32_t total_samples) {
  const int32_t heard = device_play_position();
  const double ratio = engine().song.time_ratio;
  if (heard < 0 || !(ratio > 0)) return -1;
  // Kept as a double until it is clamped: a small ratio (a song sped up)
  // can put the quotient past the 32-bit range.
  const double limit = total_samples > 0 ? total_samples : INT32_MAX;
  return static_cast<int32_t>(std::clamp(heard / ratio, 0.0, limit));
}

// Nothing runs while the position is 0 or below, not even entries stamped 0.
int run_due_updates() {
  PlayQueue& q = queue();
  if (q.entries.empty()) return 0;
  int32_t now = device_play_position();
  // With no known position every entry counts as due, so none stays stuck.
  if (now == -1) now = INT32_MAX;
  int32_t group_time = q.entries.front().time;
  bool ran_since_refresh = false;
  while (!q.entries.empty() && q.entries.front().time <= now && now > 0) {
    // Copied and removed before the call, so a function that uses the queue itself finds it
    // consistent.
    const QueueEntry e = q.entries.front();
    q.entries.pop_front();
    run_entry(e);
    ran_since_refresh = true;
    // With group time 100, a voice entry at 200 runs first, then the display refreshes and 200
    // becomes the group time. Further voice entries at 200 share the refresh after the loop.
    if (e.kind == PLAY_QUEUE_VOICE && e.time != group_time && selected_ctl()) {
      selected_ctl()->refresh_display();
      ran_since_refresh = false;
      group_time = e.time;
    }
  }
  if (ran_since_refresh && selected_ctl()) selected_ctl()->refresh_display();
  return q.entries.empty() ? 0 : 1;
}

// Ignores the stamps; reposition calls this before it moves song_position, so no update from the
// old position lingers.
void flush_play_queue() {
  PlayQueue& q = queue();
  while (!q.entries.empty()) {
    const QueueEntry e = q.entries.front();
    q.entries.pop_front();
    run_entry(e);
  }
  if (selected_ctl()) selected_ctl()->refresh_display();
}

void set_play_queue_immediate(bool immediate) { queue().immediate = immediate; }
bool play_queue_immediate() { return queue().immediate; }

// Drops waiting updates without running them and keeps the immediate setting.
void reset_play_queue() {
  PlayQueue& q = queue();
  q.entries.clear();
  q.entries.shrink_to_fit();
  q.offset = 0;
  q.positions_known = -1;
}

// Stamps stay as they are, so a new offset shifts when waiting entries fall due.
void set_play_queue_offset(int32_t offset) { queue().offset = offset; }

int play_queue_size() { return static_cast<int>(queue().entries.size()); }

}  // namespace ondalyre
