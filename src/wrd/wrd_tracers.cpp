/*
 * Keeps the console, TTY and dumb tracers as function-local statics, built on first use, and
 * returns pointers that callers must not delete.
 */
#include "wrd/wrd_tracers.h"

#include "wrd/dumb_wrd_tracer.h"
#include "wrd/tty_wrd_tracer.h"

namespace ondalyre {

ConsoleWrdTracer& console_wrd_tracer() {
  static ConsoleWrdTracer tracer;
  return tracer;
}

std::vector<WrdTracer*> standard_wrd_tracers() {
  static TtyWrdTracer tty;
  static DumbWrdTracer dumb;
  return {&console_wrd_tracer(), &tty, &dumb, null_wrd_tracer()};
}

}  // namespace ondalyre
