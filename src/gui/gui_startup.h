#pragma once
// The start thread's body: the program's start-up sequence with the GUI's
// interface as the only interface of the registry, the configuration file
// the INI settings name, and the INI step after the configuration file; then
// the command line's songs go to the playlist and the player loop runs until
// the player quits. Returns the start-up's status.
//
// An output mode chosen on the command line (-O, and -o, -s, -B) holds for
// the run even when the INI file names another: the INI step remembers the
// settings, the command line says what this run does.

namespace ondalyre {

int run_gui_startup(int argc, char** argv);

}  // namespace ondalyre
