#pragma once
// The ondagui program on its UI thread: the early INI read, the window, the
// start thread (started once the window exists) and the message loop. When
// the window closes (or SIGINT or SIGTERM come), the audio device gives up
// its waits and the player is told to quit; exit waits a bounded time for
// the start thread, which returns once the engine has stopped. Only then are
// the process's objects destroyed: a player that cannot be stopped in time
// ends the process without them. The status is the start-up's, or 128 + the
// signal after SIGINT or SIGTERM.

namespace ondalyre {

int run_gui_program(int argc, char** argv);

}  // namespace ondalyre
