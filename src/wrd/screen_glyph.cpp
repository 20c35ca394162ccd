/*
 * Converts one screen cell, or a lead and its trail together, to text for display. A caller
 * walking a row has to step two columns where starts_pair() holds, since a trail asked for by
 * itself is treated as a single byte.
 */
#include "wrd/screen_glyph.h"

#include "core/text_code.h"

namespace ondalyre {

bool starts_pair(const TextScreen& screen, int x, int y) {
  // cell() returns a SINGLE blank outside the grid, so positions off the screen simply give false.
  return screen.cell(x, y).kind == TextCell::LEAD && x < screen.columns() &&
         screen.cell(x + 1, y).kind == TextCell::TRAIL;
}

std::string screen_glyph(const TextScreen& screen, int x, int y, const std::string& text_code) {
  const TextCell& c = screen.cell(x, y);
  if (starts_pair(screen, x, y)) {
    const char pair[2] = {static_cast<char>(c.byte), static_cast<char>(screen.cell(x + 1, y).byte)};
    std::string shown = convert_text(std::string(pair, 2), "SJIS", text_code.c_str());
    return shown.empty() ? std::string("??") : shown;
  }
  if (c.byte >= 0x20 && c.byte < 0x7F) return std::string(1, static_cast<char>(c.byte));
  if (c.byte >= 0xA1 && c.byte <= 0xDF) {
    std::string shown =
        convert_text(std::string(1, static_cast<char>(c.byte)), "SJIS", text_code.c_str());
    if (!shown.empty()) return shown;
  }
  if (c.byte == 0x1B && text_code == "UTF8") return "\u2190";
  return "?";
}

}  // namespace ondalyre
