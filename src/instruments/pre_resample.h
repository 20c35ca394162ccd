#pragma once
// Seam for pre-resampling a fixed-note sample to its note at load time. The
// pre-resampling service does not exist yet: this leaves the sample as it is,
// and the engine resamples such a sample while playing like any other.

#include "instruments/instrument.h"

namespace ondalyre {

void pre_resample_fixed_note(Sample& sample);

}  // namespace ondalyre
