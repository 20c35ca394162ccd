// Sample data ownership and instrument records.

#include "instruments/instrument.h"

#include <cstring>

namespace ondalyre {

void allocate_sample_data(Sample& sample, size_t count) {
  size_t bytes = (count == 0 ? 1 : count) * sizeof(int16_t);
  sample.data_storage.reset(static_cast<int16_t*>(alloc_large_or_exit(bytes)));
  std::memset(sample.data_storage.get(), 0, bytes);
  sample.data = sample.data_storage.get();
  sample.data_length = count;
  sample.owns_data = 1;
}

void share_sample_data(Sample& sample, const Sample& other) {
  sample.data_storage.reset();
  sample.data = other.data;
  sample.data_length = other.data_length;
  sample.owns_data = 0;
}

std::unique_ptr<Instrument> make_instrument(int32_t type, int32_t count) {
  auto instrument = make_or_exit<Instrument>();
  instrument->type = type;
  instrument->sample_count = count < 0 ? 0 : count;
  instrument->samples.resize(static_cast<size_t>(instrument->sample_count));
  return instrument;
}

void release_instrument(Instrument* instrument) {
  // Samples free their own data when they own it; the record goes with them.
  std::unique_ptr<Instrument> owned(instrument);
}

}  // namespace ondalyre
