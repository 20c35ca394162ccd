/*
 * Keeps commands in a circular array where equal indices mean empty, and thins the queue on each
 * enqueue. Indices advance before a slot is written or read, and the private helpers expect the
 * caller to hold the lock.
 */
#include "gui/command_ring.h"

#include "output/control_codes.h"

namespace ondalyre {

bool command_replaces_queue(int code) {
  switch (code) {
    case CTL_NEXT:
    case CTL_PREVIOUS_OR_RESTART:
    case CTL_TOGGLE_PAUSE:
    case CTL_RESTART:
    case 10:  // a code no sender uses; kept so that the list stays whole
    case CTL_PREVIOUS:
    case CTL_STOP:
    case CTL_RELOAD:
      return true;
    default:
      return false;
  }
}

void CommandRing::keep_only(int slot) {
  // The command at `slot` becomes the only one: the ring ends at it.
  if (slot != write_) slots_[static_cast<size_t>(write_)] = slots_[static_cast<size_t>(slot)];
  // One slot behind write_, so the count is 1; adding SLOTS keeps the remainder from going
  // negative when write_ is 0.
  read_ = (write_ + SLOTS - 1) % SLOTS;
}

void CommandRing::enqueue(int code, int32_t value) {
  std::lock_guard<std::mutex> guard(lock_);
  const int w = next(write_);
  if (w == read_) read_ = next(read_);
  write_ = w;
  slots_[static_cast<size_t>(write_)] = {code, value};

  for (int i = write_; i != read_; i = (i + SLOTS - 1) % SLOTS) {
    if (slots_[static_cast<size_t>(i)].code == CTL_QUIT) {
      keep_only(i);
      return;
    }
  }
  // Scans from the newest back, so an ordinary command that arrives behind a waiting Next is
  // dropped as well: with Next in slot 5 and the new one in slot 6, Next is copied to slot 6 and
  // read_ becomes 5.
  for (int i = write_; i != read_; i = (i + SLOTS - 1) % SLOTS) {
    if (command_replaces_queue(slots_[static_cast<size_t>(i)].code)) {
      keep_only(i);
      return;
    }
  }
}

int CommandRing::take(int32_t* value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (read_ == write_) return CTL_NONE;
  read_ = next(read_);
  const RingCommand& c = slots_[static_cast<size_t>(read_)];
  *value = c.value;
  return c.code;
}

void CommandRing::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  read_ = 0;
  write_ = 0;
}

void CommandRing::clear_keeping_alone() {
  std::lock_guard<std::mutex> guard(lock_);
  const int code = slots_[static_cast<size_t>(write_)].code;
  // The count has to be tested too, because a command already taken still lies in its slot.
  if ((write_ - read_ + SLOTS) % SLOTS == 1 && (code == CTL_QUIT || command_replaces_queue(code)))
    return;
  read_ = 0;
  write_ = 0;
}

int CommandRing::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return (write_ - read_ + SLOTS) % SLOTS;
}

std::vector<RingCommand> CommandRing::snapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<RingCommand> out;
  for (int i = read_; i != write_;) {
    i = next(i);
    out.push_back(slots_[static_cast<size_t>(i)]);
  }
  return out;
}

}  // namespace ondalyre
