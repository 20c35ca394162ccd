#include "cli/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "output/audio_device.h"

namespace ondalyre {

namespace {

// Everything here is used by signal handlers: plain data and sig_atomic_t.
struct termios saved_settings;
volatile sig_atomic_t raw_fd = -1;      // the terminal wanted in raw mode
volatile sig_atomic_t raw_applied = 0;  // raw settings are on it now
volatile sig_atomic_t quit_signals = 0;
volatile sig_atomic_t first_quit_signal = 0;
bool exit_hook_installed = false;

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t CRASH_SIGNAL_COUNT = sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0];
struct sigaction previous_crash_actions[CRASH_SIGNAL_COUNT];
bool handlers_installed = false;

// Async-signal-safe. The settings are written with SIGTTOU ignored, so that
// a program that went to the background is not stopped for it.
void set_terminal(int fd, const struct termios& settings) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  tcsetattr(fd, TCSANOW, &settings);
  sigaction(SIGTTOU, &previous, nullptr);
}

void restore_settings() {
  int fd = raw_fd;
  if (fd >= 0 && raw_applied) {
    set_terminal(fd, saved_settings);
    raw_applied = 0;
  }
}

// The controlling terminal's foreground group is ours, or `fd` is not the
// controlling terminal (no job control applies to it then).
bool in_foreground(int fd) {
  pid_t group = tcgetpgrp(fd);
  return group == -1 || group == getpgrp();
}

bool apply_raw(int fd) {
  if (tcgetattr(fd, &saved_settings) != 0) return false;
  struct termios raw = saved_settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_applied = 1;  // before the write: a signal in between restores
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    raw_applied = 0;
    return false;
  }
  return true;
}

void on_crash(int signal_number) {
  restore_settings();
  for (size_t i = 0; i < CRASH_SIGNAL_COUNT; ++i) {
    if (CRASH_SIGNALS[i] == signal_number)
      sigaction(signal_number, &previous_crash_actions[i], nullptr);
  }
  // A fault repeats when the handler returns and then reaches the previous
  // handler; an abort is raised again.
  if (signal_number == SIGABRT) raise(signal_number);
}

void on_suspend(int) {
  restore_settings();
  raise(SIGSTOP);
  // Resumed: keyboard_ready applies raw mode again once in the foreground.
}

void on_quit(int signal_number) {
  if (quit_signals == 0) first_quit_signal = signal_number;
  quit_signals = quit_signals + 1;
  interrupt_audio_device_waits();
  if (quit_signals > 1) {
    restore_settings();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
  }
}

void install_terminal_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  for (size_t i = 0; i < CRASH_SIGNAL_COUNT; ++i) {
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    sigaction(CRASH_SIGNALS[i], &action, &previous_crash_actions[i]);
  }
  struct sigaction previous {};
  sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) {
    struct sigaction suspend {};
    suspend.sa_handler = on_suspend;
    sigemptyset(&suspend.sa_mask);
    suspend.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &suspend, nullptr);
  }
}

}  // namespace

bool enter_raw_mode(int fd) {
  if (raw_fd >= 0) return true;
  if (!isatty(fd)) return false;
  if (!exit_hook_installed) {
    exit_hook_installed = true;
    std::atexit(leave_raw_mode);
  }
  install_terminal_handlers();
  raw_applied = 0;
  raw_fd = fd;
  if (in_foreground(fd) && !apply_raw(fd)) {
    raw_fd = -1;
    return false;
  }
  return true;
}

void leave_raw_mode() {
  restore_settings();
  raw_fd = -1;
}

bool keyboard_ready() {
  int fd = raw_fd;
  if (fd < 0 || !in_foreground(fd)) return false;
  return raw_applied || apply_raw(fd);
}

void install_quit_signals() {
  for (int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_quit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

bool quit_requested() { return quit_signals > 0; }

int quit_signal() { return quit_signals > 0 ? static_cast<int>(first_quit_signal) : 0; }

void clear_quit_request() {
  quit_signals = 0;
  first_quit_signal = 0;
}

}  // namespace ondalyre
