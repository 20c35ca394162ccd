#pragma once
// Bits from a byte-input callback, least significant bit first (explode) or
// most significant bit first (LZH). Input is taken a buffer at a time; once it
// has ended, reads report the shortfall instead of inventing bits.

#include <array>
#include <cstdint>
#include <functional>

namespace ondalyre {

class BitInput {
 public:
  using Input = std::function<int(unsigned char* buffer, int n)>;
  explicit BitInput(Input input) : input_(std::move(input)) {}

  // Next byte of input, -1 at its end or on error.
  int next_byte() {
    if (at_ == fill_) {
      if (ended_) return -1;
      const int got = input_(buffer_.data(), static_cast<int>(buffer_.size()));
      if (got <= 0) {
        ended_ = true;
        return -1;
      }
      at_ = 0;
      fill_ = got;
    }
    return buffer_[static_cast<size_t>(at_++)];
  }

  // n (0..24) bits, least significant first; -1 when the input ran out.
  int32_t lsb_bits(int n) {
    while (count_ < n) {
      const int byte = next_byte();
      if (byte < 0) return -1;
      bits_ |= static_cast<uint32_t>(byte) << count_;
      count_ += 8;
    }
    const auto value = static_cast<int32_t>(bits_ & ((1u << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return value;
  }

  // n (0..24) bits, most significant first; -1 when the input ran out.
  int32_t msb_bits(int n) {
    if (!fill_msb(n)) return -1;
    const auto value = static_cast<int32_t>((bits_ >> (count_ - n)) & ((1u << n) - 1));
    count_ -= n;
    return value;
  }

  // Up to n (<= 24) bits ahead without taking them, most significant first,
  // padded with zero bits past the end of the input; *available tells how
  // many are real.
  uint32_t msb_peek(int n, int* available) {
    fill_msb(n);
    *available = count_ < n ? count_ : n;
    if (count_ >= n) return (bits_ >> (count_ - n)) & ((1u << n) - 1);
    return (bits_ << (n - count_)) & ((1u << n) - 1);
  }
  void msb_skip(int n) { count_ -= n; }

 private:
  bool fill_msb(int n) {
    while (count_ < n) {
      const int byte = next_byte();
      if (byte < 0) return false;
      bits_ = bits_ << 8 | static_cast<uint32_t>(byte);
      count_ += 8;
    }
    return true;
  }

  Input input_;
  std::array<unsigned char, 4096> buffer_{};
  int at_ = 0;
  int fill_ = 0;
  bool ended_ = false;
  uint32_t bits_ = 0;
  int count_ = 0;
};

}  // namespace ondalyre
