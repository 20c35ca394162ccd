// Allocation services and fatal_exit.
#include "core/alloc.h"

#include <cstdlib>
#include <cstring>

#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"

namespace ondalyre {
namespace {

// One flag per service: a failure of it is being handled.
struct AllocState {
  bool in_alloc = false;
  bool in_alloc_large = false;
  bool in_realloc = false;
  bool in_strdup = false;
};

// Per thread: each thread that fails handles its own failure.
AllocState& alloc_state() {
  thread_local AllocState state;
  return state;
}

// The flag is set before message runs and is not cleared again, so if reporting the failure needs
// memory and fails in the same service, the second entry skips the message and exits instead of
// recursing.
[[noreturn]] void fail(bool& handling, const char* format, size_t n) {
  if (handling) fatal_exit(10);
  handling = true;
  message(MSG_FATAL, LEVEL_NORMAL, format, static_cast<int>(n));
  fatal_exit(10);
}

}  // namespace

void* alloc_or_exit(size_t n) {
  AllocState& state = alloc_state();
  // The limit itself still passes: 4194304 bytes are allocated, 4194305 end the program.
  if (n > ALLOC_SIZE_LIMIT)
    fail(state.in_alloc, "Strange, I feel like allocating %d bytes. This must be a bug.", n);
  // malloc(0) may return null, which the next test would take for a failure, so an empty request
  // asks for one byte.
  void* block = std::malloc(n == 0 ? 1 : n);
  if (!block) fail(state.in_alloc, "Sorry. Couldn't malloc %d bytes.", n);
  return block;
}

void* alloc_large_or_exit(size_t n) {
  void* block = std::malloc(n == 0 ? 1 : n);
  if (!block) fail(alloc_state().in_alloc_large, "Sorry. Couldn't malloc %d bytes.", n);
  return block;
}

void* realloc_or_exit(void* block, size_t n) {
  AllocState& state = alloc_state();
  if (n > ALLOC_SIZE_LIMIT)
    fail(state.in_realloc, "Strange, I feel like allocating %d bytes. This must be a bug.", n);
  void* grown = std::realloc(block, n == 0 ? 1 : n);
  if (!grown) fail(state.in_realloc, "Sorry. Couldn't realloc %d bytes.", n);
  return grown;
}

char* strdup_or_exit(const char* text) {
  if (!text) text = "";
  char* copy = strdup(text);
  if (!copy) {
    AllocState& state = alloc_state();
    if (state.in_strdup) fatal_exit(10);
    state.in_strdup = true;
    message(MSG_FATAL, LEVEL_NORMAL, "Sorry. Couldn't alloc memory.");
    fatal_exit(10);
  }
  return copy;
}

void allocation_failed(size_t n) {
  // Shares the flag of alloc_large_or_exit, so a failure in make_or_exit while a large allocation
  // is being reported on this thread exits at once.
  fail(alloc_state().in_alloc_large, "Sorry. Couldn't malloc %d bytes.", n);
}

void FreeDeleter::operator()(void* block) const noexcept { std::free(block); }

// Can run before anything has been selected or opened: null selections are passed over, and a
// file_handle of -1 means the output has nothing to close.
void fatal_exit(int code) {
  if (PlayMode* mode = selected_play_mode(); mode && mode->file_handle != -1) {
    mode->purge();
    mode->close();
  }
  if (CtlInterface* ctl = selected_ctl()) ctl->close();
  if (WrdTracer* tracer = selected_wrd_tracer()) tracer->close();
  // Exit hooks still run here, so a terminal that enter_raw_mode switched gets its settings back.
  std::exit(code);
}

}  // namespace ondalyre
