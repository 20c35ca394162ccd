#pragma once
// Allocation that never returns failure, and the one way the program ends
// after a fatal error.
//
// A failed allocation prints its MSG_FATAL message and calls fatal_exit(10).
// A failure while an earlier failure of the same service is being handled
// goes straight to fatal_exit(10). Blocks from these functions are released
// with free() (MallocPtr does it).

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace ondalyre {

inline constexpr size_t ALLOC_SIZE_LIMIT = 4194304;

void* alloc_or_exit(size_t n);        // refuses n > 4194304 as a bug
void* alloc_large_or_exit(size_t n);  // no size limit
void* realloc_or_exit(void* block, size_t n);
char* strdup_or_exit(const char* text);  // null counts as ""

// Closes the output mode (purge, close) when open, the interface and the WRD
// tracer, then exits with the code.
[[noreturn]] void fatal_exit(int code);

struct FreeDeleter {
  void operator()(void* block) const noexcept;
};
template <class T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

// Reports "Sorry. Couldn't malloc %d bytes." and ends the process.
[[noreturn]] void allocation_failed(size_t n);

// std::make_unique whose allocation failure ends the process like
// alloc_or_exit.
template <class T, class... Args>
std::unique_ptr<T> make_or_exit(Args&&... args) {
  std::unique_ptr<T> object(new (std::nothrow) T(std::forward<Args>(args)...));
  if (!object) allocation_failed(sizeof(T));
  return object;
}

}  // namespace ondalyre
