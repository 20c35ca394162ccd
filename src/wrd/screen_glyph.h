#pragma once
// What a text screen cell shows, as text in a given text code (see
// convert_text): a two-byte character whole at its lead cell, printable
// ASCII as it is, half-width kana converted from Shift_JIS, ESC as an arrow
// when the code is UTF-8, "?" for any other byte (and "??" for a pair that
// does not convert).

#include <string>

#include "wrd/text_screen.h"

namespace ondalyre {

// The cell at screen column x, row y; a lead cell with its trail beside it
// stands for both.
std::string screen_glyph(const TextScreen& screen, int x, int y, const std::string& text_code);

// Whether the cell at (x, y) is the lead of a two-byte character whose
// trail is beside it.
bool starts_pair(const TextScreen& screen, int x, int y);

}  // namespace ondalyre
