/*
 * Hands text lines from one thread to another in bounded memory; both methods hold the lock, so
 * the character sum matches the queue whenever it is free.
 */
#include "gui/line_mailbox.h"

#include <iterator>
#include <utility>

namespace ondalyre {

bool LineMailbox::put(std::string line) {
  std::lock_guard<std::mutex> guard(lock_);
  const bool was_empty = waiting_.empty();
  // The extra 1 gives empty lines a cost, so they are bounded too.
  characters_ += line.size() + 1;
  waiting_.push_back(std::move(line));
  // The newest line always stays, however long it is.
  while (characters_ > limit_ && waiting_.size() > 1) {
    characters_ -= waiting_.front().size() + 1;
    waiting_.pop_front();
  }
  return was_empty;
}

std::vector<std::string> LineMailbox::take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> lines(std::make_move_iterator(waiting_.begin()),
                                 std::make_move_iterator(waiting_.end()));
  waiting_.clear();
  characters_ = 0;
  return lines;
}

}  // namespace ondalyre
