#pragma once
// "TTY WRD tracer" ('t'): text, colours, cursor moves and text clears as
// terminal escape sequences on the output; the other commands as messages.
// Everything it writes goes through one TerminalEscapeFilter, so that script
// text can only move the cursor, erase and colour (see that filter).
// A replay (a reposition) goes into the text screen model of a console
// tracer instead, which then draws the screen once on the output.

#include <cstdio>
#include <memory>
#include <string_view>

#include "wrd/console_wrd_tracer.h"
#include "wrd/terminal_escape_filter.h"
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
  void begin_replay() override;
  void end_replay() override;

 protected:
  void carry_out(int command) override;

 private:
  void write(std::string_view bytes);

  std::FILE* given_;
  std::FILE* out_ = stdout;
  int colour_ = 0;  // the current colour code
  TerminalEscapeFilter filter_;
  std::unique_ptr<ConsoleWrdTracer> replay_;  // the screen a replay builds
};

}  // namespace ondalyre
