// The ondalyre program: the start-up sequence with the terminal interface as
// the only interface of the registry and the program's WRD tracers, then the
// songs of the command line.

#include "app/startup.h"
#include "cli/terminal_interface.h"

int main(int argc, char** argv) {
  return ondalyre::run_program(argc, argv, {&ondalyre::terminal_interface()},
                               ondalyre::program_wrd_tracers());
}
