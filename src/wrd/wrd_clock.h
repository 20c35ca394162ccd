#pragma once
// The WRD clock: the tick of the song at which the script's next command is
// due, with the events scheduled for later ticks (fade steps, the end of an
// INKEY). Advancing the clock adds every scheduled event that falls due on
// the way at its own tick, in the order of their ticks and, for equal ticks,
// the order in which they were scheduled; each lands exactly its delay after
// the tick at which it was scheduled.
//
// The clock never passes its ceiling: an advance that would go beyond it
// stops there and reports that it was cut.

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace ondalyre {

class WrdClock {
 public:
  // `emit(tick, code, argument)` adds one scheduled event that fell due.
  using Emit = std::function<void(int32_t tick, int code, int argument)>;
  WrdClock(int64_t ceiling, Emit emit) : ceiling_(ceiling), emit_(std::move(emit)) {}

  int32_t now() const { return static_cast<int32_t>(now_); }

  // Moves the clock on by n ticks (nothing for n <= 0). False when the
  // ceiling stopped it.
  bool advance(int64_t n);

  // An event `delay` ticks from now (a delay below 0 counts as 0); one due
  // now is added at the next advance, before the clock moves.
  void schedule(int64_t delay, int code, int argument);
  // Forgets the events that are not due yet.
  void drop_pending();

 private:
  struct Scheduled {
    int64_t due;
    uint64_t order;
    int code;
    int argument;
    bool operator>(const Scheduled& o) const {
      return due != o.due ? due > o.due : order > o.order;
    }
  };

  int64_t now_ = 0;
  int64_t ceiling_;
  uint64_t next_order_ = 0;
  Emit emit_;
  std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<>> queue_;
};

}  // namespace ondalyre
