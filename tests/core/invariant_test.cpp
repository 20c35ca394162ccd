// ONDALYRE_ASSERT: aborts with the place and condition where it is live, and
// does not evaluate its condition where it is compiled out.
#include "core/invariant.h"

#include <gtest/gtest.h>

namespace ondalyre {
namespace {

#ifndef NDEBUG
TEST(InvariantDeathTest, FalseConditionAbortsWithPlaceAndText) {
  const int frames = 5;
  EXPECT_DEATH(ONDALYRE_ASSERT(frames < 4),
               "invariant_test.cpp:[0-9]+: invariant failed: frames < 4");
}

TEST(InvariantTest, TrueConditionIsEvaluatedOnce) {
  int calls = 0;
  ONDALYRE_ASSERT(++calls == 1);
  EXPECT_EQ(calls, 1);
}
#else
TEST(InvariantTest, ConditionIsNotEvaluated) {
  int calls = 0;
  ONDALYRE_ASSERT(++calls == 1);
  ONDALYRE_ASSERT(false);
  EXPECT_EQ(calls, 0);
}
#endif

}  // namespace
}  // namespace ondalyre
