#pragma once
// System exclusive messages of RCP-family songs: the expansion of exclusive
// templates (user templates of the header, channel exclusives of a track) and
// the one-parameter messages of the Roland and Yamaha commands. The results
// start with the maker id (the byte after F0) and end with F7, as
// parse_sysex takes them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ondalyre {

// Template bytes are read up to the first F7 or this many.
inline constexpr size_t RCP_EXCLUSIVE_MAX = 1024;

// Expands `tmpl` into `out`: 0x80 writes a, 0x81 writes b, 0x82 writes the
// channel, 0x83 restarts the running sum (writing nothing), 0x84 writes the
// checksum 0x80 - (sum mod 128); every other byte is written as it is. Each
// written byte but the checksum adds to the sum. Reading stops at F7, after
// RCP_EXCLUSIVE_MAX bytes or at the end of `tmpl`; an F7 is appended. Returns
// the length, F7 included.
int expand_exclusive(std::span<const uint8_t> tmpl, int channel, int a, int b,
                     std::vector<uint8_t>* out);

// The device and address state of the Roland or the Yamaha commands of a track.
struct RcpMakerState {
  uint8_t device = 0x10;
  uint8_t model = 0x16;
  uint8_t address_high = 0;
  uint8_t address_middle = 0;
  bool base_set = false;
  bool device_set = false;
};

// maker device model 12 high middle a b checksum F7, the checksum being
// 0x80 - (high + middle + a + b) mod 128.
std::array<uint8_t, 10> rcp_parameter_message(uint8_t maker, const RcpMakerState& state, int a,
                                              int b);

}  // namespace ondalyre
