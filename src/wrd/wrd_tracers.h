#pragma once
// The WRD tracers of the programs, in registry order: 'w' "Console WRD
// tracer", 't' "TTY WRD tracer", 'd' "dumb WRD tracer", '-' "No WRD trace".
// One instance each for the whole process.

#include <vector>

#include "output/wrd_tracer.h"
#include "wrd/console_wrd_tracer.h"

namespace ondalyre {

std::vector<WrdTracer*> standard_wrd_tracers();
ConsoleWrdTracer& console_wrd_tracer();

}  // namespace ondalyre
