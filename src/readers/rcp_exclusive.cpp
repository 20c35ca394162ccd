// Exclusive template expansion and the Roland and Yamaha parameter messages.

#include "readers/rcp_exclusive.h"

namespace ondalyre {

namespace {

constexpr uint8_t kEnd = 0xF7;

uint8_t checksum_of(int sum) { return static_cast<uint8_t>(0x80 - (sum & 0x7F)); }

}  // namespace

// With a = 0x10 the template 41 83 40 80 84 F7 becomes 41 40 10 30 F7: the sum restarts after 41,
// reaches 0x50, and 0x80 - 0x50 = 0x30. The result is 5.
int expand_exclusive(std::span<const uint8_t> tmpl, int channel, int a, int b,
                     std::vector<uint8_t>* out) {
  out->clear();
  int sum = 0;
  const size_t n = tmpl.size() < RCP_EXCLUSIVE_MAX ? tmpl.size() : RCP_EXCLUSIVE_MAX;
  for (size_t i = 0; i < n && tmpl[i] != kEnd; ++i) {
    uint8_t byte;
    switch (tmpl[i]) {
      case 0x80:
        byte = static_cast<uint8_t>(a);
        break;
      case 0x81:
        byte = static_cast<uint8_t>(b);
        break;
      case 0x82:
        byte = static_cast<uint8_t>(channel);
        break;
      case 0x83:
        sum = 0;
        // Skips the push and the sum below, as 0x84 does, so neither code counts as data.
        continue;
      case 0x84:
        out->push_back(checksum_of(sum));
        continue;
      default:
        byte = tmpl[i];
        break;
    }
    out->push_back(byte);
    sum += byte;
  }
  out->push_back(kEnd);
  return static_cast<int>(out->size());
}

std::array<uint8_t, 10> rcp_parameter_message(uint8_t maker, const RcpMakerState& state, int a,
                                              int b) {
  // Data bytes inside an exclusive message must keep the top bit clear.
  const auto a7 = static_cast<uint8_t>(a & 0x7F);
  const auto b7 = static_cast<uint8_t>(b & 0x7F);
  // Only address and data are summed. High 0x40, middle 0x01, a 0x30 and b 0x05 give 0x76 and a
  // checksum of 0x0A.
  const int sum = state.address_high + state.address_middle + a7 + b7;
  return {maker, state.device, state.model,      0x12, state.address_high, state.address_middle,
          a7,    b7,           checksum_of(sum), kEnd};
}

}  // namespace ondalyre
