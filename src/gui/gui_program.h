#pragma once
// The ondagui program on its UI thread: the early INI read, the window, the
// start thread (started once the window exists) and the message loop. When
// the window closes, the player is stopped and told to quit; exit waits a
// bounded time for the start thread and ends the process even when a
// player thread cannot be stopped.

namespace ondalyre {

int run_gui_program(int argc, char** argv);

}  // namespace ondalyre
