/*
 * Routes messages to the current synthesizer's selected interface, or to standard error while none
 * is selected. The selection and the registry are kept in per-synthesizer state and handed out by
 * reference, so callers select or register by writing through them. The variadic functions only
 * pack their arguments for a vmessage().
 */
#include "output/ctl_interface.h"

#include <cstdio>
#include <mutex>

#include "core/synth.h"

namespace ondalyre {

namespace {

// A synthesizer's interfaces: the registry -i searches and the selection.
struct Interfaces {
  std::vector<CtlInterface*> list;
  CtlInterface* selected = nullptr;
};

}  // namespace

CtlInterface*& selected_ctl() { return synth_state<Interfaces>().selected; }

std::vector<CtlInterface*>& ctl_interface_list() { return synth_state<Interfaces>().list; }

CtlInterface* find_ctl_interface(int id_character) {
  for (CtlInterface* c : ctl_interface_list())
    if (c->id_character == id_character) return c;
  return nullptr;
}

// Inside the class, vmessage is the virtual member, so the text goes to this interface even when
// another is selected.
int CtlInterface::message(int kind, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = vmessage(kind, level, format, args);
  va_end(args);
  return r;
}

int vmessage(int kind, int level, const char* format, va_list args) {
  CtlInterface* ctl = selected_ctl();
  if (ctl) return ctl->vmessage(kind, level, format, args);
  if (!message_shown(kind, level)) return 0;
  // Keeps one message and its newline together when several threads print.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  return 0;
}

bool message_shown(int kind, int level) {
  const CtlInterface* ctl = selected_ctl();
  if (ctl != nullptr) return ctl->shows(kind, level);
  return kind == MSG_ERROR || kind == MSG_FATAL || level <= LEVEL_NORMAL;
}

int message(int kind, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = vmessage(kind, level, format, args);
  va_end(args);
  return r;
}

}  // namespace ondalyre
