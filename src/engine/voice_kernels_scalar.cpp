// The reference kernel set: the scalar loops.

#include "engine/scalar_loops.h"
#include "engine/voice_kernels.h"

namespace ondalyre {
namespace {

void interpolate(const int16_t* d, int64_t /*length*/, int64_t pos, int64_t step, int64_t n,
                 int16_t* out) {
  interpolate_values(d, pos, step, n, out);
}

constexpr VoiceKernels SCALAR{&interpolate, &mix_stereo_values, &mix_mono_values};

}  // namespace

const VoiceKernels* scalar_kernels() { return &SCALAR; }

}  // namespace ondalyre
