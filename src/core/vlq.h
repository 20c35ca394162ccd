#pragma once
// The MIDI variable-length quantity: 7 bits per byte, most significant group
// first, the top bit set on every byte but the last; 1 to 4 bytes, so values
// up to 0x0FFFFFFF.

#include <cstdint>
#include <vector>

namespace ondalyre {

constexpr uint32_t VLQ_MAX = 0x0FFFFFFF;

enum class VlqStatus { OK, END_OF_DATA, TOO_LONG };

struct VlqResult {
  VlqStatus status = VlqStatus::OK;
  int32_t value = 0;  // meaningful when status is OK
};

// Reads one quantity from `next_byte`, a callable returning the next byte
// (0..255) or a negative number at the end of the data. A fourth byte with
// its top bit set makes the quantity too long; nothing more is read then.
template <typename NextByte>
VlqResult decode_vlq(NextByte&& next_byte) {
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = next_byte();
    if (c < 0) return {VlqStatus::END_OF_DATA, 0};
    value = (value << 7) | (c & 0x7F);
    if (!(c & 0x80)) return {VlqStatus::OK, value};
  }
  return {VlqStatus::TOO_LONG, 0};
}

// Appends the quantity of `value` (its low 28 bits) in the fewest bytes.
inline void append_vlq(std::vector<uint8_t>& out, uint32_t value) {
  value &= VLQ_MAX;
  uint8_t groups[4];
  int n = 0;
  groups[n++] = value & 0x7F;
  while ((value >>= 7) != 0) groups[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
  while (n > 0) out.push_back(groups[--n]);
}

}  // namespace ondalyre
