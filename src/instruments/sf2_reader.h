#pragma once
// Reads the structure of a SoundFont bank (RIFF form "sfbk", version 1 and
// version 2 layouts) into a SoundFontDescription: information fields, where
// the sample data lies in the file, presets and instruments with their layers
// as generator lists, and the sample headers. No sample data is read.
//
// Every size comes from the file and is untrusted: records are read in pieces
// as the bytes actually arrive, so a chunk that claims more than the file
// holds costs no more memory than the file has; bag and generator indices are
// checked before use. Problems are reported through message() and either skip
// the affected part or end the walk; only a file that is not a SoundFont at
// all fails.

#include <cstdint>
#include <string>
#include <vector>

#include "streams/file_open.h"

namespace ondalyre {

// One generator of a layer as stored in the file.
struct Sf2Generator {
  uint16_t number = 0;
  int16_t amount = 0;  // ranges: low byte = low, high byte = high
};

// A zone: its generators in file order.
struct Sf2Layer {
  std::vector<Sf2Generator> generators;
};

struct PresetHeader {
  std::string name;
  uint16_t preset = 0;
  uint16_t bank = 0;  // 128: a drum kit
  uint16_t bag_index = 0;
  int layer_count = 0;
  std::vector<Sf2Layer> layers;
};

struct InstrumentHeader {
  std::string name;
  uint16_t bag_index = 0;
  int layer_count = 0;
  std::vector<Sf2Layer> layers;
};

inline constexpr uint16_t SF2_ROM_SAMPLE = 0x8000;

struct SampleHeader {
  std::string name;
  uint32_t start = 0;  // sample points from the start of the sample data
  uint32_t end = 0;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t sample_rate = 0;
  uint8_t recorded_pitch = 0;
  int8_t pitch_correction = 0;  // cents
  uint16_t sample_link = 0;
  uint16_t sample_type = 0;  // bit 15: ROM sample
};

struct SoundFontDescription {
  uint16_t version = 0;
  uint16_t minor_version = 0;
  bool has_name = false;
  std::string name;  // from "INAM"
  int64_t info_position = 0;
  uint32_t info_size = 0;
  int64_t sample_data_position = 0;           // file position of the "smpl" data
  uint32_t sample_data_size = 0;              // bytes
  std::vector<PresetHeader> presets;          // the last one is the terminal record
  std::vector<InstrumentHeader> instruments;  // likewise
  std::vector<SampleHeader> sample_headers;
};

// Fills `sf` from the file; `file_name` names the file in messages. 0, or -1
// when the file is not a RIFF "sfbk" form.
int read_soundfont(SoundFontDescription& sf, OpenedFile* file, const char* file_name);

}  // namespace ondalyre
