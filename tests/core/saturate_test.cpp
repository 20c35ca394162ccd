// saturate_int32 at both limits and NaN.
#include "core/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ondalyre {
namespace {

// A fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2, while a value past either
// limit, infinity included, gives that limit. NaN has no side to saturate to and must give 0.
TEST(SaturateTest, DoubleTruncatesAndSaturates) {
  struct Case {
    double in;
    int32_t expected;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {2147483646.9, 2147483646},
      {2147483647.0, INT32_MAX},
      {1e300, INT32_MAX},
      {std::numeric_limits<double>::infinity(), INT32_MAX},
      {-2147483647.9, -2147483647},
      {-2147483648.0, INT32_MIN},
      {-1e300, INT32_MIN},
      {-std::numeric_limits<double>::infinity(), INT32_MIN},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(saturate_int32(c.in), c.expected) << c.in;
}

// The rows one step past a limit widen it to int64_t first, because INT32_MAX + 1 in int would
// overflow before the call.
TEST(SaturateTest, Int64Saturates) {
  struct Case {
    int64_t in;
    int32_t expected;
  } cases[] = {
      {int64_t{INT32_MAX}, INT32_MAX},
      {int64_t{INT32_MAX} + 1, INT32_MAX},
      {INT64_MAX, INT32_MAX},
      {int64_t{INT32_MIN}, INT32_MIN},
      {int64_t{INT32_MIN} - 1, INT32_MIN},
      {INT64_MIN, INT32_MIN},
      {-5, -5},
  };
  for (const Case& c : cases) EXPECT_EQ(saturate_int32(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace ondalyre
