/*
 * Keeps scheduled events in a heap, earliest due first, and hands them to the emit callback as the
 * clock moves.
 */
#include "wrd/wrd_clock.h"

#include <algorithm>

namespace ondalyre {

bool WrdClock::advance(int64_t n) {
  if (n <= 0) return true;
  // Compared as the distance left, so a huge n cannot overflow now_ + n.
  const bool cut = n > ceiling_ - now_;
  const int64_t target = cut ? ceiling_ : now_ + n;
  while (!queue_.empty() && queue_.top().due <= target) {
    const Scheduled s = queue_.top();
    queue_.pop();
    now_ = std::max(now_, s.due);
    emit_(static_cast<int32_t>(now_), s.code, s.argument);
  }
  now_ = target;
  return !cut;
}

void WrdClock::schedule(int64_t delay, int code, int argument) {
  queue_.push(Scheduled{now_ + std::max<int64_t>(delay, 0), next_order_++, code, argument});
}

void WrdClock::drop_pending() {
  while (!queue_.empty()) queue_.pop();
}

}  // namespace ondalyre
