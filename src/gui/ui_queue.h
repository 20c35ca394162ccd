#pragma once
// Work for the UI thread from other threads: post() keeps a function under a
// lock, and the UI thread runs everything posted so far with run_posted()
// (a window calls it from a timer). Nothing crosses threads but through the
// lock, and posting never waits for the UI thread.

#include <functional>
#include <mutex>
#include <vector>

namespace ondalyre {

class UiQueue {
 public:
  void post(std::function<void()> work);
  // Runs the posted work in order; returns how many ran.
  size_t run_posted();

 private:
  std::mutex lock_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace ondalyre
