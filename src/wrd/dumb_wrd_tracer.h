#pragma once
// "dumb WRD tracer" ('d'): every command as a message (info, level 1); while
// an INKEY is active each one is preceded by "* " on the output.

#include <cstdio>

#include "wrd/wrd_command_tracer.h"

namespace ondalyre {

class DumbWrdTracer : public WrdCommandTracer {
 public:
  // `out` stands for standard output (tests give another stream); without
  // one, open() takes wrd_text_output().
  explicit DumbWrdTracer(std::FILE* out = nullptr)
      : WrdCommandTracer("dumb WRD tracer", 'd'), given_(out) {}

  int open(const std::string& options) override;

 protected:
  void carry_out(int command) override;

 private:
  std::FILE* given_;
  std::FILE* out_ = stdout;
};

}  // namespace ondalyre
