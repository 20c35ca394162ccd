#pragma once
// Load-time pre-resampling: a sample that always plays at one fixed note and
// does not loop is converted once, when its instrument is loaded, to the
// output rate at that note. Its sample_rate becomes 0, which everywhere means
// "already at the output rate and the note's pitch": the engine copies it
// straight instead of resampling it while playing.
//
// A sample that would become shorter than 2 values, or longer than
// PRE_RESAMPLE_MAX_VALUES, or whose record gives no usable pitch ratio, is
// left as it is (the engine then resamples it like any other).

#include <cstdint>

#include "instruments/instrument.h"

namespace ondalyre {

constexpr int64_t PRE_RESAMPLE_MAX_VALUES = int64_t{1} << 24;

// Converts `sample` (non-zero fixed_note, not looping) to the output rate at
// its fixed note.
void pre_resample(Sample& sample);

}  // namespace ondalyre
