#pragma once
// The per-value loops of a voice: linear interpolation of sample data and
// the multiply-add of resampled values into the 32-bit mix buffer. Each
// instruction set has its own form of them (a kernel set); every form gives
// the same values, bit for bit, as the scalar one, which is the reference.
//
// The engine uses the fastest set the processor runs, chosen once at start;
// tests and benchmarks can pick another one to compare.

#include <cstdint>

namespace ondalyre {

enum class KernelSet : uint8_t { SCALAR, SSE2, AVX2 };
constexpr int KERNEL_SET_COUNT = 3;

struct VoiceKernels {
  // n values at pos, pos + step, ... (20.12, |step| <= 2^24):
  // here + ((frac * (next - here)) >> 12) with here = data[p >> 12] and next
  // the value after it. The caller guarantees that every p is >= 0 and that
  // (p >> 12) + 1 < length for each; a form never reads at or beyond
  // data[length].
  void (*interpolate)(const int16_t* data, int64_t length, int64_t pos, int64_t step, int64_t n,
                      int16_t* out);
  // target[2i] += left * src[i] and target[2i + 1] += right * src[i] for
  // i < n, wrapping (gains 0..8191).
  void (*mix_stereo)(uint32_t* target, const int16_t* src, int32_t n, int16_t left, int16_t right);
  // target[i] += gain * src[i] for i < n, wrapping.
  void (*mix_mono)(uint32_t* target, const int16_t* src, int32_t n, int16_t gain);
};

// Whether this build and processor can run the set.
bool kernel_set_available(KernelSet set);
// The fastest available set.
KernelSet best_kernel_set();
// The set's loops; the scalar ones when the set is not available.
const VoiceKernels& kernels_of(KernelSet set);

// The set the engine uses from now on (an unavailable one gives the scalar
// set), and the one in use.
void use_kernel_set(KernelSet set);
KernelSet kernel_set_in_use();

// Each set's own loops; null when the build has no such form.
const VoiceKernels* scalar_kernels();
const VoiceKernels* sse2_kernels();
const VoiceKernels* avx2_kernels();

namespace detail {
extern const VoiceKernels* active_kernels;
}

// The loops of the set in use (called once per run of values).
inline const VoiceKernels& kernels() { return *detail::active_kernels; }

}  // namespace ondalyre
