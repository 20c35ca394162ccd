// The failure path of ONDALYRE_ASSERT.

#include "core/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace ondalyre {

void invariant_failed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ondalyre
