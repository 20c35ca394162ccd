// TextList nodes in the table's pool.
#include "core/text_list.h"

#include <cstddef>
#include <cstring>

namespace ondalyre {

void text_list_init(TextList& table) {
  pool_reuse(table.pool);
  // The nodes lie in the pool, so the old pointers must go when it is reused.
  table.head = table.tail = nullptr;
  table.count = 0;
}

TextNode* text_list_add(TextList& table, const char* text, size_t length) {
  // TextNode declares one text byte; the rest is allocated behind it. Length 5 takes 6 bytes from
  // the offset of text.
  auto* node =
      static_cast<TextNode*>(pool_alloc(table.pool, offsetof(TextNode, text) + length + 1));
  node->next = nullptr;
  if (text) {
    std::memcpy(node->text, text, length);
    node->text[length] = '\0';
  } else {
    // Zeroing the extra byte too leaves the caller's text terminated.
    std::memset(node->text, 0, length + 1);
  }
  if (table.tail)
    table.tail->next = node;
  else
    table.head = node;
  table.tail = node;
  ++table.count;
  return node;
}

std::vector<std::string> text_list_to_array(TextList& table) {
  std::vector<std::string> texts;
  // The 16-bit count wraps after 65535 texts; the nodes themselves decide.
  if (!table.head) return texts;
  // Each text is copied before clearing gives up the nodes.
  for (TextNode* node = table.head; node; node = node->next) texts.emplace_back(node->text);
  text_list_clear(table);
  return texts;
}

void text_list_clear(TextList& table) { text_list_init(table); }

}  // namespace ondalyre
