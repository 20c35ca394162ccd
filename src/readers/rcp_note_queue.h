#pragma once
// The sounding notes of one RCP track. A note starts with a gate time in
// ticks and ends exactly that many ticks later, whatever steps and events
// come between; a note started again on the same channel and key while it
// sounds only gets the new gate. Advancing the track's tick releases every
// note whose gate runs out on the way: ME_NOTEOFF (velocity 0) at the tick
// where it ends, notes ending at the same tick in the order they started.
//
// Notes are kept in a heap by end tick, with one slot per channel and key
// telling which heap entry is current, so that any number of sounding notes
// costs a logarithm per note and no search of the event list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondalyre {

class RcpNoteQueue {
 public:
  // Starts (true: the caller adds the note-on) or extends (false) the note
  // of channel 0..255 and key 0..127 at `tick` for `gate` > 0 ticks.
  bool start(int64_t tick, int channel, int note, uint32_t gate);

  // Moves `*tick` on by `step`, releasing the notes that end on the way or
  // at the new tick.
  void advance(int64_t* tick, int64_t step);

  // Releases every note at its end; `*tick` ends at the last of them.
  void release_all(int64_t* tick);

 private:
  struct Slot {
    int64_t end = 0;
    uint32_t order = 0;
    bool live = false;
  };
  struct Entry {
    int64_t end;
    uint32_t order;
    uint8_t channel;
    uint8_t note;
  };

  // The slot of a channel and key; a channel's slots are made when it first
  // sounds.
  Slot& slot(int channel, int note);
  bool current(const Entry& e) const;
  void push(const Entry& e);
  // Releases the notes ending at or before `tick`, in order; the end of the
  // last one released (INT64_MIN when none was).
  int64_t release_until(int64_t tick, bool final_release);
  // Drops entries that no longer describe a sounding note.
  void compact();

  std::array<std::vector<Slot>, 256> slots_;
  std::vector<Entry> heap_;
  uint32_t next_order_ = 0;
  size_t live_ = 0;
};

}  // namespace ondalyre
