// The song text table.

#include "readers/song_text.h"

#include <deque>
#include <string>
#include <vector>

#include "core/synth.h"
#include "core/text_code.h"

namespace ondalyre {

namespace {

// A deque keeps every stored string where it is while the table grows, so
// the pointers handed out stay valid until the table is cleared.
struct TextTable {
  std::deque<std::string> texts;
};

std::deque<std::string>& texts() { return synth_state<TextTable>().texts; }

}  // namespace

const char* store_text(int type, std::string_view text, MidiEvent* event, bool convert) {
  auto& table = texts();
  if (table.empty()) table.emplace_back();  // entry 0: the empty text
  event->time = 0;
  event->type = static_cast<uint8_t>(type);
  event->channel = 0;
  event->a = 0;
  event->b = 0;
  if (static_cast<int>(table.size()) >= SONG_TEXT_LIMIT) return nullptr;

  std::string stored(1, static_cast<char>(type));
  if (convert) {
    std::string input(text);
    std::vector<char> out(text.size() * 2 + 8);
    convert_text(input.data(), out.data(), out.size(), nullptr, nullptr);
    stored += out.data();
  } else {
    stored.append(text.data(), text.size());
    stored.resize(1 + std::string(stored.c_str() + 1).size());  // stops at a NUL byte
  }
  int index = static_cast<int>(table.size());
  table.push_back(std::move(stored));
  event->a = static_cast<uint8_t>(index & 0xFF);
  event->b = static_cast<uint8_t>(index >> 8);
  return table.back().c_str();
}

const char* get_song_text(int index) {
  static const char kEmpty[] = "";
  if (index == 0) return kEmpty;
  const auto& table = texts();
  if (index < 1 || index >= static_cast<int>(table.size())) return nullptr;
  return table[static_cast<size_t>(index)].c_str();
}

char* edit_song_text(int index) {
  auto& table = texts();
  if (index < 1 || index >= static_cast<int>(table.size())) return nullptr;
  return table[static_cast<size_t>(index)].data();
}

int song_text_count() { return static_cast<int>(texts().size()); }

void clear_song_text() { texts().clear(); }

}  // namespace ondalyre
