#pragma once
// The layout of a MOD module: the 1084-byte header (title, 31 sample
// headers, song length, order table, format id), the 4-byte pattern cells and
// the Amiga period table that turns a cell's period into a note.
//
// All numbers in the file are big-endian. Sample lengths and loop values are
// stored in 2-byte words; the header here holds them in bytes, in 32 bits, so
// samples of up to 131070 bytes keep their whole length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondalyre {

constexpr size_t MOD_HEADER_SIZE = 1084;
constexpr int MOD_SAMPLES = 31;
constexpr int MOD_ORDER_SIZE = 128;
constexpr int MOD_ROWS = 64;
constexpr int MOD_CELL_SIZE = 4;

struct ModSampleHeader {
  std::string name;         // the 22 bytes up to the first NUL
  int32_t length = 0;       // bytes
  int finetune = 0;         // -8..7 (eighths of a semitone)
  int volume = 0;           // 0..64
  int32_t loop_start = 0;   // bytes
  int32_t loop_length = 0;  // bytes
};

struct ModModule {
  std::string title;  // the 20 bytes up to the first NUL
  std::array<ModSampleHeader, MOD_SAMPLES> samples;
  int song_length = 0;  // order positions to play, at most 128
  std::array<uint8_t, MOD_ORDER_SIZE> order{};
  int channels = 0;
  int pattern_count = 0;  // highest entry of the whole order table + 1
  // pattern_count * 64 rows * channels cells of 4 bytes.
  std::vector<uint8_t> patterns;

  size_t pattern_size() const { return static_cast<size_t>(channels) * MOD_ROWS * MOD_CELL_SIZE; }
  const uint8_t* cell(int pattern, int row, int channel) const {
    return patterns.data() + static_cast<size_t>(pattern) * pattern_size() +
           (static_cast<size_t>(row) * channels + channel) * MOD_CELL_SIZE;
  }
};

// The channel count of a format id ("M.K.", "8CHN", ...), 0 for an id that
// is not a module's.
int mod_channels_for_id(const uint8_t id[4]);

// Fills everything but the pattern data from the header bytes; false when the
// format id is unknown.
bool parse_mod_header(const uint8_t (&header)[MOD_HEADER_SIZE], ModModule* module);

struct ModCell {
  int sample = 0;  // 0 = none
  int period = 0;  // 0 = none
  int effect = 0;
  int parameter = 0;
};
ModCell decode_mod_cell(const uint8_t* bytes);

// Periods of the 60 notes 36..95, falling.
constexpr int MOD_PERIOD_COUNT = 60;
constexpr int MOD_FIRST_NOTE = 36;
extern const std::array<int, MOD_PERIOD_COUNT> kModPeriods;

// A period as a note and the distance above it in 1/256 semitones; note -1
// for a period outside 56..1712.
struct ModPitch {
  int note = -1;
  int fraction = 0;
};
ModPitch mod_period_pitch(int period);

}  // namespace ondalyre
