#pragma once
// "TTY WRD tracer" ('t'): text, colours, cursor moves and text clears as
// terminal escape sequences on the output; the other commands as messages.

#include <cstdio>

#include "wrd/wrd_command_tracer.h"

namespace ondalyre {

class TtyWrdTracer : public WrdCommandTracer {
 public:
  // `out` stands for standard output (tests give another stream).
  explicit TtyWrdTracer(std::FILE* out = stdout)
      : WrdCommandTracer("TTY WRD tracer", 't'), out_(out) {}

  void end() override;

 protected:
  void carry_out(int command) override;

 private:
  std::FILE* out_;
  int colour_ = 0;  // the current colour code
};

}  // namespace ondalyre
