#pragma once
// The keyboard's raw mode and the signals of the terminal player.
//
// enter_raw_mode switches a terminal to reading single keys (no line editing,
// no echo; Ctrl-C still sends SIGINT). The saved settings come back with
// leave_raw_mode, at process exit, on a crash signal, while the program is
// suspended (Ctrl-Z; raw mode returns on resume) and on a second SIGINT or
// SIGTERM, which end the program at once.
//
// install_quit_signals makes the first SIGINT or SIGTERM only set a flag
// (quit_requested) that the interface turns into a quit command at the next
// block, so that the song ends normally and an output file is closed and
// patched; it also stops every wait of the audio device.

namespace ondalyre {

// True when `fd` is a terminal and raw mode is now on for it.
bool enter_raw_mode(int fd);
void leave_raw_mode();
bool raw_mode_active();

void install_quit_signals();
bool quit_requested();
// Forgets a request (tests).
void clear_quit_request();

}  // namespace ondalyre
