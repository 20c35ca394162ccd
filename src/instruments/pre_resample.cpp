// Seam: pre-resampling of fixed-note samples is not built yet.

#include "instruments/pre_resample.h"

namespace ondalyre {

void pre_resample_fixed_note(Sample& /*sample*/) {}

}  // namespace ondalyre
