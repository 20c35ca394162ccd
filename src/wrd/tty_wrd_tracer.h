#pragma once
// "TTY WRD tracer" ('t'): text, colours, cursor moves and text clears as
// terminal escape sequences on the output; the other commands as messages.

#include <cstdio>

#include "wrd/wrd_command_tracer.h"

namespace ondalyre {

class TtyWrdTracer : public WrdCommandTracer {
 public:
  // `out` stands for standard output (tests give another stream); without
  // one, open() takes wrd_text_output().
  explicit TtyWrdTracer(std::FILE* out = nullptr)
      : WrdCommandTracer("TTY WRD tracer", 't'), given_(out) {}

  void end() override;

  int open(const std::string& options) override;

 protected:
  void carry_out(int command) override;

 private:
  std::FILE* given_;
  std::FILE* out_ = stdout;
  int colour_ = 0;  // the current colour code
};

}  // namespace ondalyre
