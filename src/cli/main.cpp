// The ondalyre program: the start-up sequence with the terminal interface as
// the only interface of the registry, then the songs of the command line.

#include "cli/terminal_interface.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  return ondalyre::run_program(argc, argv, {&ondalyre::terminal_interface()});
}
