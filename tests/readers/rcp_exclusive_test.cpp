// Exclusive template expansion and the parameter messages of the RCP reader.

#include "readers/rcp_exclusive.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondalyre::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the two ways exclusive messages are made: expanding a template, and filling a ten-byte
// parameter message from the maker state. In a template 0x80 and 0x81 put in a and b, 0x82 the
// channel, 0x83 resets the sum and 0x84 writes 0x80 minus the low 7 bits of the sum: 0x40 + 0x00 +
// 0x7F is 0xBF, which gives 0x41. Both kinds of message end with F7.
TEST(RcpExclusiveTest, ExpandsTemplates) {
  struct Case {
    const char* name;
    Bytes tmpl;
    Bytes expected;
  };
  Bytes long_template(2000, 0x01);
  // 1024 bytes read plus the F7 that is added, 1025 in all.
  Bytes long_expected(1024, 0x01);
  long_expected.push_back(0xF7);
  const Case cases[] = {
      {"bytes are copied up to F7", {0x41, 0x10, 0xF7, 0x42}, {0x41, 0x10, 0xF7}},
      {"a, b and the channel are put in", {0x80, 0x81, 0x82, 0xF7}, {0x11, 0x22, 0x05, 0xF7}},
      {"the checksum covers the bytes since the sum was reset",
       {0x41, 0x83, 0x40, 0x00, 0x7F, 0x84, 0xF7},
       {0x41, 0x40, 0x00, 0x7F, 0x41, 0xF7}},
      {"without a reset it covers every byte written",
       {0x10, 0x20, 0x84, 0xF7},
       {0x10, 0x20, 0x50, 0xF7}},
      {"put-in values count in the sum", {0x83, 0x80, 0x84, 0xF7}, {0x11, 0x6F, 0xF7}},
      {"a checksum is not added to the sum",
       {0x83, 0x01, 0x84, 0x84, 0xF7},
       {0x01, 0x7F, 0x7F, 0xF7}},
      {"a sum that is a multiple of 128 gives 0x80",
       {0x83, 0x40, 0x40, 0x84, 0xF7},
       {0x40, 0x40, 0x80, 0xF7}},
      {"a template without F7 ends with its bytes", {0x41, 0x10}, {0x41, 0x10, 0xF7}},
      {"at most 1024 template bytes are read", long_template, long_expected},
      {"an empty template is just F7", {}, {0xF7}},
  };
  // One vector serves every case, so the function must replace what the case before left in it.
  Bytes out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expand_exclusive(c.tmpl, 5, 0x11, 0x22, &out), static_cast<int>(c.expected.size()));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(RcpExclusiveTest, ParameterMessages) {
  // A fresh state gives device 0x10, model 0x16 and address 0; 0x15 + 0x01 = 0x16 makes the
  // checksum 0x6A.
  RcpMakerState state;
  EXPECT_EQ(rcp_parameter_message(0x41, state, 0x15, 0x01),
            (std::array<uint8_t, 10>{0x41, 0x10, 0x16, 0x12, 0x00, 0x00, 0x15, 0x01, 0x6A, 0xF7}));
  state.device = 0x10;
  state.model = 0x4C;
  state.address_high = 0x02;
  state.address_middle = 0x01;
  // Data bytes are held to 7 bits; the checksum is 0x80 - (2 + 1 + 5 + 0x40).
  EXPECT_EQ(rcp_parameter_message(0x43, state, 0x85, 0x40),
            (std::array<uint8_t, 10>{0x43, 0x10, 0x4C, 0x12, 0x02, 0x01, 0x05, 0x40, 0x38, 0xF7}));
}

}  // namespace
}  // namespace ondalyre::test
