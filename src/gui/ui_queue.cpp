/*
 * Collects functions under a mutex and runs them in batches outside it, so a running function may
 * itself post, for the next batch.
 */
#include "gui/ui_queue.h"

#include <utility>

namespace ondalyre {

void UiQueue::post(std::function<void()> work) {
  std::lock_guard<std::mutex> guard(lock_);
  posted_.push_back(std::move(work));
}

size_t UiQueue::run_posted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> guard(lock_);
    work.swap(posted_);
  }
  for (auto& w : work) w();
  return work.size();
}

}  // namespace ondalyre
