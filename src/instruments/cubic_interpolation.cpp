// The weight table of the four-point cubic interpolation.

#include "instruments/cubic_interpolation.h"

namespace ondalyre {

// Computes the four weights of each fraction k / 4096 once and returns the same table on every
// call.
const std::array<CubicWeights, 4096>& cubic_weight_table() {
  static const std::array<CubicWeights, 4096> table = [] {
    std::array<CubicWeights, 4096> t{};
    for (int k = 0; k < 4096; ++k) {
      const double f = k / 4096.0;
      const double f2 = f * f;
      const double f3 = f2 * f;
      // At k = 2048, f is 0.5 and the weights are -0.0625, 0.5625, 0.5625 and -0.0625, which sum
      // to 1.
      t[k] = {static_cast<float>(f2 / 2 - f / 3 - f3 / 6),
              static_cast<float>(1 - f / 2 - f2 + f3 / 2), static_cast<float>(f + f2 / 2 - f3 / 2),
              static_cast<float>((f3 - f) / 6)};
    }
    return t;
  }();
  return table;
}

}  // namespace ondalyre
