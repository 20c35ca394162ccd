#pragma once
// TextList: an append-only list of texts whose nodes live in the list's own
// pool, turned into an array when complete.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mem_pool.h"

namespace ondalyre {

struct TextNode {
  TextNode* next;
  char text[1];  // length + 1 bytes; may be edited in place
};

struct TextList {
  TextNode* head = nullptr;
  TextNode* tail = nullptr;
  uint16_t count = 0;
  MemPool pool;
};

void text_list_init(TextList& table);
// Appends a node of `length` text bytes (copied with the terminator when text
// is given, else left for the caller to fill).
TextNode* text_list_add(TextList& table, const char* text, size_t length);
// The texts in order (empty when the table is empty); the table is cleared.
std::vector<std::string> text_list_to_array(TextList& table);
void text_list_clear(TextList& table);

}  // namespace ondalyre
