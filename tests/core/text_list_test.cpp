// TextList: order, texts given later, and the array it turns into.
#include "core/text_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ondalyre {
namespace {

TEST(TextListTest, ArrayKeepsOrderAndClearsTheTable) {
  TextList table;
  EXPECT_TRUE(text_list_to_array(table).empty());
  text_list_add(table, "first", 5);
  // A null text reserves six characters to be filled in later, while the node already holds its
  // place in the order.
  TextNode* later = text_list_add(table, nullptr, 6);
  std::memcpy(later->text, "second", 6);
  // The length given decides, not the NUL, so only "third" is kept.
  text_list_add(table, "third and cut", 5);
  const std::string long_text(9000, 'z');  // larger than a pool block
  text_list_add(table, long_text.c_str(), long_text.size());
  EXPECT_EQ(table.count, 4);
  const std::vector<std::string> texts = text_list_to_array(table);
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third", long_text}));
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.head, nullptr);
  EXPECT_TRUE(text_list_to_array(table).empty());
}

// 65536 additions bring the count back to 0 with the list full, so the conversion must not rely on
// the count for its size or to tell an empty table.
TEST(TextListTest, MoreTextsThanTheCountHolds) {
  TextList table;
  for (int i = 0; i < 65536; ++i) text_list_add(table, "t", 1);
  EXPECT_EQ(table.count, 0);  // wrapped
  EXPECT_EQ(text_list_to_array(table).size(), 65536u);
}

}  // namespace
}  // namespace ondalyre
