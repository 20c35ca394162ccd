// Building a canonical prefix code: the codes of each length, a check that
// they fit, and the symbols in code order.
#include "streams/canonical_code.h"

namespace ondalyre {

bool CanonicalCode::build(const unsigned char* lengths, int n) {
  count_.fill(0);
  for (int i = 0; i < n; ++i) {
    if (lengths[i] > kMaxBits) return false;
    ++count_[lengths[i]];
  }
  count_[0] = 0;
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = left * 2 - count_[static_cast<size_t>(len)];
    if (left < 0) return false;
  }
  std::array<int, kMaxBits + 2> offset{};
  for (int len = 1; len <= kMaxBits; ++len)
    offset[static_cast<size_t>(len) + 1] =
        offset[static_cast<size_t>(len)] + count_[static_cast<size_t>(len)];
  symbol_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (lengths[i] != 0)
      symbol_[static_cast<size_t>(offset[lengths[i]]++)] = static_cast<uint16_t>(i);
  return true;
}

}  // namespace ondalyre
