#pragma once
// The interface of a synthesizer that renders songs for another thread: it
// keeps every message (kind, level, text) for that thread to say through its
// own interface, in order and filtered by its own verbosity, shows nothing,
// reads no keys, and answers CTL_QUIT once the run is told to stop.

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

#include "output/ctl_interface.h"

namespace ondalyre {

struct CapturedMessage {
  int kind = MSG_INFO;
  int level = LEVEL_NORMAL;
  std::string text;
};

class CaptureInterface final : public CtlInterface {
 public:
  // A stand-in for `like`: the same letter and description, so that the
  // options of the run select and adjust it as they do the real one. `stop`
  // (may be null) ends the song being rendered when it becomes true. Until
  // keep_as(like) it keeps every message.
  CaptureInterface(const CtlInterface& like, const std::atomic<bool>* stop);
  // From now on keeps only what `like` shows (its verbosity and tracing).
  void keep_as(const CtlInterface& like);

  // Everything said since the last take, oldest first.
  std::vector<CapturedMessage> take_messages();
  // How many messages are kept now.
  size_t message_count() const { return messages_.size(); }

  int open(bool, bool) override {
    opened = 1;
    return 0;
  }
  int play_list(const std::vector<std::string>&) override { return 0; }
  void close() override { opened = 0; }
  int read_command(int32_t* value) override;
  int vmessage(int kind, int level, const char* format, va_list args) override;
  void refresh_display() override {}
  void reset_display() override {}
  void show_file_name(const char*) override {}
  void show_total_time(int32_t) override {}
  void show_current_time(int32_t) override {}
  void show_voice(int) override {}
  void show_master_volume(int) override {}
  void show_program(int, int) override {}
  void show_volume(int, int) override {}
  void show_expression(int, int) override {}
  void show_panning(int, int) override {}
  void show_sustain(int, int) override {}
  void show_pitch_bend(int, int) override {}

 private:
  const std::atomic<bool>* stop_;
  std::vector<CapturedMessage> messages_;
};

// Says `messages` through the current synthesizer's selected interface.
void say_captured(const std::vector<CapturedMessage>& messages);

}  // namespace ondalyre
