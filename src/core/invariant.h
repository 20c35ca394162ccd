#pragma once
// ONDALYRE_ASSERT(condition): a check of an invariant that the code itself
// guarantees (never of something bad input can make false; input is checked
// and clamped where it is read). In builds without NDEBUG (the debug and
// sanitizer builds) a false condition prints the file, line and condition to
// stderr and aborts; with NDEBUG the condition is not evaluated.

namespace ondalyre {

[[noreturn]] void invariant_failed(const char* file, int line, const char* condition);

}  // namespace ondalyre

#ifdef NDEBUG
#define ONDALYRE_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#else
#define ONDALYRE_ASSERT(condition)    \
  ((condition) ? static_cast<void>(0) \
               : ::ondalyre::invariant_failed(__FILE__, __LINE__, #condition))
#endif
