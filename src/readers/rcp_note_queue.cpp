// The note queue of an RCP track.

#include "readers/rcp_note_queue.h"

#include <algorithm>
#include <climits>

#include "core/saturate.h"
#include "output/ctl_interface.h"
#include "readers/event_list.h"
#include "readers/rcp_format.h"

namespace ondalyre {

namespace {

constexpr int kKeys = 128;

// The heap keeps its smallest end (then oldest order) on top.
struct Later {
  template <typename E>
  bool operator()(const E& x, const E& y) const {
    // The standard heap functions keep the greatest element on top, so the comparison is turned
    // round to bring up the earliest end.
    return x.end != y.end ? x.end > y.end : x.order > y.order;
  }
};

}  // namespace

RcpNoteQueue::Slot& RcpNoteQueue::slot(int channel, int note) {
  std::vector<Slot>& keys = slots_[static_cast<size_t>(channel)];
  if (keys.empty()) keys.resize(kKeys);
  return keys[static_cast<size_t>(note)];
}

bool RcpNoteQueue::current(const Entry& e) const {
  // An entry's channel has its slots: they were made when the note started.
  const Slot& s = slots_[e.channel][e.note];
  // An extended note has a new end and a restarted one a new order, so their old heap entries fail
  // here. A note started at 0 for 48 ticks and again at 24 for 48 ends at 72, and its entry for 48
  // is stale.
  return s.live && s.order == e.order && s.end == e.end;
}

void RcpNoteQueue::push(const Entry& e) {
  heap_.push_back(e);
  std::push_heap(heap_.begin(), heap_.end(), Later{});
  // Entries left behind by extended notes are dropped now and then.
  if (heap_.size() > 2 * live_ + 1024) compact();
}

void RcpNoteQueue::compact() {
  std::erase_if(heap_, [this](const Entry& e) { return !current(e); });
  // Erasing from the middle can break the heap order, so it is rebuilt.
  std::make_heap(heap_.begin(), heap_.end(), Later{});
}

bool RcpNoteQueue::start(int64_t tick, int channel, int note, uint32_t gate) {
  Slot& s = slot(channel & 0xFF, note & 0x7F);
  const int64_t end = tick + gate;
  const bool fresh = !s.live;
  if (fresh) {
    s.live = true;
    // An extended note keeps its first order, which decides ties between equal ends.
    s.order = next_order_++;
    ++live_;
  } else if (s.end == end) {
    return false;
  }
  // Must be set before push: push may call compact, which would drop the new entry if the slot
  // still held the old end.
  s.end = end;
  push({end, s.order, static_cast<uint8_t>(channel), static_cast<uint8_t>(note)});
  return fresh;
}

int64_t RcpNoteQueue::release_until(int64_t tick, bool final_release) {
  int64_t last = INT64_MIN;
  const bool shown = message_shown(MSG_INFO, LEVEL_DEBUG_DETAIL);
  while (!heap_.empty() && heap_.front().end <= tick) {
    std::pop_heap(heap_.begin(), heap_.end(), Later{});
    const Entry e = heap_.back();
    heap_.pop_back();
    // Skipping stale entries here saves searching the heap whenever a note is extended.
    if (!current(e)) continue;
    slot(e.channel, e.note).live = false;
    --live_;
    if (shown && final_release) {
      rcp_detail("NoteOff %d", e.note);
    } else if (shown) {
      rcp_detail("NoteOff %d at %d", e.note, saturate_int32(e.end));
    }
    // Ticks are 64-bit in the queue but 32-bit in the event, so a later end is clamped.
    add_channel_event(saturate_int32(e.end), e.channel, ME_NOTEOFF, e.note);
    last = e.end;
  }
  return last;
}

void RcpNoteQueue::advance(int64_t* tick, int64_t step) {
  const int64_t target = *tick + step;
  release_until(target, false);
  *tick = target;
}

void RcpNoteQueue::release_all(int64_t* tick) {
  // The limit INT64_MAX lets every entry qualify, and max keeps the tick from moving back.
  if (live_ > 0) *tick = std::max(*tick, release_until(INT64_MAX, true));
  heap_.clear();
}

}  // namespace ondalyre
