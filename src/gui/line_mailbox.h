#pragma once
// Lines on their way from the core's threads to a text window on the UI
// thread. A window keeps only its newest text, so only the newest lines
// wait here too: once more than `limit` characters wait, the oldest lines
// go. A flood of messages then costs bounded memory, and the UI thread
// never has more to append in one go than the window can show.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ondalyre {

class LineMailbox {
 public:
  explicit LineMailbox(size_t limit) : limit_(limit) {}

  // Adds a line. True when nothing was waiting, so the reader must be told;
  // false when lines already wait for it.
  bool put(std::string line);
  // The waiting lines, oldest first; none wait afterwards.
  std::vector<std::string> take();

 private:
  const size_t limit_;
  std::mutex lock_;
  std::deque<std::string> waiting_;
  size_t characters_ = 0;
};

}  // namespace ondalyre
