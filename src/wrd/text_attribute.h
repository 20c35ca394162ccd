#pragma once
// The text attribute of the console tracer as the scripts set it: extra
// console bits, background, foreground and a reverse flag, changed by the
// attribute codes of the colour command and of ESC [ ... m:
//   0 the default; 2, 4, 5 add the bits 0x0800, 0x0400, 0x0100;
//   8, 16, 30 black; 17, 31 red; 18, 34 blue; 19, 35 magenta; 20, 32 green;
//   21, 33 yellow; 22, 36 cyan; 23, 37 white (reverse off);
//   40..47 reverse on with black, red, green, yellow, blue, magenta, cyan,
//   white; any other code changes nothing.

#include <cstdint>

namespace ondalyre {

struct TextAttribute {
  uint16_t extra = 0;      // console bits 8..15
  uint8_t background = 0;  // 0..15
  uint8_t foreground = 7;  // 0..15
  bool reverse = false;

  // The attribute of a console attribute word.
  static TextAttribute of(uint16_t console);
  // The console attribute: extra + background * 16 + foreground, the two
  // colours exchanged when reversed.
  uint16_t console() const;
  // Applies one attribute code; `default_attribute` is what code 0 restores.
  void apply_code(int code, const TextAttribute& default_attribute);
};

}  // namespace ondalyre
