#pragma once
// The keyboard's raw mode and the signals of the terminal player.
//
// enter_raw_mode switches a terminal to reading single keys (no line editing,
// no echo; Ctrl-C still sends SIGINT). The saved settings come back with
// leave_raw_mode, at process exit, on a crash signal, while the program is
// suspended (Ctrl-Z) and on a second SIGINT or SIGTERM, which end the program
// at once. Job control is respected: raw mode is only applied while the
// program is in the terminal's foreground (a background job would be stopped
// for touching the terminal), and keyboard_ready re-applies it after the
// program comes back to the foreground.
//
// install_quit_signals makes the first SIGINT or SIGTERM only set a flag
// (quit_requested) that the interface turns into a quit command at the next
// block, so that the song ends normally and an output file is closed and
// patched; it also stops every wait of the audio device. A signal that was
// ignored when the program started (nohup, a background job) stays ignored.

namespace ondalyre {

// True when `fd` is a terminal whose keys the player may read from now on.
bool enter_raw_mode(int fd);
void leave_raw_mode();
// True when keys may be read now: raw mode is wanted, the program is in the
// foreground and raw mode is applied (again, if it had been taken away).
bool keyboard_ready();

void install_quit_signals();
bool quit_requested();
// The signal of the first request (SIGINT or SIGTERM), 0 when none came.
int quit_signal();
// Forgets a request (tests).
void clear_quit_request();

}  // namespace ondalyre
