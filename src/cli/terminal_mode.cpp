#include "cli/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "output/audio_device.h"

namespace ondalyre {

namespace {

// Everything here is read by signal handlers: plain data and sig_atomic_t.
struct termios saved_settings;
struct termios raw_settings;
volatile sig_atomic_t raw_fd = -1;
volatile sig_atomic_t quit_signals = 0;
bool exit_hook_installed = false;

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_crash_actions[sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]];
bool crash_handlers_installed = false;

void restore_settings() {
  int fd = raw_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_settings);
}

void on_crash(int signal_number) {
  restore_settings();
  raw_fd = -1;
  for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i) {
    if (CRASH_SIGNALS[i] == signal_number) sigaction(signal_number, &previous_crash_actions[i], nullptr);
  }
  // A fault repeats when the handler returns and then reaches the previous
  // handler; an abort or a sent signal is raised again.
  if (signal_number == SIGABRT) raise(signal_number);
}

void on_suspend(int) {
  int fd = raw_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_settings);
  raise(SIGSTOP);
  // Resumed: the shell may have changed the settings meanwhile.
  if (fd >= 0) {
    tcgetattr(fd, &saved_settings);
    tcsetattr(fd, TCSANOW, &raw_settings);
  }
}

void on_quit(int signal_number) {
  quit_signals = quit_signals + 1;
  interrupt_audio_device_waits();
  if (quit_signals > 1) {
    restore_settings();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
  }
}

void install_crash_handlers() {
  if (crash_handlers_installed) return;
  crash_handlers_installed = true;
  for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i) {
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(CRASH_SIGNALS[i], &action, &previous_crash_actions[i]);
  }
  struct sigaction suspend {};
  suspend.sa_handler = on_suspend;
  sigemptyset(&suspend.sa_mask);
  suspend.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &suspend, nullptr);
}

}  // namespace

bool enter_raw_mode(int fd) {
  if (raw_fd >= 0) return true;
  if (!isatty(fd) || tcgetattr(fd, &saved_settings) != 0) return false;
  raw_settings = saved_settings;
  raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw_settings.c_cc[VMIN] = 1;
  raw_settings.c_cc[VTIME] = 0;
  if (!exit_hook_installed) {
    exit_hook_installed = true;
    std::atexit(leave_raw_mode);
  }
  install_crash_handlers();
  raw_fd = fd;
  if (tcsetattr(fd, TCSANOW, &raw_settings) != 0) {
    raw_fd = -1;
    return false;
  }
  return true;
}

void leave_raw_mode() {
  restore_settings();
  raw_fd = -1;
}

bool raw_mode_active() { return raw_fd >= 0; }

void install_quit_signals() {
  struct sigaction action {};
  action.sa_handler = on_quit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool quit_requested() { return quit_signals > 0; }

void clear_quit_request() { quit_signals = 0; }

}  // namespace ondalyre
