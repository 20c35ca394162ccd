#pragma once
// Builds MOD modules in memory for tests: a title, up to 31 samples (8-bit
// signed data, finetune, volume, loop in bytes), an order list and patterns
// of 64 rows whose cells hold a sample number, a period, an effect and its
// parameter. The header fields can be set to lie (lengths beyond the data,
// song lengths and order entries out of range).
//
//   ModBuilder mod(4);                    // "M.K.", four channels
//   mod.sample(1, sine_bytes(64, 32));    // sample 1, no loop
//   mod.cell(0, 0, 0, {1, 428});          // pattern 0, row 0, channel 0: C-2
//   mod.cell(0, 1, 0, {0, 0, 0xC, 0x20}); // volume 32 on the next row
//   std::vector<uint8_t> bytes = mod.build();

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondalyre::test {

struct ModSampleSpec {
  std::string name;
  std::vector<int8_t> data;
  int finetune = 0;  // -8..7
  int volume = 64;
  uint32_t loop_start = 0;   // bytes
  uint32_t loop_length = 0;  // bytes; 0 or 2: no loop
  // The header's length in words when it should not be data.size() / 2.
  std::optional<uint32_t> length_words;
};

struct ModNote {
  int sample = 0;
  int period = 0;
  int effect = 0;
  int parameter = 0;
};

class ModBuilder {
 public:
  // The id defaults to "M.K." for 4 channels and "<n>CHN" / "<n>CN" else.
  explicit ModBuilder(int channels = 4, std::string id = "");

  // Sample n (1..31).
  ModSampleSpec& sample(int n, std::vector<int8_t> data = {});
  // Sets one cell; patterns are created as needed.
  ModBuilder& cell(int pattern, int row, int channel, const ModNote& note);

  std::string title;
  // The order list; empty means one position playing pattern 0. Entries past
  // the song length are written too (they count for the pattern number).
  std::vector<uint8_t> order;
  // The song length byte; -1 means order.size() (1 when the order is empty).
  int song_length = -1;

  std::vector<uint8_t> build() const;
  bool write(const std::string& path) const;

  int channels() const { return channels_; }

 private:
  int channels_;
  std::string id_;
  std::vector<ModSampleSpec> samples_;          // 31
  std::vector<std::vector<ModNote>> patterns_;  // 64 * channels cells each
};

// The bytes of `periods` sine periods of `count` samples at this amplitude
// (1..127).
std::vector<int8_t> mod_sine(int count, int periods, int amplitude = 100);

}  // namespace ondalyre::test
