/*
 * Collects samples, pattern cells and an order list, and build() serialises them as a 31-sample
 * MOD file: title, sample headers, order table, id, patterns, sample data. Nothing is encoded
 * before build(), so the setters may be called in any order, and write() only stores what build()
 * returns.
 */
#include "support/mod_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/byte_order.h"

namespace ondalyre::test {

namespace {

constexpr int kRows = 64;
constexpr size_t kOrderSize = 128;

void put_be16(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[2];
  store_be16(bytes, v);
  out.insert(out.end(), bytes, bytes + 2);
}

// Writes exactly n bytes: longer text is cut, shorter text is padded with zeros. Text that fills
// the field has no terminator.
void put_text(std::vector<uint8_t>& out, const std::string& s, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// The id field has four characters, so one-digit counts use "6CHN" and two-digit counts "12CN".
std::string default_id(int channels) {
  if (channels == 4) return "M.K.";
  if (channels < 10) return std::to_string(channels) + "CHN";
  return std::to_string(channels) + "CN";
}

}  // namespace

ModBuilder::ModBuilder(int channels, std::string id)
    : channels_(channels), id_(id.empty() ? default_id(channels) : std::move(id)), samples_(31) {}

// Sample numbers start at 1, as in pattern cells, where 0 means no sample; at() throws outside 1
// to 31. The returned reference lets the caller set the remaining fields.
ModSampleSpec& ModBuilder::sample(int n, std::vector<int8_t> data) {
  ModSampleSpec& s = samples_.at(static_cast<size_t>(n - 1));
  s.data = std::move(data);
  return s;
}

// Naming a pattern also creates the lower-numbered ones, filled with empty cells. Cells lie row by
// row: row 2, channel 1 of 4 is index 9.
ModBuilder& ModBuilder::cell(int pattern, int row, int channel, const ModNote& note) {
  if (patterns_.size() <= static_cast<size_t>(pattern))
    patterns_.resize(static_cast<size_t>(pattern) + 1,
                     std::vector<ModNote>(static_cast<size_t>(kRows * channels_)));
  patterns_[static_cast<size_t>(pattern)].at(static_cast<size_t>(row * channels_ + channel)) = note;
  return *this;
}

std::vector<uint8_t> ModBuilder::build() const {
  std::vector<uint8_t> out;
  put_text(out, title, 20);
  for (const ModSampleSpec& s : samples_) {
    put_text(out, s.name, 22);
    // Lengths and loop points are stored in 16-bit words, hence the halving. An override changes
    // only the stored length, not the data written.
    put_be16(out, s.length_words.value_or(static_cast<uint32_t>(s.data.size() / 2)));
    out.push_back(static_cast<uint8_t>(s.finetune & 0x0F));
    out.push_back(static_cast<uint8_t>(s.volume));
    put_be16(out, s.loop_start / 2);
    put_be16(out, s.loop_length / 2);
  }
  std::vector<uint8_t> order_table = order.empty() ? std::vector<uint8_t>{0} : order;
  // The table has 128 bytes in the file whatever the song length; longer orders are cut when it is
  // inserted.
  order_table.resize(std::max(order_table.size(), kOrderSize), 0);
  const int length =
      song_length >= 0 ? song_length : static_cast<int>(std::max<size_t>(order.size(), 1));
  out.push_back(static_cast<uint8_t>(length));
  out.push_back(127);
  out.insert(out.end(), order_table.begin(), order_table.begin() + kOrderSize);
  put_text(out, id_, 4);
  // The file has no pattern count; players derive it from the highest order entry. Orders {0, 2}
  // therefore write three patterns, with pattern 1 empty if no cell was set. A pattern numbered
  // above every entry is left out.
  const int patterns = *std::max_element(order_table.begin(), order_table.begin() + kOrderSize) + 1;
  for (int p = 0; p < patterns; ++p) {
    for (int i = 0; i < kRows * channels_; ++i) {
      ModNote n;
      if (static_cast<size_t>(p) < patterns_.size())
        n = patterns_[static_cast<size_t>(p)][static_cast<size_t>(i)];
      // The sample number is split around the 12-bit period: sample 17, period 428, effect 0xC
      // with parameter 0x20 become 11 AC 1C 20 in hex.
      out.push_back(static_cast<uint8_t>((n.sample & 0xF0) | (n.period >> 8 & 0x0F)));
      out.push_back(static_cast<uint8_t>(n.period & 0xFF));
      out.push_back(static_cast<uint8_t>((n.sample & 0x0F) << 4 | (n.effect & 0x0F)));
      out.push_back(static_cast<uint8_t>(n.parameter));
    }
  }
  for (const ModSampleSpec& s : samples_) {
    // Rounded down to even, to match the length in words in the header.
    const size_t bytes = s.data.size() / 2 * 2;
    for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(s.data[i]));
  }
  return out;
}

bool ModBuilder::write(const std::string& path) const {
  const std::vector<uint8_t> bytes = build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The amplitude may be at most 127 to fit a signed byte. Whole periods let the result loop without
// a step.
std::vector<int8_t> mod_sine(int count, int periods, int amplitude) {
  std::vector<int8_t> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    out[static_cast<size_t>(i)] = static_cast<int8_t>(
        std::lround(amplitude * std::sin(2.0 * std::numbers::pi * periods * i / count)));
  return out;
}

}  // namespace ondalyre::test
