#pragma once
// The queue of commands from the windows to the engine: 64 slots of {control
// code, value} with a read index (the slot read last) and a write index (the
// slot written last), so it holds at most 63 commands. A command that ends or
// redirects playing (quit first of all) leaves the ring holding that command
// alone, so that pressing Next five times leaves one stop for the engine.
// Every operation takes the ring's lock for its own duration only; any thread
// may call them.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ondalyre {

struct RingCommand {
  int code = 0;
  int32_t value = 0;
};

class CommandRing {
 public:
  static constexpr int SLOTS = 64;
  static constexpr int CAPACITY = SLOTS - 1;

  // Adds a command; when the ring is full the oldest one is lost. Then the
  // compaction: a CTL_QUIT anywhere leaves that command alone, else the newest
  // command that ends or redirects playing does.
  void enqueue(int code, int32_t value);
  // The oldest command's code (its value into *value), or CTL_NONE (0) with
  // *value untouched when the ring is empty.
  int take(int32_t* value);
  // Read and write index become 0.
  void clear();
  // The same, except that a command the compaction left alone (quit, or one
  // that ends or redirects playing) stays: a display reset must not swallow
  // the user's stop or pause.
  void clear_keeping_alone();
  int count() const;
  // The queued commands, oldest first (windows and tests look at them).
  std::vector<RingCommand> snapshot() const;

 private:
  static int next(int index) { return (index + 1) % SLOTS; }
  void keep_only(int slot);

  mutable std::mutex lock_;
  std::array<RingCommand, SLOTS> slots_{};
  int read_ = 0;
  int write_ = 0;
};

// Whether a queued command of this code replaces everything queued around it
// (CTL_QUIT does so too, and wins over every other).
bool command_replaces_queue(int code);

}  // namespace ondalyre
