// has_suffix and random_int.
#include "core/misc_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondalyre {
namespace {

// Case is ignored, and something must stand before the suffix, so ".mid" alone fails. With
// allow_gz a final ".gz" is set aside first: "x.mid.gz" passes, but ".mid.gz" leaves only the
// suffix and fails.
TEST(MiscUtilTest, HasSuffix) {
  struct Case {
    const char* name;
    const char* suffix;
    bool allow_gz;
    bool expected;
  } cases[] = {
      {"SONG.MID.GZ", ".mid", true, true}, {"SONG.MID.GZ", ".mid", false, false},
      {"song.mid", ".MID", false, true},   {".mid", ".mid", false, false},
      {".mid.gz", ".mid", true, false},    {"x.mid.gz", ".mid", true, true},
      {"song.midi", ".mid", true, false},  {"a.gz", ".mid", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(has_suffix(c.name, c.suffix, c.allow_gz), c.expected) << c.name << " " << c.suffix;
}

TEST(MiscUtilTest, RandomIntIsSeededAndInRange) {
  // A negative argument seeds the generator; a positive one draws from 0 up to one below it.
  auto draw = [](int seed) {
    random_int(-seed);
    std::vector<int> values;
    for (int i = 0; i < 50; ++i) values.push_back(random_int(10));
    return values;
  };
  const std::vector<int> first = draw(5);
  EXPECT_EQ(draw(5), first);
  EXPECT_NE(draw(6), first);
  for (int v : first) EXPECT_TRUE(v >= 0 && v < 10);
  // The generator is the 15-bit one every machine shares.
  random_int(-2);
  // 32768 is the count of 15-bit values, so this pins the first draw after seed 2 at full width.
  EXPECT_EQ(random_int(32768), 45);
  EXPECT_EQ(random_int(0), 0);
}

}  // namespace
}  // namespace ondalyre
