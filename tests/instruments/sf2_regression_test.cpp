// SoundFont inputs found by fuzzing that once went wrong.

#include <gtest/gtest.h>

#include "instruments/sf2_generators.h"

namespace ondalyre::test {
namespace {

// Version 1 amounts that have no logarithm count as 1, like their positive
// neighbour; a NaN converted to an integer is undefined.
TEST(Sf2Regression, Version1AmountsWithoutLogarithm) {
  struct Case {
    int generator;
    int16_t amount;
  };
  const Case cases[] = {{SF_ATTENUATION, -1}, {SF_ATTENUATION, -32768}, {22, -7}, {24, -32768}};
  for (const Case& c : cases) {
    GeneratorSet bad, one;
    bad.value[c.generator] = c.amount;
    one.value[c.generator] = 1;
    bad.mark[c.generator] = one.mark[c.generator] = SF_SET_LOCAL;
    convert_version1(bad);
    convert_version1(one);
    EXPECT_EQ(bad.value[c.generator], one.value[c.generator]) << c.generator << " " << c.amount;
  }
}

}  // namespace
}  // namespace ondalyre::test
