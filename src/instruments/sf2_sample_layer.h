#pragma once
// SampleLayer: one playable layer of a SoundFont preset, a Sample whose
// parameters are already converted from the layer's generators, with where
// its data lies in the file and what loading needs to know.

#include <cstdint>

#include "instruments/instrument.h"
#include "instruments/sf2_generators.h"
#include "instruments/sf2_reader.h"

namespace ondalyre {

struct SampleLayer {
  Sample sample;            // data stays null until loaded
  int64_t file_offset = 0;  // byte position of the data in the file
  int64_t byte_size = 0;
  int32_t cutoff = 0;  // Hz, 0 = no low-pass filter
  double resonance = 0.0;
  int32_t scale_tuning = 100;  // cents per key
  int32_t root_key = 60;
  int32_t tune = 0;  // cents
  int32_t low_key = 0;
  int32_t high_key = 127;
};

// What making a layer needs from its SoundFont and from the output.
struct LayerContext {
  int version = 2;
  double amp = 1.0;
  bool cutoff_allowed = false;
  bool resonance_allowed = false;
  int64_t sample_data_position = 0;
  uint32_t sample_data_size = 0;  // bytes
  int32_t output_rate = 44100;
  int32_t control_ratio = 44;
  bool fast_decay = false;
};

// Fills `layer` from the merged generator set and its sample header (drum
// kits pass their keynote, tone presets -1). False, after a message naming
// `file_name`, when the sample's positions do not lie inside the sample data.
bool make_sample_layer(const GeneratorSet& set, const SampleHeader& header, int keynote,
                       const LayerContext& context, const char* file_name, SampleLayer& layer);

// The attenuation factor of generator 48 (1.0 when not set).
double attenuation_factor(const GeneratorSet& set);

// Copies every parameter of a sample but its data.
void copy_sample_parameters(Sample& to, const Sample& from);

}  // namespace ondalyre
