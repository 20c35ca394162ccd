// Byte-order loads and stores with every byte distinct and the top bits set.
#include "core/byte_order.h"

#include <gtest/gtest.h>

namespace ondalyre {
namespace {

TEST(ByteOrderTest, LoadsAndStoresBothOrders) {
  const uint8_t bytes[4] = {0xF1, 0x82, 0x93, 0xA4};
  EXPECT_EQ(load_le16(bytes), 0x82F1u);
  EXPECT_EQ(load_be16(bytes), 0xF182u);
  EXPECT_EQ(load_le32(bytes), 0xA49382F1u);
  EXPECT_EQ(load_be32(bytes), 0xF18293A4u);

  uint8_t out[5] = {0, 0, 0, 0, 0x55};
  store_le32(out, 0xA49382F1u);
  EXPECT_EQ(load_le32(out), 0xA49382F1u);
  store_be32(out, 0xA49382F1u);
  EXPECT_EQ(load_le32(out), 0xF18293A4u);
  store_le16(out, 0x1234ABCDu);  // only the low 16 bits
  store_be16(out + 2, 0x1234ABCDu);
  const uint8_t expected[5] = {0xCD, 0xAB, 0xAB, 0xCD, 0x55};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
}  // namespace ondalyre
