#pragma once
// The pre-resampling cache's state, shared by its files (counting, choosing
// and rendering). One instance for the run.

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/alloc.h"
#include "engine/engine_state.h"
#include "engine/resample_cache.h"
#include "instruments/instrument.h"

namespace ondalyre {

struct ResampleCacheState {
  // The budget: capacity values, `used` of them handed out since the set-up.
  MallocPtr<int16_t> buffer;
  size_t capacity = 0;
  size_t used = 0;
  bool allocated = false;    // the one allocation of the run has been tried
  bool unavailable = false;  // no budget for the run

  std::array<CacheNode*, CACHE_HASH_SIZE> buckets{};
  // The pairs each channel's notes are counting for (one per layer of the
  // note's instrument), and since when.
  struct OpenNote {
    int32_t start = 0;
    std::vector<CacheNode*> nodes;  // empty: not open
  };
  std::array<std::array<OpenNote, 128>, MAX_CHANNELS> open{};
  std::array<int, MAX_CHANNELS> open_count{};  // open notes per channel

  // Nodes and entry records, emptied at each set-up (addresses stay put
  // while they grow).
  std::deque<CacheNode> nodes;
  std::deque<Sample> entries;
};

ResampleCacheState& cache_state();

inline size_t cache_bucket(const Sample* sample, int note) {
  return (reinterpret_cast<uintptr_t>(sample) + static_cast<unsigned>(note)) % CACHE_HASH_SIZE;
}

// The output-sample step of `sample` at `note`: sample_rate * f(note) /
// (root_frequency * output rate); 0 when the record gives no usable ratio.
double cache_pitch_ratio(const Sample& sample, int note);

// The data that is really there: data_end clipped to the values present.
int64_t cache_data_end(const Sample& sample);

}  // namespace ondalyre
