#pragma once
// What the dumb, TTY and console tracers share. Each ME_WRD argument is added
// to an argument list of 32 entries; WRD_ARGUMENT only does that. Any other
// command is then carried out with the list as its arguments and the list is
// emptied (a picture preload carries nothing out). The commands a tracer
// does not show itself are reported as messages (info, level 1) in the
// common formats.

#include <array>
#include <cstdio>
#include <string>

#include "output/wrd_tracer.h"

namespace ondalyre {

class WrdArgumentList {
 public:
  static constexpr size_t kCapacity = 32;
  void add(int value) {
    if (count_ < kCapacity) values_[count_++] = value;
  }
  void clear() { count_ = 0; }
  size_t size() const { return count_; }
  // Argument i (0 = the first); 0 when absent.
  int operator[](size_t i) const { return i < count_ ? values_[i] : 0; }

 private:
  std::array<int, kCapacity> values_{};
  size_t count_ = 0;
};

// The text of a song text index without its type byte ("" when missing).
std::string wrd_song_text(int index);

// Where a tracer's "standard output" goes: standard output, or standard error
// while the selected output mode writes its audio to standard output.
std::FILE* wrd_text_output();

class WrdCommandTracer : public WrdTracer {
 public:
  using WrdTracer::WrdTracer;

  int open(const std::string& options) override;
  void apply(int command, int argument) final;
  void update() override {}
  void end() override;
  void close() override;
  void begin_replay() override { replaying_ = true; }
  void end_replay() override { replaying_ = false; }

  bool inkey_active() const { return inkey_active_; }
  // Between begin_replay and end_replay.
  bool replaying() const { return replaying_; }

 protected:
  // One command with the collected arguments in args().
  virtual void carry_out(int command) = 0;
  const WrdArgumentList& args() const { return args_; }
  int arg(size_t i) const { return args_[i]; }
  // The common message of a command; false when it has none. While
  // replaying only the INKEY state follows the command.
  bool report(int command);
  void set_inkey_active(bool on) { inkey_active_ = on; }

 private:
  WrdArgumentList args_;
  bool inkey_active_ = false;
  bool replaying_ = false;
};

}  // namespace ondalyre
