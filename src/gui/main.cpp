// The ondagui program: the GUI interface as the only interface of the
// registry, a window, the start thread and the player.

#include "gui/gui_program.h"

int main(int argc, char** argv) { return ondalyre::run_gui_program(argc, argv); }
