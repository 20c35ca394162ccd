/*
 * A one-place mailbox under a mutex: put overwrites a waiting letter's screen, and take empties
 * the place so that the next put returns true.
 */
#include "gui/screen_mailbox.h"

#include <utility>

namespace ondalyre {

bool ScreenMailbox::put(const TextScreen& screen, int bells) {
  std::lock_guard<std::mutex> guard(lock_);
  if (waiting_) {
    waiting_->screen = screen;
    waiting_->bells += bells;
    return false;
  }
  waiting_ = Letter{screen, bells};
  return true;
}

std::optional<ScreenMailbox::Letter> ScreenMailbox::take() {
  std::lock_guard<std::mutex> guard(lock_);
  return std::exchange(waiting_, std::nullopt);
}

}  // namespace ondalyre
