#pragma once
// A user interface that shows nothing and sends no commands: the base of the
// test interfaces that only care about messages. `vmessage` formats the text
// (so format errors still surface under the sanitizers) and hands it to
// `on_message`.

#include <cstdio>
#include <string>
#include <vector>

#include "output/ctl_interface.h"

namespace ondalyre::test {

class NullCtl : public CtlInterface {
 public:
  NullCtl(std::string description, int id_character)
      : CtlInterface(std::move(description), id_character) {}

  int open(bool, bool) override { return 0; }
  int play_list(const std::vector<std::string>&) override { return 0; }
  void close() override {}
  int read_command(int32_t*) override { return 0; }
  int vmessage(int kind, int level, const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    on_message(kind, level, text);
    return 0;
  }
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

 protected:
  virtual void on_message(int /*kind*/, int /*level*/, const char* /*text*/) {}
};

}  // namespace ondalyre::test
