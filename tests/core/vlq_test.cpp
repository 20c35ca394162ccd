// decode_vlq and append_vlq: boundary values both ways, truncated and
// overlong input.
#include "core/vlq.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondalyre {
namespace {

// Hands the bytes to decode_vlq one at a time, then -1 once they run out. The position doubles as
// the number of bytes taken, which shows where the decoder stopped.
VlqResult decode(const std::vector<uint8_t>& bytes, size_t* used = nullptr) {
  size_t at = 0;
  // Widening from uint8_t keeps FF as 255, distinct from the -1 that marks the end.
  const VlqResult r = decode_vlq([&] { return at < bytes.size() ? int{bytes[at++]} : -1; });
  if (used != nullptr) *used = at;
  return r;
}

// Values are split into groups of seven bits, highest first, with the high bit set on all but the
// last byte: 0x80 is groups 1 and 0, so 81 00.
TEST(VlqTest, BoundaryValuesRoundTrip) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    // The byte already there shows that the writer appends; the comparison skips it.
    std::vector<uint8_t> out = {0xAA};
    append_vlq(out, c.value);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), c.bytes) << c.value;
    size_t used = 0;
    const VlqResult r = decode(c.bytes, &used);
    EXPECT_EQ(r.status, VlqStatus::OK) << c.value;
    EXPECT_EQ(r.value, static_cast<int32_t>(c.value));
    EXPECT_EQ(used, c.bytes.size());
  }
}

TEST(VlqTest, OverlongAndTruncatedInput) {
  size_t used = 0;
  // A fourth byte that continues: too long, and the fifth byte stays unread.
  EXPECT_EQ(decode({0x80, 0x80, 0x80, 0x80, 0x00}, &used).status, VlqStatus::TOO_LONG);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(decode({0x81, 0x80}).status, VlqStatus::END_OF_DATA);
  EXPECT_EQ(decode({}).status, VlqStatus::END_OF_DATA);
}

TEST(VlqTest, WriterKeepsTheLow28Bits) {
  std::vector<uint8_t> out;
  // Dropping the top four bits leaves 0x80, hence the two bytes 81 00.
  append_vlq(out, 0xF0000080u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x81, 0x00}));
}

}  // namespace
}  // namespace ondalyre
