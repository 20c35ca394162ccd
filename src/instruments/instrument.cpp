// Sample data ownership and instrument records.

#include "instruments/instrument.h"

namespace ondalyre {

void allocate_sample_data(Sample& sample, size_t count) {
  attach_sample_data(sample, new_sample_data(count));
}

void attach_sample_data(Sample& sample, SampleDataPtr data) {
  sample.data = data != nullptr ? data->values() : nullptr;
  sample.data_length = data != nullptr ? data->length() : 0;
  sample.data_ref = std::move(data);
}

void share_sample_data(Sample& sample, const Sample& other) {
  sample.data = other.data;
  sample.data_length = other.data_length;
  sample.data_ref = other.data_ref;
}

std::unique_ptr<Instrument> make_instrument(int32_t type, int32_t count) {
  auto instrument = make_or_exit<Instrument>();
  instrument->type = type;
  instrument->sample_count = count < 0 ? 0 : count;
  instrument->samples.resize(static_cast<size_t>(instrument->sample_count));
  return instrument;
}

void release_instrument(Instrument* instrument) {
  // Each sample drops its reference to its data; the record goes with them.
  std::unique_ptr<Instrument> owned(instrument);
}

}  // namespace ondalyre
