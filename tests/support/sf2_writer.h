#pragma once
// Builds SoundFont banks in memory for fixtures and for the instrument bank
// tool: presets and instruments with global and local zones, their
// generators, samples with their headers, in the version 2 layout or the older
// version 1 layout (16-byte sample headers, names in "snam"). Terminal
// records, bags and empty modulator lists are added by the writer.
//
// Generators are written in the order given; the zone helpers put key and
// velocity ranges first and the instrument or sample generator last, as the
// SoundFont 2 standard wants.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondalyre::test {

struct Sf2Gen {
  uint16_t number = 0;
  int16_t amount = 0;
};

struct Sf2Zone {
  std::vector<Sf2Gen> generators;

  Sf2Zone& set(int number, int amount);
  Sf2Zone& key_range(int low, int high);
  Sf2Zone& vel_range(int low, int high);
  Sf2Zone& instrument(int index);  // generator 41
  Sf2Zone& sample(int index);      // generator 53
};

struct Sf2PresetSpec {
  std::string name = "preset";
  uint16_t preset = 0;
  uint16_t bank = 0;
  std::vector<Sf2Zone> zones;  // a first zone without generator 41 is global
};

struct Sf2InstrumentSpec {
  std::string name = "instrument";
  std::vector<Sf2Zone> zones;  // a first zone without generator 53 is global
};

struct Sf2SampleSpec {
  std::string name = "sample";
  std::vector<int16_t> data;
  // Loop points in points from the start of this sample's data.
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t sample_rate = 44100;
  uint8_t root_key = 60;
  int8_t correction = 0;  // cents
  uint16_t type = 1;      // 1 mono; bit 15 = ROM
  // Header values written as they are instead of the computed ones
  // (absolute positions in points), for broken or special files.
  std::optional<uint32_t> start, end, header_loop_start, header_loop_end;
};

struct Sf2Spec {
  int version = 2;  // 1: version 1 layout
  int minor_version = 1;
  std::string name = "Test bank";
  std::vector<Sf2PresetSpec> presets;
  std::vector<Sf2InstrumentSpec> instruments;
  std::vector<Sf2SampleSpec> samples;
  // Zero points written after each sample's data.
  uint32_t sample_padding = 46;
  // Bytes appended after the RIFF form (an extra top-level chunk).
  std::vector<uint8_t> trailing_bytes;
  // Further sub-chunks (identifier, body) at the end of the INFO list and at
  // the start of the sdta list.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra_info_chunks;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra_sdta_chunks;
};

// Where the writer put things, for tests that patch or check bytes.
struct Sf2Layout {
  uint32_t sample_data_offset = 0;      // file offset of the "smpl" data
  std::vector<uint32_t> sample_starts;  // in points
};

std::vector<uint8_t> write_sf2(const Sf2Spec& spec, Sf2Layout* layout = nullptr);
// Writes the bank to a file; false when the file cannot be written.
bool write_sf2_file(const std::string& path, const Sf2Spec& spec);

}  // namespace ondalyre::test
