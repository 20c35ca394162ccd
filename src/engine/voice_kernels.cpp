// The choice of kernel set: the fastest one the processor runs, unless a
// test or benchmark asks for another.

#include "engine/voice_kernels.h"

#include <initializer_list>

namespace ondalyre {
namespace {

bool processor_has_avx2() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  // The check includes the operating system's support for the wide
  // registers; the initialisation makes it safe before main.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

const VoiceKernels* form_of(KernelSet set) {
  switch (set) {
    case KernelSet::SCALAR:
      return scalar_kernels();
    case KernelSet::SSE2:
      return sse2_kernels();
    case KernelSet::AVX2: {
      static const bool runs = processor_has_avx2();
      return runs ? avx2_kernels() : nullptr;
    }
  }
  return nullptr;
}

KernelSet set_in_use = best_kernel_set();

}  // namespace

namespace detail {
const VoiceKernels* active_kernels = &kernels_of(best_kernel_set());
}

bool kernel_set_available(KernelSet set) { return form_of(set) != nullptr; }

KernelSet best_kernel_set() {
  for (KernelSet set : {KernelSet::AVX2, KernelSet::SSE2})
    if (kernel_set_available(set)) return set;
  return KernelSet::SCALAR;
}

const VoiceKernels& kernels_of(KernelSet set) {
  const VoiceKernels* k = form_of(set);
  return k != nullptr ? *k : *scalar_kernels();
}

void use_kernel_set(KernelSet set) {
  set_in_use = kernel_set_available(set) ? set : KernelSet::SCALAR;
  detail::active_kernels = &kernels_of(set_in_use);
}

KernelSet kernel_set_in_use() { return set_in_use; }

}  // namespace ondalyre
