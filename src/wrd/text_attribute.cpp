/*
 * Keeps colours, extra bits and the reverse flag apart while codes are applied, and packs them
 * into one console word on request. apply_code() edits the fields, and console() swaps the colours
 * only in its result, leaving the fields unswapped.
 */
#include "wrd/text_attribute.h"

namespace ondalyre {

namespace {

// Console colours: 9 blue, 10 green, 11 cyan, 12 red, 13 magenta, 14 yellow, 15 white.
constexpr uint8_t kReverseColours[8] = {0, 12, 10, 14, 9, 13, 11, 15};

int colour_of_code(int code) {
  switch (code) {
    case 8:
    case 16:
    case 30:
      return 0;
    case 17:
    case 31:
      return 12;
    case 18:
    case 34:
      return 9;
    case 19:
    case 35:
      return 13;
    case 20:
    case 32:
      return 10;
    case 21:
    case 33:
      return 14;
    case 22:
    case 36:
      return 11;
    case 23:
    case 37:
      return 15;
    default:
      return -1;
  }
}

}  // namespace

TextAttribute TextAttribute::of(uint16_t console) {
  TextAttribute a;
  a.extra = console & 0xFF00;
  a.background = static_cast<uint8_t>(console >> 4 & 0x0F);
  a.foreground = static_cast<uint8_t>(console & 0x0F);
  return a;
}

uint16_t TextAttribute::console() const {
  const int fg = reverse ? background : foreground;
  const int bg = reverse ? foreground : background;
  return static_cast<uint16_t>(extra | bg << 4 | fg);
}

void TextAttribute::apply_code(int code, const TextAttribute& default_attribute) {
  switch (code) {
    case 0:
      *this = default_attribute;
      return;
    case 2:
      extra |= 0x0800;
      return;
    case 4:
      extra |= 0x0400;
      return;
    case 5:
      extra |= 0x0100;
      return;
    default:
      break;
  }
  // The colour goes into foreground, and console() moves it to the background. From 0x07, code 41
  // sets foreground 12 with reverse, giving 0xC0; code 31 after it turns reverse off and gives
  // 0x0C.
  if (code >= 40 && code <= 47) {
    reverse = true;
    foreground = kReverseColours[code - 40];
    return;
  }
  const int colour = colour_of_code(code);
  if (colour < 0) return;
  foreground = static_cast<uint8_t>(colour);
  reverse = false;
}

}  // namespace ondalyre
