#pragma once
// "dumb WRD tracer" ('d'): every command as a message (info, level 1); while
// an INKEY is active each one is preceded by "* " on the output.

#include <cstdio>

#include "wrd/wrd_command_tracer.h"

namespace ondalyre {

class DumbWrdTracer : public WrdCommandTracer {
 public:
  // `out` stands for standard output (tests give another stream).
  explicit DumbWrdTracer(std::FILE* out = stdout)
      : WrdCommandTracer("dumb WRD tracer", 'd'), out_(out) {}

 protected:
  void carry_out(int command) override;

 private:
  std::FILE* out_;
};

}  // namespace ondalyre
