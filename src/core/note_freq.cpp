// The note-frequency table.

#include "core/note_freq.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ondalyre {
namespace {

double table_frequency(int key) { return 440000.0 * std::pow(2.0, (key - 69) / 12.0); }

// Built once, on the first call, and shared afterwards; callers must keep the index within 0..127.
const std::array<int32_t, 128>& rounded_table() {
  static const std::array<int32_t, 128> table = [] {
    std::array<int32_t, 128> t{};
    for (int n = 0; n < 128; ++n) t[n] = static_cast<int32_t>(std::lround(table_frequency(n)));
    return t;
  }();
  return table;
}

}  // namespace

double note_frequency(int key) {
  if (key > 127) return table_frequency(127) * std::pow(2.0, (key - 127) / 12.0);
  // Dividing by a positive power continues the scale downwards: key -12 gives half the frequency
  // of key 0, about 8175.8 / 2 = 4087.9.
  if (key < 0) return table_frequency(0) / std::pow(2.0, -key / 12.0);
  return table_frequency(key);
}

int32_t note_to_frequency(int note) { return rounded_table()[std::clamp(note, 0, 127)]; }

}  // namespace ondalyre
