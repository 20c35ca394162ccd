#pragma once
// Builds GUS patch files in memory for fixtures: one instrument, one layer,
// any number of samples, each 8- or 16-bit, signed or unsigned, looped,
// ping-pong or reversed, with its envelope, tremolo and vibrato bytes; with an
// optional 128-byte MacBinary prefix, and with hooks for writing broken files
// (a wrong magic, counts, a data length that lies, a truncated file).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondalyre::test {

struct GusSampleSpec {
  std::string wave_name = "wave";
  // Signed 16-bit values; 8-bit samples store each value's high byte.
  std::vector<int16_t> values;
  bool sixteen_bit = true;
  bool unsigned_data = false;
  bool looping = false;
  bool pingpong = false;
  bool reversed = false;
  bool sustain = false;
  bool envelope = false;
  uint8_t extra_modes = 0;  // OR-ed into the mode byte as it is
  // Loop points in frames (the writer turns them into bytes) and the
  // fractions byte (low nibble start, high nibble end).
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint8_t loop_fractions = 0;
  // Raw byte values that replace the computed ones when set.
  std::optional<uint32_t> data_length_bytes;
  std::optional<uint32_t> loop_start_bytes;
  std::optional<uint32_t> loop_end_bytes;
  uint16_t sample_rate = 44100;
  uint32_t low_frequency = 8176;       // 1/1000 Hz
  uint32_t high_frequency = 12543854;  // 1/1000 Hz
  uint32_t root_frequency = 440000;    // 1/1000 Hz
  uint8_t panning = 7;                 // 0..15
  std::array<uint8_t, 6> envelope_rates = {63, 63, 63, 63, 63, 63};
  std::array<uint8_t, 6> envelope_offsets = {255, 255, 255, 0, 0, 0};
  uint8_t tremolo_sweep = 0, tremolo_rate = 0, tremolo_depth = 0;
  uint8_t vibrato_sweep = 0, vibrato_rate = 0, vibrato_depth = 0;
};

struct GusPatchSpec {
  std::vector<GusSampleSpec> samples;
  bool macbinary = false;
  std::string magic = "GF1PATCH110";  // or "GF1PATCH100"
  std::string id = "ID#000002";
  uint8_t instruments = 1;
  uint8_t layers = 1;
  std::optional<uint8_t> sample_count;  // default: samples.size()
};

// The file's bytes.
std::vector<uint8_t> write_gus_patch(const GusPatchSpec& spec);
// Writes the bytes to `path`; false when the file cannot be written.
bool write_gus_patch_file(const std::string& path, const GusPatchSpec& spec);
bool write_bytes_file(const std::string& path, const std::vector<uint8_t>& bytes);

// `frames` values of a sine of `cycles` periods over the buffer.
std::vector<int16_t> sine_wave(size_t frames, double cycles, int amplitude);
// A rising saw of `period` frames, full 16-bit range.
std::vector<int16_t> saw_wave(size_t frames, size_t period);

// A one-sample patch holding `values`, 16-bit signed, no loop.
GusPatchSpec simple_patch(std::vector<int16_t> values);

}  // namespace ondalyre::test
