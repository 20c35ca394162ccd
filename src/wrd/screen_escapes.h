#pragma once
// Script text written on a text screen with its escape sequences carried
// out. Bytes 0x20 and above are text; LF starts the next line, CR goes to
// the line start, BS one cell left, TAB to the next multiple of eight, BEL
// rings; other control bytes are dropped. Sequences:
//   ESC [ row ; column H (or f)   cursor, clamped to the window (missing: 1)
//   ESC [ n A / B / C / D          up, down, right, left (missing or < 1: 1)
//   ESC [ n J                      erase to the window end (0), from its
//                                  start (1), all of it and cursor home (2)
//   ESC [ n K                      the same for the cursor line
//   ESC [ n M / L                  delete / insert n lines (default 1)
//   ESC [ a ; b ... m              attribute codes in turn (text_attribute.h)
//   ESC [ s / u                    ignored
//   ESC [ > 5 l / h                cursor shown / hidden; > 1, > 3 ignored
//   ESC D / E / M                  line down / next line start / line up,
//                                  scrolling at the window's edge
//   ESC *                          clear the window, cursor home
// Numbers have at most 11 digits. A sequence not among these shows its ESC
// as a character and the scan goes on after that ESC.

#include <string_view>

#include "wrd/text_attribute.h"
#include "wrd/text_screen.h"

namespace ondalyre {

void write_escaped_text(TextScreen& screen, TextAttribute& attribute,
                        const TextAttribute& default_attribute, std::string_view text);

}  // namespace ondalyre
