#pragma once
// A canonical prefix code built from code lengths: the codes of each length
// are consecutive and follow the shorter ones, symbols of one length in
// symbol order. Decoding walks the lengths, taking one bit per step, most
// significant bit of the code first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondalyre {

class CanonicalCode {
 public:
  static constexpr int kMaxBits = 16;

  // Builds the code of n symbols; a length of 0 gives a symbol no code.
  // False when a length is above kMaxBits or the lengths are
  // over-subscribed (more codes than bits of that length can tell apart).
  bool build(const unsigned char* lengths, int n);

  // The symbol whose code bit_at(1), bit_at(2), ... spells (bit_at(len) is
  // the code's bit at that length, -1 when there is none), with its length;
  // -1 when a bit is missing or no code of up to kMaxBits bits matches.
  template <typename BitAt>
  int decode(BitAt&& bit_at, int* length) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      const int bit = bit_at(len);
      if (bit < 0) return -1;
      code |= bit;
      const int count = count_[static_cast<size_t>(len)];
      if (code - first < count) {
        *length = len;
        return symbol_[static_cast<size_t>(index + code - first)];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<int, kMaxBits + 1> count_{};  // codes of each length
  std::vector<uint16_t> symbol_;           // symbols by code, shortest first
};

}  // namespace ondalyre
